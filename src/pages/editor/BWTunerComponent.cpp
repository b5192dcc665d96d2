/*
 * Draws the tuner from pictures, choosing the lit or unlit variant of each piece by comparing the
 * offset with that piece's position. One reading is taken per paint, so the pieces and the texts
 * agree with each other.
 */
#include "pages/editor/BWTunerComponent.h"

#include "app/widgets/AppPictures.h"

namespace
{
const juce::Colour darkText (52, 59, 61);

juce::Image piece (const char* name, bool on)
{
    return getAppPicture (juce::String ("tuner_") + name + (on ? "_on.png" : "_off.png"));
}
} // namespace

BWTunerComponent::BWTunerComponent (TunerReadings& readings)
    : TunerComponent (readings)
{
}

BWTunerComponent::~BWTunerComponent() = default;

void BWTunerComponent::paint (juce::Graphics& g)
{
    const auto reading = readNow();
    const int o = reading.offset;
    const bool notePresent = reading.note != 12;

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Positions in this block are in picture pixels at twice the component's size: x 376 lands
        // at 188. The texts are drawn after the scale is restored.
        g.addTransform (juce::AffineTransform::scale (0.5f));

        for (int i = 0; i < 6; ++i)
            g.drawImageAt (piece ("block", notePresent && o == i), 10 + 61 * i, 0);
        g.drawImageAt (piece ("left_centre", o == 6), 376, 0);
        g.drawImageAt (piece ("left_indicator", notePresent && o <= 6), 376, 60);
        g.drawImageAt (piece ("centre", o == 7), 440, 0);
        g.drawImageAt (piece ("right_centre", o == 8), 478, 0);
        g.drawImageAt (piece ("right_indicator", o >= 8), 516, 60);
        // Offsets 9 to 14 light the right-hand blocks: offset 11 lights i = 2, at x 661.
        for (int i = 0; i < 6; ++i)
            g.drawImageAt (piece ("block", notePresent && o == 9 + i), 539 + 61 * i, 0);
        if (reading.tunerType != 0)
            g.drawImageAt (getAppPicture ("tuner_flat_dark.png"), 815, 54);
    }

    drawTexts (g, reading, { 208, 28, 40, 24 }, darkText, darkText);
}
