/*
 * Draws the tuner as nine segments whose brightness follows the decoded deviation, with arrows for
 * its direction. A fixed table gives each segment's brightness at each whole deviation, and
 * neighbouring curves overlap so that the light glides from one segment to the next. A reading
 * that decodes to NaN leaves the segments dark and shows no arrow, while the texts are still
 * drawn.
 */
#include "pages/editor/ColorTunerComponent.h"

#include "app/widgets/AppPictures.h"
#include "catalogue/formats/TunerOffset.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{
using Row = std::array<float, 101>;

/** Runs of (value, count) from index start on. */
Row curve (int start, std::initializer_list<std::pair<float, int>> runs)
{
    // Zero-filled, so a segment is unlit wherever its runs do not reach.
    Row row{};
    int index = start;
    for (const auto& run : runs)
        for (int i = 0; i < run.second && index < (int) row.size(); ++i)
            row[(size_t) index++] = run.first;
    return row;
}

const std::array<Row, 9>& brightnessTable()
{
    // Column 50 is deviation 0. Segment 4 starts at column 40 and is at 1.0 from 47 to 53, so
    // deviations -3 to 3 light the centre fully. At -5, column 45, segment 3 gives 0.5 and segment
    // 4 gives 0.8.
    static const std::array<Row, 9> table{ {
        curve (0, { { 0.6f, 6 }, { 1.0f, 4 }, { 0.8f, 3 }, { 0.6f, 3 }, { 0.4f, 2 } }),
        curve (10,
               { { 0.4f, 3 }, { 0.6f, 3 }, { 0.8f, 2 }, { 1.0f, 4 }, { 0.8f, 2 }, { 0.6f, 2 }, { 0.4f, 2 } }),
        curve (20,
               { { 0.4f, 2 }, { 0.6f, 2 }, { 0.8f, 2 }, { 1.0f, 6 }, { 0.8f, 2 }, { 0.6f, 2 }, { 0.4f, 2 } }),
        curve (30, { { 0.4f, 2 },
                     { 0.6f, 2 },
                     { 0.8f, 2 },
                     { 1.0f, 5 },
                     { 0.9f, 1 },
                     { 0.8f, 1 },
                     { 0.7f, 1 },
                     { 0.6f, 1 },
                     { 0.5f, 1 },
                     { 0.4f, 1 },
                     { 0.3f, 1 } }),
        curve (40, { { 0.3f, 1 },
                     { 0.4f, 1 },
                     { 0.5f, 1 },
                     { 0.6f, 1 },
                     { 0.7f, 1 },
                     { 0.8f, 1 },
                     { 0.9f, 1 },
                     { 1.0f, 7 },
                     { 0.9f, 1 },
                     { 0.8f, 1 },
                     { 0.7f, 1 },
                     { 0.6f, 1 },
                     { 0.5f, 1 },
                     { 0.4f, 1 },
                     { 0.3f, 1 } }),
        curve (53, { { 0.3f, 1 },
                     { 0.4f, 1 },
                     { 0.5f, 1 },
                     { 0.6f, 1 },
                     { 0.7f, 1 },
                     { 0.8f, 1 },
                     { 0.9f, 1 },
                     { 1.0f, 5 },
                     { 0.8f, 2 },
                     { 0.6f, 2 },
                     { 0.4f, 2 } }),
        curve (63,
               { { 0.4f, 2 }, { 0.6f, 2 }, { 0.8f, 2 }, { 1.0f, 6 }, { 0.8f, 2 }, { 0.6f, 2 }, { 0.4f, 2 } }),
        curve (73, { { 0.4f, 2 }, { 0.6f, 2 }, { 0.8f, 2 }, { 1.0f, 6 }, { 0.6f, 3 }, { 0.4f, 3 } }),
        curve (83, { { 0.4f, 2 }, { 0.6f, 3 }, { 0.8f, 3 }, { 1.0f, 4 }, { 0.6f, 6 } }),
    } };
    return table;
}

const juce::Colour segmentBase (21, 33, 48);
const juce::Colour centreGreen (170, 242, 0);
const juce::Colour red (255, 0, 0);
const juce::Colour lightText (225, 248, 255);
} // namespace

ColorTunerComponent::ColorTunerComponent (TunerReadings& readings)
    : TunerComponent (readings)
{
}

ColorTunerComponent::~ColorTunerComponent() = default;

float ColorTunerComponent::brightness (int segment, int roundedDeviation)
{
    // Shifts -50 to 50 onto columns 0 to 100; a deviation beyond that range lights nothing.
    const int index = roundedDeviation + 50;
    if (segment < 0 || segment > 8 || index < 0 || index > 100)
        return 0.0f;
    return brightnessTable()[(size_t) segment][(size_t) index];
}

void ColorTunerComponent::paint (juce::Graphics& g)
{
    const auto reading = readNow();
    const float d = decodeTunerOffset (reading.colourTuner, reading.offset);
    const bool valid = !std::isnan (d);

    if (valid)
    {
        // Only an exact zero passes both tests below and shows both arrows, in green. A deviation
        // of 0.3 shows the red right arrow, although it rounds to 0 and lights the centre segment
        // fully.
        const bool inTune = d == 0.0f;
        if (d <= 0.0f)
            drawHalf (g, getAppPicture (inTune ? "tuner_arrow_left_green.png" : "tuner_arrow_left_red.png"),
                      190.0f, 30.0f);
        if (d >= 0.0f)
            drawHalf (g, getAppPicture (inTune ? "tuner_arrow_right_green.png" : "tuner_arrow_right_red.png"),
                      264.0f, 30.0f);
    }

    if (reading.tunerType != 0)
        drawHalf (g, getAppPicture ("tuner_flat_light.png"), 420.0f, 27.0f);

    // NaN must not reach the cast to int, which would be undefined; the 0 used instead is not
    // looked up, as the loop skips invalid readings.
    const int rounded = valid ? (int) std::round (d) : 0;
    for (int k = 0; k < 9; ++k)
    {
        const juce::Rectangle<float> segment ((float) (52 * k), 2.0f, 48.0f, 24.0f);
        g.setColour (segmentBase);
        // The base is painted first because the lit colour is translucent: at 0.5 it shows as an
        // even mix of the two.
        g.fillRect (segment);
        if (!valid)
            continue;
        const float alpha = brightness (k, rounded);
        if (alpha <= 0.0f)
            continue;
        g.setColour ((k == 4 ? centreGreen : red).withAlpha (alpha));
        g.fillRect (segment);
    }

    drawTexts (g, reading, { 208, 28, 48, 24 }, juce::Colours::white, lightText);
}
