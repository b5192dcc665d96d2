// The tuner displays, painted into images: the colour look's segments and arrows for the device's
// offset bytes, the monochrome look's blocks and indicators by position, the note names by tuning and
// instrument (a byte past the table included), the frequency and flat texts, and a repaint on demand.

#include "GuiTestHelpers.h"
#include "RealControllerFixture.h"
#include "pages/editor/BWTunerComponent.h"
#include "pages/editor/ColorTunerComponent.h"
#include "support/FakeTunerReadings.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// An unlit segment has this colour; a lit one has green or red laid over it.
const juce::Colour segmentBase (21, 33, 48);
const juce::Colour red (255, 0, 0);
const juce::Colour green (170, 242, 0);
// The left arrow is drawn in another green than the right one, so arrowAt takes the shade to look
// for.
const juce::Colour leftGreen (144, 209, 0);
const juce::Colour dark (52, 59, 61);
// The same colour goes to renderComponent and to inkBounds, so that untouched background is not
// taken for ink.
const juce::Colour behind (200, 200, 200);

constexpr int width = 480;
constexpr int height = 56;

class TunerTest : public MessageThreadTest
{
protected:
    // Builds a new look over the fixture's readings on each call, so a test has to set the
    // readings before it paints. A picture is saved when a name is given.
    template <typename Look>
    juce::Image paint (const char* name = nullptr)
    {
        Look look (readings);
        look.setSize (width, height);
        const auto image = renderComponent (look, behind);
        if (name != nullptr)
            saveForPeople (image, name);
        return image;
    }

    FakeTunerReadings readings;
};

// Segments repeat every 52 pixels and are sampled at one point near the top: segment 0 at x = 24,
// segment 4 at 232, segment 8 at 440, which still lies within the width of 480.
juce::Colour segmentColour (const juce::Image& image, int k)
{
    return image.getPixelAt (52 * k + 24, 14);
}

enum class Arrow
{
    none,
    red,
    green
};

// Needs more than 10 matching pixels of the 187 in an 11 by 17 box, so a few stray edge pixels do
// not count as an arrow. Green is tested first and wins if both colours pass.
Arrow arrowAt (const juce::Image& image, juce::Rectangle<int> area, juce::Colour greenShade)
{
    if (countPixelsNear (image, area, greenShade, 20) > 10)
        return Arrow::green;
    if (countPixelsNear (image, area, red, 20) > 10)
        return Arrow::red;
    return Arrow::none;
}

const juce::Rectangle<int> leftArrow (190, 30, 11, 17);
const juce::Rectangle<int> rightArrow (264, 30, 11, 17);
} // namespace

TEST_F (TunerTest, TheColourMeterLightsTheSegmentsOfTheDeviation)
{
    struct Case
    {
        uint8_t offset;
        bool colourFlag;
        int litSegment; // -1: none
        float alpha;
        Arrow left, right;
        const char* picture;
    };
    // Offset 64 is in tune. Offsets 0 and 127 light nothing even with the colour flag set, and
    // neither does 64 with the flag cleared. At 51 the middle segment is still fully lit while the
    // left arrow is already red, so arrows and segments are checked separately.
    const Case cases[] = {
        { 64, true, 4, 1.0f, Arrow::green, Arrow::green, "tuner_colour_in_tune" },
        { 1, true, 0, 0.6f, Arrow::red, Arrow::none, "tuner_colour_far_flat" },
        { 126, true, 8, 0.6f, Arrow::none, Arrow::red, "tuner_colour_far_sharp" },
        { 51, true, 4, 1.0f, Arrow::red, Arrow::none, nullptr }, // -0.9 rounds to -1
        { 0, true, -1, 0.0f, Arrow::none, Arrow::none, "tuner_colour_no_reading" },
        { 127, true, -1, 0.0f, Arrow::none, Arrow::none, nullptr },
        { 64, false, -1, 0.0f, Arrow::none, Arrow::none, nullptr },
    };
    for (const auto& c : cases)
    {
        readings.colourTuner = c.colourFlag;
        readings.reading (3, c.offset);
        const auto image = paint<ColorTunerComponent> (c.picture);
        for (int k = 0; k < 9; ++k)
        {
            // The expected pixel is blended by hand. Red at alpha 0.6 over (21, 33, 48) gives
            // about (161, 13, 19), and the tolerance of 6 absorbs rounding. Segment 4 is the one
            // that lights green.
            const auto expected = k == c.litSegment
                                      ? segmentBase.overlaidWith ((k == 4 ? green : red).withAlpha (c.alpha))
                                      : segmentBase;
            EXPECT_TRUE (coloursNear (segmentColour (image, k), expected, 6))
                << "byte " << (int) c.offset << " segment " << k << ": "
                << segmentColour (image, k).toDisplayString (false);
        }
        EXPECT_EQ (arrowAt (image, leftArrow, leftGreen), c.left) << "byte " << (int) c.offset;
        EXPECT_EQ (arrowAt (image, rightArrow, green), c.right) << "byte " << (int) c.offset;
        // The note name and the frequency are drawn whatever the reading.
        EXPECT_FALSE (inkBounds (image, { 208, 28, 48, 24 }, behind).isEmpty()) << (int) c.offset;
        EXPECT_FALSE (inkBounds (image, { width - 110, 32, 24, 16 }, behind).isEmpty()) << (int) c.offset;
    }
}

