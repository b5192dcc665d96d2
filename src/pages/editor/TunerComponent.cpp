/*
 * Supplies what tuner displays have in common: it collects a reading from the controller, turns
 * the note byte into a name and draws the texts and half-size pictures. readingsChanged only
 * requests a repaint and stores nothing, so a drawing subclass gets its values through readNow and
 * hands them to drawTexts.
 */
#include "pages/editor/TunerComponent.h"

#include "app/widgets/AppFont.h"

#include <array>

namespace
{
using NameRow = std::array<const char*, 13>;

// Rows are chromatic, guitar strings and bass strings; the column is the note byte, with 12 for no
// note. Empty entries draw nothing.
const std::array<NameRow, 3>& noteNames()
{
    static const std::array<NameRow, 3> table{ {
        { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "__" },
        { "", "1", "2", "3", "4", "5", "6", "7", "", "", "", "", "__" },
        { "", "HC", "1", "2", "3", "4", "LB", "", "", "", "", "", "__" },
    } };
    return table;
}
} // namespace

TunerComponent::TunerComponent (TunerReadings& readingsToUse)
    : readings (readingsToUse)
{
    // Clicks pass through to whatever lies beneath, for this component and its children.
    setInterceptsMouseClicks (false, false);
}

TunerComponent::~TunerComponent() = default;

void TunerComponent::readingsChanged()
{
    repaint();
}

TunerComponent::Reading TunerComponent::readNow() const
{
    const auto globals = readings.getGlobalParams();
    Reading r;
    r.note = globals.tunerDataLsb;
    r.offset = globals.tunerDataMsb;
    r.calibration = globals.tunerCalibration;
    r.tunerType = globals.tunerType;
    r.flat = globals.tunerFlat;
    r.instrument = readings.getInstrumentType();
    r.colourTuner = readings.isColourTuner();
    return r;
}

juce::String TunerComponent::noteName (uint8_t tunerType, uint32_t instrument, uint8_t note)
{
    // The device sends 0 to 12; anything past the table reads as no note.
    if (note > 12)
        return "__";
    // Type 0 ignores the instrument. Type 1 with instrument 1 and note 3 reads row 2, column 3:
    // "2".
    const size_t row = tunerType == 0 ? 0 : (instrument == 0 ? 1 : 2);
    return noteNames()[row][note];
}

void TunerComponent::drawTexts (juce::Graphics& g, const Reading& reading, juce::Rectangle<int> noteBox,
                                juce::Colour noteColour, juce::Colour textColour) const
{
    const int w = getWidth();
    g.setColour (noteColour);
    g.setFont (getAppFont (24.0f, 1));
    g.drawText (noteName (reading.tunerType, reading.instrument, reading.note), noteBox,
                juce::Justification::centred, false);

    g.setColour (textColour);
    g.setFont (getAppFont (14.0f, 1));
    // The calibration byte counts up from 435, so 5 shows 440.
    g.drawText (juce::String (435 + (int) reading.calibration), w - 110, 32, 24, 16,
                juce::Justification::centred, false);
    if (reading.tunerType != 0)
        g.drawText ("x" + juce::String ((int) reading.flat), w - 36, 32, 16, 16, juce::Justification::centred,
                    false);
}

void TunerComponent::drawHalf (juce::Graphics& g, const juce::Image& picture, float x, float y)
{
    if (!picture.isValid())
        return;
    // Halved as floats, so an odd size keeps its half pixel: 41 wide draws 20.5 wide.
    g.drawImage (picture, { x, y, (float) picture.getWidth() * 0.5f, (float) picture.getHeight() * 0.5f });
}