// Calls the curve directly with a segment and a deviation, without painting. At deviation -3,
// segment 3 gives 0.3 and segment 4 gives 1.0, so both are lit; at 60, outside the range walked
// below, segment 4 is dark.
TEST_F (TunerTest, TheBrightnessCurvesOverlapAsTheSegmentsMeet)
{
    // A reading between two segments lights both; every deviation lights at least one.
    EXPECT_FLOAT_EQ (ColorTunerComponent::brightness (0, -50), 0.6f);
    EXPECT_FLOAT_EQ (ColorTunerComponent::brightness (4, 0), 1.0f);
    EXPECT_FLOAT_EQ (ColorTunerComponent::brightness (8, 49), 0.6f);
    EXPECT_FLOAT_EQ (ColorTunerComponent::brightness (3, -3), 0.3f);
    EXPECT_FLOAT_EQ (ColorTunerComponent::brightness (4, -3), 1.0f);
    EXPECT_FLOAT_EQ (ColorTunerComponent::brightness (4, 60), 0.0f);
    for (int d = -50; d <= 50; ++d)
    {
        // Counts the lit segments at each of the 101 whole deviations: none lit would be a gap in
        // the meter, three or more too wide an overlap.
        int lit = 0;
        for (int k = 0; k < 9; ++k)
            lit += ColorTunerComponent::brightness (k, d) > 0.0f ? 1 : 0;
        EXPECT_GE (lit, 1) << d;
        EXPECT_LE (lit, 2) << d;
    }
}

TEST_F (TunerTest, TheMonochromeLookLightsThePieceOfThePosition)
{
    // Each piece's screen box; "on" is solid, "off" an outline with a clear middle.
    struct Piece
    {
        const char* name;
        juce::Point<int> middle;
    };
    // The index in this list is what the cases name: 0 to 5 left blocks, 6 left centre, 7 left
    // indicator, 8 centre, 9 right centre, 10 right indicator, 11 to 16 right blocks. Changing the
    // order of the pushes changes the meaning of every lit list.
    std::vector<Piece> pieces;
    // The integer division matters: i = 1 gives 71 / 2 = 35, plus 15 is x = 50, while i = 0 gives
    // 20.
    for (int i = 0; i < 6; ++i)
        pieces.push_back ({ "left block", { (10 + 61 * i) / 2 + 15, 10 } });
    pieces.push_back ({ "left centre", { 188 + 12, 10 } });
    pieces.push_back ({ "left indicator", { 188 + 4, 30 + 8 } });
    pieces.push_back ({ "centre", { 220 + 8, 9 } });
    pieces.push_back ({ "right centre", { 239 + 18, 10 } });
    pieces.push_back ({ "right indicator", { 258 + 7, 30 + 8 } });
    for (int i = 0; i < 6; ++i)
        pieces.push_back ({ "right block", { (539 + 61 * i) / 2 + 15, 10 } });
    // These must match the order of the pushes above.
    const int leftIndicator = 7, centre = 8, rightIndicator = 10;

    struct Case
    {
        uint8_t note, position;
        std::vector<int> lit;
        const char* picture;
    };
    // Position and piece index agree on the left side (3 and 6) but not from the centre on: 7
    // lights piece 8, and 14 lights piece 16, the last right block. Note 12 leaves the blocks dark
    // and lights just the indicator.
    const Case cases[] = {
        { 3, 7, { centre }, "tuner_mono_in_tune" },
        { 3, 3, { 3, leftIndicator }, "tuner_mono_flat" },
        { 12, 10, { rightIndicator }, "tuner_mono_no_note" },
        { 3, 6, { 6, leftIndicator }, nullptr },
        { 3, 14, { 16, rightIndicator }, nullptr },
    };
    readings.colourTuner = false;
    for (const auto& c : cases)
    {
        readings.reading (c.note, c.position);
        const auto image = paint<BWTunerComponent> (c.picture);
        for (int p = 0; p < (int) pieces.size(); ++p)
        {
            // Every piece is compared in both directions, so a piece lit by mistake fails as well
            // as one left dark.
            const bool on = std::find (c.lit.begin(), c.lit.end(), p) != c.lit.end();
            const auto pixel = image.getPixelAt (pieces[(size_t) p].middle.x, pieces[(size_t) p].middle.y);
            EXPECT_EQ (coloursNear (pixel, dark, 30), on)
                << "position " << (int) c.position << " note " << (int) c.note << ": "
                << pieces[(size_t) p].name << " " << p << " " << pixel.toDisplayString (false);
        }
    }
}

TEST_F (TunerTest, TheNoteNameFollowsTheTuningAndTheInstrument)
{
    struct Case
    {
        uint8_t type;
        uint32_t instrument;
        uint8_t note;
        const char* text;
    };
    // Type 0 names the notes from A upwards whatever the instrument. With type 1 the instrument
    // matters: note 3 of instrument 0 is a string number, while instrument 1 has letter names such
    // as HC and LB. Note 12 is the no-note mark, and higher bytes must give the same mark instead
    // of reading beyond the table.
    const Case cases[] = {
        { 0, 0, 0, "A" },
        { 0, 0, 3, "C" },
        { 0, 1, 11, "G#" },
        { 1, 0, 3, "3" },
        { 2, 0, 7, "7" },
        { 1, 0, 0, "" },
        { 1, 1, 1, "HC" },
        { 1, 1, 6, "LB" },
        { 0, 0, 12, "__" },
        { 1, 1, 12, "__" },
        // Past the table: no note.
        { 0, 0, 13, "__" },
        { 1, 0, 13, "__" },
        { 1, 1, 255, "__" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TunerComponent::noteName (c.type, c.instrument, c.note), c.text)
            << (int) c.type << " " << c.instrument << " " << (int) c.note;

    // Painting byte 13 shows the no-note mark in both looks (the marks sit low, under the box).
    readings.reading (13, 64);
    for (const bool colour : { true, false })
    {
        readings.colourTuner = colour;
        const auto image = colour ? paint<ColorTunerComponent>() : paint<BWTunerComponent>();
        EXPECT_FALSE (inkBounds (image, { 208, 28, 40, height - 28 }, behind).isEmpty()) << colour;
    }
}

TEST_F (TunerTest, StringTuningsShowTheFlatStepsAndTheFlatSign)
{
    readings.globals.tunerCalibration = 5;
    readings.reading (3, 64);
    // The flat steps are written at x 444 to 459, in the same place in both looks.
    const juce::Rectangle<int> flatText (width - 36, 32, 16, 16);

    // The picture with type 0 is the baseline: both boxes must be empty here for ink found in them
    // later to mean anything.
    readings.globals.tunerType = 0;
    const auto chromatic = paint<ColorTunerComponent>();
    EXPECT_TRUE (inkBounds (chromatic, flatText, behind).isEmpty());
    EXPECT_TRUE (inkBounds (chromatic, { 420, 27, 6, 18 }, behind).isEmpty());

    readings.globals.tunerType = 1;
    readings.globals.tunerFlat = 2;
    const auto strings = paint<ColorTunerComponent> ("tuner_colour_string_flat");
    EXPECT_FALSE (inkBounds (strings, flatText, behind).isEmpty());
    // The flat sign sits at x = 420 in the colour look and at 407 in the monochrome one, each with
    // its own colour.
    EXPECT_GT (countPixelsNear (strings, { 420, 27, 6, 18 }, juce::Colour (225, 248, 255), 40), 0);

    readings.colourTuner = false;
    const auto mono = paint<BWTunerComponent> ("tuner_mono_string_flat");
    EXPECT_FALSE (inkBounds (mono, flatText, behind).isEmpty());
    EXPECT_GT (countPixelsNear (mono, { 407, 27, 6, 18 }, dark, 40), 0);
}

TEST_F (TunerTest, AReadingRepaintsFromTheControllersLatestValues)
{
    // Counts paints and notes the offset readable at that moment, then lets the real paint run.
    struct Counting : ColorTunerComponent
    {
        using ColorTunerComponent::ColorTunerComponent;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            lastOffset = readNow().offset;
            ColorTunerComponent::paint (g);
        }
        int paints = 0;
        int lastOffset = -1;
    };

    juce::Component window;
    window.setSize (width, height);
    Counting look (readings);
    look.setSize (width, height);
    window.addAndMakeVisible (look);
    // JUCE paints a component on its own only when it is showing on the desktop; without this the
    // wait below would see no paint.
    window.addToDesktop (0);
    window.setVisible (true);
    pumpUntil ([&] { return look.paints > 0; });

    // Taken after the first paint, so a higher count means a repaint that followed the new
    // reading.
    const int before = look.paints;
    readings.reading (3, 100);
    look.readingsChanged();
    EXPECT_TRUE (pumpUntil ([&] { return look.paints > before; }));
    EXPECT_EQ (look.lastOffset, 100);
    window.removeFromDesktop();
}

class TunerDeviceTest : public RealControllerTest
{
};

TEST_F (TunerDeviceTest, TheLookPaintsTheDevicesLatestReadingThroughTheController)
{
    startServer();
    connectDevice();
    model.sendTunerReading (3, 64);
    // The reading arrives through the message loop, so the test waits until the controller holds
    // both bytes: the LSB carries the note, the MSB the offset.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto globals = controller->getGlobalParams();
            return globals.tunerDataLsb == 3 && globals.tunerDataMsb == 64;
        }));

    std::unique_ptr<TunerComponent> look;
    // The connected device decides which look fits, and the checks below branch the same way.
    if (controller->isColourTuner())
        look = std::make_unique<ColorTunerComponent> (*controller);
    else
        look = std::make_unique<BWTunerComponent> (*controller);
    look->setSize (width, height);
    const auto reading = look->readNow();
    EXPECT_EQ (reading.note, 3);
    EXPECT_EQ (reading.offset, 64);

    const auto image = renderComponent (*look, behind);
    EXPECT_FALSE (inkBounds (image, { 208, 28, 40, 24 }, behind).isEmpty());
    // Offset 64 means different things to the two looks. The colour meter has it in tune, so
    // segment 4 is plain green; the monochrome look has its centre at position 7, so 64 lights the
    // right indicator.
    if (controller->isColourTuner())
        EXPECT_TRUE (coloursNear (segmentColour (image, 4), green, 6));
    else
        EXPECT_TRUE (coloursNear (image.getPixelAt (258 + 7, 30 + 8), dark, 30)); // right indicator

    // The next reading shows at the next repaint.
    model.sendTunerReading (12, 1);
    // The look already exists and is not told of the change: readNow has to fetch the new values
    // from the controller.
    ASSERT_TRUE (pumpUntil ([&] { return controller->getGlobalParams().tunerDataMsb == 1; }));
    EXPECT_EQ (look->readNow().note, 12);
    look.reset();
}
