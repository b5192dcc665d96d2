// The effect pedal: its layout at two widths, the knobs from the display record and back to device
// values, the foot switch's press, release and double press, every face of the display panel, and a
// knob turn and a foot switch through the real controller to the simulated device.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "controller/TW.h"
#include "pages/editor/EffectPedalComponent.h"
#include "support/ControllerRig.h"
#include "support/DeviceModel.h"
#include "support/DriveEditingPatch.h"
#include "support/FakeEffectEditing.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <gtest/gtest.h>

namespace
{
using Face = EffectPedalComponent::Face;
using Half = EffectPedalValues::PedalHalf;

// The display panel's ink and, below it, its background. The faces are checked by sampling single
// pixels and sorting them into one or the other.
const juce::Colour darkText (52, 59, 61);
const juce::Colour panelLight (216, 247, 255);

// Bits of the record's flags that pick the drawing: faders instead of bars, the looper face, the
// player face. Tests of other faces write their bits as shifts in place.
constexpr uint32_t faderFlag = 1u << 6;
constexpr uint32_t looperFlag = 1u << 7;
constexpr uint32_t playerFlag = 1u << 5;

// A knob from 0 to the maximum, with the value also as its text. The parameter index is what a
// change is sent under, independent of the knob's place on the pedal.
EffectKnobData knob (const std::string& name, uint16_t maximum, uint32_t value, uint8_t parameterIndex = 0)
{
    EffectKnobData k;
    k.name = name;
    k.valueText = std::to_string (value);
    k.range.a = maximum;
    k.value = value;
    k.parameterIndex = parameterIndex;
    return k;
}

/** A filled record of four bar knobs (maximum 100, values 0, 25, 50, 100) named "Drive". */
EffectPedalData effect (uint32_t flags = 0)
{
    EffectPedalData r;
    r.name = "Drive";
    r.secondName = "OD";
    r.on = 1;
    // Marks the record as loaded; a pedal that never got such a record hides its foot switch.
    r.filled = 1;
    r.flags = flags;
    r.effectId = 0x04000010;
    r.category = 4;
    r.unitIndex = 1;
    r.slot = 1;
    const uint32_t values[] = { 0, 25, 50, 100 };
    // Parameter indices run from 4 to 7 while the knobs run from 0 to 3, so a call that sent the
    // knob's number by mistake would show: knob 2 must go out as parameter 6.
    for (uint8_t i = 0; i < 4; ++i)
        r.knobs.push_back (knob ("P" + std::to_string (i), 100, values[i], (uint8_t) (i + 4)));
    return r;
}

// Shows pedals fed by a fake and a clock the test moves by hand. A test puts a record in the fake
// through pedalFor, acts on the knobs or the switch, then reads the fake's list of calls, the
// pedal's getters or a rendered image.
class PedalTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        // Shortens the time the values stay on a running looper or player, so the tests can wait
        // for its end.
        Timing::get().pedalShowValuesMs = 30;
    }

    void TearDown() override
    {
        // The timings are shared by the whole process; without the reset the short wait would
        // carry over into later tests.
        Timing::get().reset();
        MessageThreadTest::TearDown();
    }

    /** A pedal for slot 1 (unit 1) showing the record, laid out at the width. */
    std::unique_ptr<EffectPedalComponent> pedalFor (const EffectPedalData& r, uint32_t half = Half::Whole,
                                                    int width = 240)
    {
        // In place before the pedal is built, because the tests use the pedal without asking it to
        // load. The key 1 matches the slot given to the constructor.
        fake.records[1] = r;
        // The clock reads the fixture's counter through this, so the pedal must not outlive the
        // fixture.
        auto pedal = std::make_unique<EffectPedalComponent> (fake, 1, 1, half, [this] { return now; });
        // Keeps the design's proportions of 240 by 260; 480 gives 520.
        pedal->setSize (width, (int) (260.0 * width / 240.0));
        // Drops the calls made while the pedal loaded and laid itself out, so a test sees what its
        // own action caused.
        fake.clearCalls();
        return pedal;
    }

    // The press position is fixed at 20, 20, so the distance of a drag is the given point minus
    // that: x 50 means 30 pixels.
    static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods,
                                     bool dragged)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, p, mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 &c, &c, t, { 20.0f, 20.0f }, t, 1, dragged);
    }

    FakeEffectEditing fake;
    // Moves only when a test changes it, so the gaps between presses are exact. The foot switch
    // goes by this clock and not by real time.
    uint32_t now = 10000;
};

// The tolerance of 30 allows for softened edges; the two panel colours are much further apart than
// that.
bool darkAt (const juce::Image& image, int x, int y)
{
    return coloursNear (image.getPixelAt (x, y), darkText, 30);
}

bool lightAt (const juce::Image& image, int x, int y)
{
    return coloursNear (image.getPixelAt (x, y), panelLight, 30);
}
} // namespace

//==================================================================================================
// Pure arithmetic

TEST (PedalValues, NamesSplitByCharacters)
{
    struct Case
    {
        const char* name;
        const char* left;
        const char* right;
    };
    // With an odd count the left half gets the extra character: nine split into 5 and 4, three
    // into 2 and 1. An empty name gives two empty halves.
    const Case cases[] = {
        { "ABCDEFGHIJ", "ABCDE", "FGHIJ" },
        { "ABCDEFGHI", "ABCDE", "FGHI" },
        // Three bytes each in UTF-8: counted as one character each.
        { "\xe3\x83\x87\xe3\x82\xa3\xe3\x83\xac\xe3\x82\xa4", "\xe3\x83\x87\xe3\x82\xa3",
          "\xe3\x83\xac\xe3\x82\xa4" },
        { "A\xc3\xa9\xc3\xa9", "A\xc3\xa9", "\xc3\xa9" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // fromUTF8 is needed because a juce::String built straight from a char pointer expects
        // plain ASCII.
        EXPECT_EQ (EffectPedalValues::nameShownBy (c.name, Half::Left), juce::String::fromUTF8 (c.left));
        EXPECT_EQ (EffectPedalValues::nameShownBy (c.name, Half::Right), juce::String::fromUTF8 (c.right));
        EXPECT_EQ (EffectPedalValues::nameShownBy (c.name, Half::Whole), juce::String::fromUTF8 (c.name));
    }
}

TEST (PedalValues, KnobPositionsAndValues)
{
    struct Case
    {
        const char* what;
        uint16_t maximum;
        uint32_t value;
        bool tempo;
        uint32_t deviceTempo;
        double position;
        double bar;
        double turnedTo;
        uint32_t sent;
    };
    // At maximum 3 a position of 0.5 is 1.5 and is sent as 2. A value above its maximum shows as
    // 0, not as full. A maximum of 0 must not divide and sends 0. A tempo knob ignores its own
    // maximum and value: it runs from 40 to 250 by the device's tempo, and a tempo of 30 is held
    // at the bottom.
    const Case cases[] = {
        { "half way", 100, 50, false, 0, 0.5, 0.5, 0.5, 50 },
        { "rounds half away from zero", 3, 0, false, 0, 0.0, 0.0, 0.5, 2 },
        { "above the maximum", 10, 11, false, 0, 0.0, 0.0, 1.0, 10 },
        { "empty range", 0, 0, false, 0, 0.0, 0.0, 1.0, 0 },
        { "tempo at its top", 0, 0, true, 250, 1.0, 1.0, 1.0, 250 },
        { "tempo at its bottom", 0, 0, true, 40, 0.0, 0.0, 0.0, 40 },
        { "tempo below its bottom", 0, 0, true, 30, 0.0, 0.0, 0.0, 40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto k = knob ("K", c.maximum, c.value);
        k.tempo = c.tempo ? 1 : 0;
        EXPECT_DOUBLE_EQ (EffectPedalValues::positionOf (k, c.deviceTempo), c.position);
        EXPECT_DOUBLE_EQ (EffectPedalValues::barFractionOf (k, c.deviceTempo), c.bar);
        // The way back from position to value does not use the knob's present value; the range or
        // the tempo mark is enough.
        EXPECT_EQ (EffectPedalValues::valueAt (k, c.turnedTo), c.sent);
    }

    // The bar measures against the alternative maximum when flag 8 asks for it.
    auto k = knob ("K", 100, 20);
    k.range.c = 40;
    // The bar is now 20 / 40 = 0.5; against the ordinary maximum it would be 20 / 100 = 0.2.
    k.range.value = 0x8;
    EXPECT_DOUBLE_EQ (EffectPedalValues::barFractionOf (k, 0), 0.5);
}

TEST (PedalValues, LooperStateTexts)
{
    struct Case
    {
        uint32_t state;
        const char* whole;
        const char* left;
    };
    // The two halves differ in state 8 alone: the whole pedal says it is stopped, the left half
    // offers what a press would do. 9 is past the known states and falls back to "REC".
    const Case cases[] = {
        { 0, "REC", "REC" },           { 1, "REC", "REC" },         { 3, "REC", "REC" },
        { 4, "PLAY", "PLAY" },         { 5, "OVERDUB", "OVERDUB" }, { 6, "FINISH", "FINISH" },
        { 7, "FADE OUT", "FADE OUT" }, { 8, "STOPPED", "PLAY" },    { 9, "REC", "REC" }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        EXPECT_STREQ (EffectPedalValues::looperStateText (c.state, Half::Whole), c.whole);
        EXPECT_STREQ (EffectPedalValues::looperStateText (c.state, Half::Left), c.left);
    }
}

TEST (PedalValues, FootSwitchPressesByTheClock)
{
    // Captured by reference by both objects below, so assigning it moves their clocks.
    uint32_t now = 0;
    FootSwitchPresses presses ([&now] { return now; });
    struct Step
    {
        uint32_t at;
        bool held;
        uint32_t state;
    };
    // The first press counts as one even at a counter below the window; 499 ms after a press is a
    // double press, 500 ms is a new press; a double press leaves the press time where it was.
    const Step steps[] = { { 100, true, 1 },  { 150, false, 0 },  { 599, true, 2 },
                           { 620, false, 0 }, { 1100, true, 1 },  { 1200, false, 0 },
                           { 1599, true, 2 }, { 1600, false, 0 }, { 2100, true, 1 } };
    // Measured from the press at 100, the one at 599 is 499 later and counts as double, the one at
    // 1100 is 1000 later and starts anew. A release gives 0 whatever the time.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.at);
        now = s.at;
        EXPECT_EQ (presses.next (s.held), s.state);
    }

    // The counter wraps around: the gap is still measured.
    FootSwitchPresses wrapped ([&now] { return now; });
    now = 0xFFFFFF00u;
    EXPECT_EQ (wrapped.next (true), 1u);
    // Unsigned subtraction gives 0x180, that is 384 ms, which is inside the window. Comparing the
    // two times directly would see the clock run backwards.
    now = 0x80;
    EXPECT_EQ (wrapped.next (true), 2u);
}

//==================================================================================================
// Layout and knobs

TEST_F (PedalTest, LaysOutAtEachWidth)
{
    struct Case
    {
        int width;
        double scale;
        int knobX[4];
        int knobY;
        int knobSize;
        juce::Rectangle<int> footSwitch;
        juce::Rectangle<int> typeButton;
    };
    // The second row is the first one doubled. The knobs step by 58 from x 8, and the foot switch
    // is centred: (240 - 52) / 2 = 94.
    const Case cases[] = {
        { 240, 1.0, { 8, 66, 124, 182 }, 104, 54, { 94, 206, 52, 52 }, { 100, 3, 60, 16 } },
        { 480, 2.0, { 16, 132, 248, 364 }, 208, 108, { 188, 412, 104, 104 }, { 200, 6, 120, 32 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto pedal = pedalFor (effect(), Half::Whole, c.width);
        EXPECT_DOUBLE_EQ (pedal->getScale(), c.scale);
        // All four knobs share the y and the size; the x alone differs.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (pedal->getKnob (k).getBounds(),
                       juce::Rectangle<int> (c.knobX[k], c.knobY, c.knobSize, c.knobSize));
        EXPECT_EQ (pedal->getFootSwitch().getBounds(), c.footSwitch);
        ASSERT_NE (pedal->getTypeButton(), nullptr);
        EXPECT_EQ (pedal->getTypeButton()->getBounds(), c.typeButton);
    }

    // A right half has no type button, so getTypeButton can return null and callers must check it.
    auto right = pedalFor (effect(), Half::Right);
    EXPECT_EQ (right->getTypeButton(), nullptr);
}

TEST_F (PedalTest, KnobsFollowTheRecord)
{
    // One knob of each kind under the fader flag: an ordinary one, a short range that opts out of
    // being a fader, a dummy and a tempo knob.
    auto r = effect (faderFlag);
    r.knobs[0] = knob ("Level", 100, 25);
    r.knobs[1] = knob ("Tiny", 5, 5);
    r.knobs[1].range.value = 0x8000; // not a fader
    r.knobs[2] = knob ("Dummy", 0, 0);
    r.knobs[3] = knob ("Time", 0, 0);
    // With this mark the range of 0 no longer matters. The position comes from the fake's tempo
    // set below: (145 - 40) / 210 = 0.5.
    r.knobs[3].tempo = 1;
    fake.tempo = 145;
    auto pedal = pedalFor (r);

    struct Expected
    {
        double interval;
        int sensitivity;
        bool visible;
        bool symmetric;
        double position;
    };
    // The interval is one step of the device value: 1 / 100, 1 / 5, 1 / 210 for a tempo, and 0
    // where the range is empty. The knob with five steps needs a drag of 50 pixels for its range
    // instead of 125, and it is the one without the symmetric mark. The dummy is hidden.
    const Expected expected[] = {
        { 0.01, 125, true, true, 0.25 },
        { 0.2, 50, true, false, 1.0 },
        { 0.0, 125, false, true, 0.0 },
        { 1.0 / 210.0, 125, true, true, 0.5 },
    };
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        auto& slider = pedal->getKnob (k);
        EXPECT_NEAR (slider.getInterval(), expected[k].interval, 1e-12);
        EXPECT_EQ (slider.getMouseDragSensitivity(), expected[k].sensitivity);
        EXPECT_EQ (slider.isVisible(), expected[k].visible);
        EXPECT_EQ (slider.isSymmetricSkew(), expected[k].symmetric);
        EXPECT_NEAR (slider.getValue(), expected[k].position, 1e-9);
        // With the wheel on, scrolling over a pedal could change a device value by accident.
        EXPECT_FALSE (slider.isScrollWheelEnabled());
    }
    // Set without notification: nothing was sent.
    EXPECT_TRUE (fake.calls ("set").empty());
    EXPECT_TRUE (pedal->getFootSwitch().isVisible());
}

TEST_F (PedalTest, AKnobStoresItsValueThroughTheControllerThenSendsIt)
{
    auto pedal = pedalFor (effect());
    // Sent synchronously, so the calls are in the fake's list when the next line reads it. 0.64 of
    // the maximum 100 is 64, and knob 2 carries parameter 6.
    pedal->getKnob (2).setValue (0.64, juce::sendNotificationSync);
    // The filter "s" lets both the store and the set call through, so this one comparison also
    // fixes their order: stored first, then sent.
    EXPECT_EQ (fake.calls ("s"),
               (std::vector<std::string>{ "storeEffectParamValue 1 6 64", "setEffectParam 1 6 64" }));
    // The knob stays where it was turned to.
    EXPECT_DOUBLE_EQ (pedal->getKnob (2).getValue(), 0.64);
    // The pedal's own record follows too; a later repaint would otherwise show the old value.
    EXPECT_EQ (pedal->getRecord().knobs[2].value, 64u);
}

TEST_F (PedalTest, TheTempoKnobSendsTheGlobalTempoAndShowsItAtOnce)
{
    auto r = effect();
    // The maximum is 0, as the tempo's range is not the knob's own. If the mark on the next line
    // were ignored, the knob would send 0.
    r.knobs[1] = knob ("Time", 0, 120, 5);
    r.knobs[1].tempo = 1;
    r.knobs[1].valueText = "120";
    fake.tempo = 120;
    auto pedal = pedalFor (r);

    pedal->getKnob (1).setValue (1.0, juce::sendNotificationSync);
    // The top position is tempo 250, sent as a global parameter because the tempo belongs to the
    // device and not to this effect. The two checks below make sure that nothing is stored or sent
    // for the effect as well.
    EXPECT_EQ (fake.calls ("S"), (std::vector<std::string>{ "SetGlobalParam 2 250" }));
    EXPECT_TRUE (fake.calls ("setEffectParam").empty());
    EXPECT_TRUE (fake.calls ("store").empty());
    // The text changes with the turn itself; the test neither reloads the pedal nor runs the
    // message loop in between.
    EXPECT_EQ (pedal->getRecord().knobs[1].valueText, "250");
    EXPECT_DOUBLE_EQ (pedal->getKnob (1).getValue(), 1.0);
}

TEST_F (PedalTest, ADragSendsEveryChangeAndOnceMoreAtItsEnd)
{
    auto pedal = pedalFor (effect());
    auto& slider = pedal->getKnob (0);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    slider.mouseDown (mouseAt (slider, { 20.0f, 20.0f }, left, false));
    EXPECT_TRUE (pedal->isDragging());
    EXPECT_TRUE (fake.calls ("setEffectParam").empty()); // nothing at the start
    // The full range takes 125 pixels, so the three points are 0.08, 0.16 and 0.24: values 8, 16
    // and 24. Each differs from the last, so each is sent.
    for (float dx : { 10.0f, 20.0f, 30.0f })
        slider.mouseDrag (mouseAt (slider, { 20.0f + dx, 20.0f }, left, true));
    // A copy, kept to compare the last value of the drag with what its end sends.
    const auto during = fake.calls ("setEffectParam");
    ASSERT_EQ (during.size(), 3u);
    // While dragged, a refresh leaves the knob where the mouse put it.
    pedal->refresh();
    // The record's value and the slider could differ here; writing the record back into a held
    // knob would pull it away from the mouse.
    EXPECT_NEAR (slider.getValue(), 30.0 / 125.0, 0.01);

    // The editor page ends the drag when the device reports a parameter change.
    pedal->releaseKnobs();
    EXPECT_FALSE (pedal->isDragging());
    const auto after = fake.calls ("setEffectParam");
    // One call more than during the drag. It repeats the last value, so the device ends on the
    // value the knob shows even if a change on the way was lost or overtaken.
    ASSERT_EQ (after.size(), 4u);
    EXPECT_EQ (after[3], during[2]);
    EXPECT_EQ (fake.calls ("storeEffectParamValue").size(), 4u);
}

//==================================================================================================
// Foot switch and type button

TEST_F (PedalTest, FootSwitchPressReleaseAndDoublePress)
{
    auto pedal = pedalFor (effect());
    struct Step
    {
        uint32_t after;
        bool held;
        const char* call;
    };
    // The gaps add up: the third step comes 100 + 399 = 499 ms after the first press and is a
    // double press, state 2. The last comes exactly 500 ms after the press before it and is a new
    // one, although no release lies between them.
    const Step steps[] = {
        { 0, true, "setEffectOnOff 1 1 4 queued" },    { 100, false, "setEffectOnOff 1 0 4 queued" },
        { 399, true, "setEffectOnOff 1 2 4 queued" },  { 50, false, "setEffectOnOff 1 0 4 queued" },
        { 1000, true, "setEffectOnOff 1 1 4 queued" }, { 500, true, "setEffectOnOff 1 1 4 queued" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.call);
        now += s.after;
        fake.clearCalls();
        pedal->footSwitchChanged (s.held);
        // The unfiltered list is compared, so a step may cause this one call and no other.
        EXPECT_EQ (fake.calls(), (std::vector<std::string>{ s.call }));
        // A press makes the release arrive as a click too.
        EXPECT_EQ (pedal->getFootSwitch().getTriggeredOnMouseDown(), !s.held);
    }
}

TEST_F (PedalTest, TheTypeButtonSendsTheChangeMessage)
{
    // Counts the notices. It is declared before the pedal, so it outlives the pedal that keeps a
    // pointer to it.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    auto pedal = pedalFor (effect());
    pedal->addChangeListener (&counter);
    pedal->getTypeButton()->triggerClick();
    // triggerClick posts the click, and change messages are delivered by the message loop as well,
    // so the count can only rise while the loop runs.
    EXPECT_TRUE (pumpUntil ([&] { return counter.count == 1; }));
    EXPECT_TRUE (fake.calls ("setEffectOnOff").empty());
    pedal->removeChangeListener (&counter);
}

TEST_F (PedalTest, AFailedReloadKeepsTheRecordAndANeverFilledOneShowsNoSwitch)
{
    auto pedal = pedalFor (effect());
    // The fake now has nothing to give for slot 1, which makes the reload fail.
    fake.records.clear();
    pedal->reloadEffect();
    // A failed read must not blank a pedal that showed an effect; the old record stays until a
    // good one replaces it.
    EXPECT_EQ (pedal->getRecord().name, "Drive");
    EXPECT_EQ (fake.calls ("GetEffect"), (std::vector<std::string>{ "GetEffect 1 -1" }));

    // Slot 3 never had a record in the fake, so unlike the pedal above this one has nothing
    // earlier to keep.
    EffectPedalComponent empty (fake, 3, 3, Half::Whole);
    empty.setSize (240, 260);
    EXPECT_FALSE (empty.getFootSwitch().isVisible());
    const auto image = renderComponent (empty);
    // No lamp and no switch base: the shell's background below the body.
    EXPECT_EQ (countPixelsNear (image, { 0, 170, 240, 90 }, shellBackground, 2), 240 * 90);
}

//==================================================================================================
// Faces

TEST_F (PedalTest, FacesInTheirOrderOfPrecedence)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        uint8_t on;
        uint32_t looperState;
        uint32_t half;
        Face face;
    };
    // Going down the table: warnings come first, then output-up, the looper, the player and last
    // the columns. A whole looper pedal that is off and empty shows its columns, while its left
    // half keeps the looper face. The player needs to be on for its face.
    const Case cases[] = {
        { "empty slot", 1u << 0, 1, 0, Half::Whole, Face::warning },
        { "overflow", 1u << 2, 1, 0, Half::Whole, Face::warning },
        { "overflow 3", 1u << 3, 1, 0, Half::Whole, Face::warning },
        { "overflow 9", 1u << 9, 1, 0, Half::Whole, Face::warning },
        { "missing before output-up", (1u << 4) | (1u << 10), 1, 0, Half::Whole, Face::warning },
        { "output-up", 1u << 10, 1, 0, Half::Whole, Face::outputUp },
        { "looper recording", looperFlag, 1, 3, Half::Whole, Face::looper },
        { "looper empty, whole", looperFlag, 0, 1, Half::Whole, Face::columns },
        { "looper empty, left", looperFlag, 0, 1, Half::Left, Face::looper },
        { "looper before player", looperFlag | playerFlag, 1, 4, Half::Whole, Face::looper },
        { "player on", playerFlag, 1, 0, Half::Whole, Face::player },
        { "player off", playerFlag, 0, 0, Half::Whole, Face::columns },
        { "plain", 0, 1, 0, Half::Whole, Face::columns },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case changes the same filled record, so the flags, the on state, the looper state
        // and the half are all that can alter the face.
        auto r = effect (c.flags);
        r.on = c.on;
        r.looperState = c.looperState;
        auto pedal = pedalFor (r, c.half);
        EXPECT_EQ (pedal->getFace(), c.face);
    }
}

TEST_F (PedalTest, AKnobOfARunningLooperOrPlayerShowsTheValuesForAWhile)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        uint8_t on;
        uint32_t looperState;
        Face face;
        bool timed;
    };
    // The wait is for faces that hide the knob values. A player that is off and a plain effect
    // show columns already, so a turn starts no wait.
    const Case cases[] = {
        { "looper", looperFlag, 1, 4, Face::looper, true },
        { "player on", playerFlag, 1, 0, Face::player, true },
        { "player off", playerFlag, 0, 0, Face::columns, false },
        { "plain", 0, 1, 0, Face::columns, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto r = effect (c.flags);
        r.on = c.on;
        r.looperState = c.looperState;
        auto pedal = pedalFor (r);
        EXPECT_EQ (pedal->getFace(), c.face);

        // The value itself is not checked; the turn is what brings up the columns.
        pedal->getKnob (0).setValue (0.3, juce::sendNotificationSync);
        EXPECT_EQ (pedal->isShowingValues(), c.timed);
        EXPECT_EQ (pedal->getFace(), c.timed ? Face::columns : c.face);
        // Another change restarts the wait; when it ends the face comes back.
        pedal->getKnob (0).setValue (0.4, juce::sendNotificationSync);
        // Uses the short time set in SetUp. For cases without a wait the condition holds at once.
        EXPECT_TRUE (pumpUntil ([&] { return !pedal->isShowingValues(); }));
        EXPECT_EQ (pedal->getFace(), c.face);
    }
}

TEST_F (PedalTest, LooperFacesByStateAndHalf)
{
    struct Case
    {
        const char* what;
        uint32_t state;
        uint32_t half;
        bool framed; // else the press picture stands where the frame would
        int frameX;
    };
    // Stopped has a frame on the whole pedal but not on the left half, which shows the press
    // picture instead. The left half's own contents begin at x 40, the whole pedal's at 16, hence
    // the two frame positions.
    const Case cases[] = {
        { "stopped, whole", 8, Half::Whole, true, 16 },
        { "stopped, left", 8, Half::Left, false, 40 },
        { "recording, whole", 3, Half::Whole, true, 16 },
        { "empty, left", 1, Half::Left, false, 40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto r = effect (looperFlag);
        r.looperState = c.state;
        auto pedal = pedalFor (r, c.half);
        // An ASSERT, as the pixels checked below mean something on the looper face alone.
        ASSERT_EQ (pedal->getFace(), Face::looper);
        const auto image = renderComponent (*pedal);
        saveForPeople (image,
                       juce::String ("pedal-looper-") + juce::String (c.state) + "-" + juce::String (c.half));
        // The frame's left edge, half way down, beside the state text.
        EXPECT_EQ (darkAt (image, c.frameX + 1, 80), c.framed);
        if (!c.framed)
        {
            EXPECT_FALSE (inkBounds (image, { 70, 68, 14, 24 }, panelLight).isEmpty()); // the press picture
        }
    }
}

TEST_F (PedalTest, AnUnknownNoteWarnsAndDrawsTheNameOnly)
{
    auto r = effect();
    // All four become dummies first and then two are replaced, which leaves columns 2 and 3 as the
    // empty ones checked at the end.
    for (auto& k : r.knobs)
        k.name = "Dummy";
    r.knobs[0] = knob ("Rate", 100, 10);
    r.knobs[0].noteCode = 0x1B;
    r.knobs[1] = knob ("Time", 100, 10);
    r.knobs[1].noteCode = 0x19;
    r.knobs[1].noteMultiplier = 2;
    auto pedal = pedalFor (r);

    // Captures the rendering alone, so the warning must come from painting. The capture has to end
    // before the image is saved, or output of that step would be mixed in.
    testing::internal::CaptureStdout();
    const auto image = renderComponent (*pedal);
    const auto printed = testing::internal::GetCapturedStdout();
    saveForPeople (image, "pedal-notes");
    EXPECT_NE (printed.find ("Warning: Unknown note value (0x1B)!\n"), std::string::npos);
    // The second knob's code is known and must not be reported along with the first.
    EXPECT_EQ (printed.find ("0x19"), std::string::npos);

    // Column 0 at x 16: no note, no bar, no value; the name is there.
    EXPECT_TRUE (inkBounds (image, { 16, 73, 42, 28 }, panelLight).isEmpty());
    // The name has its own row, from y 61 to 72, above the area just found empty. A bad note must
    // not take the name with it.
    EXPECT_FALSE (inkBounds (image, { 16, 61, 42, 11 }, panelLight).isEmpty());
    // Column 1 at x 16 + 56: the quarter note and its "x2".
    EXPECT_FALSE (inkBounds (image, { 72 + 12, 74, 23, 23 }, panelLight).isEmpty());
    EXPECT_FALSE (inkBounds (image, { 72 + 36, 78, 20, 16 }, panelLight).isEmpty());
    // Dummy columns stay empty, and their knobs hidden.
    EXPECT_TRUE (inkBounds (image, { 128, 58, 100, 42 }, panelLight).isEmpty());
    // Dummy knobs must be hidden as well as undrawn, or the user could turn a parameter that does
    // not exist.
    EXPECT_FALSE (pedal->getKnob (2).isVisible());
    EXPECT_FALSE (pedal->getKnob (3).isVisible());
}

TEST_F (PedalTest, EveryFaceAtBothWidths)
{
    struct Sample
    {
        double x, y; // design units; for columns, from the column's left edge
        bool dark;
    };
    struct Case
    {
        const char* name;
        uint32_t flags;
        uint8_t on;
        uint32_t looperState;
        uint32_t half;
        int column; // -1: the samples are in pedal units
        std::vector<Sample> samples;
    };
    // Each face is known by a few telling pixels. The values 0, 25, 50 and 100 make column 3 a
    // full bar and column 2 a half one, dark at 10 and light at 35. Some faces are told by what is
    // missing: the frame's pixel at 15.5, 60 is dark for overflow and for a missing effect, light
    // for an empty slot and output-up.
    const std::vector<Case> cases = {
        // The full bar of column 3; the half bar of column 2, filled then empty.
        { "columns", 0, 1, 0, Half::Whole, 3, { { 20, 79, true } } },
        { "columns-half", 0, 1, 0, Half::Whole, 2, { { 10, 79, true }, { 35, 79, false } } },
        // The fader's track, and beside it nothing.
        { "faders", faderFlag, 1, 0, Half::Whole, 0, { { 34, 80, true }, { 20, 80, false } } },
        { "empty-slot", 1u << 0, 1, 0, Half::Whole, -1, { { 15.5, 60, false } } },
        { "overflow", 1u << 2, 1, 0, Half::Whole, -1, { { 15.5, 60, true }, { 224.5, 90, true } } },
        { "missing", 1u << 4, 1, 0, Half::Whole, -1, { { 15.5, 60, true } } },
        { "output-up", 1u << 10, 1, 0, Half::Whole, -1, { { 15.5, 60, false } } },
        { "player", playerFlag, 1, 0, Half::Whole, -1, { { 41, 80, true }, { 202, 80, true } } },
        { "looper-whole", looperFlag, 1, 5, Half::Whole, -1, { { 17, 80, true } } },
        { "looper-left", looperFlag, 1, 5, Half::Left, -1, { { 41, 80, true } } },
        { "looper-right", looperFlag, 1, 5, Half::Right, -1, { { 23, 80, true } } },
        { "right-half", 1u << 8, 1, 0, Half::Right, 3, { { 20, 79, true } } },
    };
    for (const auto& c : cases)
        for (int width : { 240, 480 })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (width));
            auto r = effect (c.flags);
            r.on = c.on;
            r.looperState = c.looperState;
            auto pedal = pedalFor (r, c.half, width);
            const auto image = renderComponent (*pedal);
            saveForPeople (image, juce::String ("pedal-") + c.name + "-" + juce::String (width));
            // The samples are in the units of the 240 wide design; this carries them over to the
            // larger pedal, so one table serves both widths.
            const double s = width / 240.0;
            // The panel's corner, the body and the lamp.
            EXPECT_TRUE (lightAt (image, (int) (12 * s), (int) (100 * s)));
            EXPECT_TRUE (coloursNear (image.getPixelAt (2, (int) (30 * s)), juce::Colour (54, 66, 80), 4));
            // 24 units wide and centred: x 108 at width 240, and x 216 with a size of 48 at width
            // 480.
            const juce::Rectangle<int> lamp (width / 2 - (int) (12 * s), (int) (174 * s), (int) (24 * s),
                                             (int) (24 * s));
            EXPECT_FALSE (inkBounds (image, lamp, shellBackground).isEmpty());
            for (const auto& sample : c.samples)
            {
                // Columns start at x 16 pixels and step by a quarter of the rest.
                const double left = c.column < 0 ? 0.0 : 16.0 + c.column * (width - 16.0 * s) / 4.0;
                // For column 3 and a sample at 20 this is 16 + 3 * 56 + 20 = 204 at width 240, and
                // 16 + 3 * 112 + 40 = 392 at 480. The two parts are cut to whole pixels
                // separately.
                const int x = (int) left + (int) (sample.x * s);
                const int y = (int) (sample.y * s);
                SCOPED_TRACE (juce::String (x) + "," + juce::String (y));
                EXPECT_EQ (darkAt (image, x, y), sample.dark);
            }
        }
}

//==================================================================================================
// Through the real controller to the simulated device

namespace
{
constexpr uint32_t driveId = 0x04000031;

/** A first-generation device whose editing patch has a one-slot drive in slots 0 to 2, each with
    four parameters 10, 20, 30, 40; the pedal shows slot 2. */
class PedalDeviceTest : public MessageThreadTest, protected ControllerRig
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        start();
        // An ASSERT in SetUp keeps the test body from running, so a failed connection is reported
        // once here and not as a row of missing messages.
        ASSERT_TRUE (connectDevice());

        putDriveEditingPatch (*controller, catalogue, "PEDALDRIVE.vf2", driveId);
        // Changed inside withModel, the controller's way to its shared model, after the patch has
        // been put in place.
        controller->withModel ([] (ControllerModel& m) { m.globals.effectCompatibility.generationMask = 1; });
        // Connecting and preparing the patch may have sent messages of their own; the tests
        // compare complete lists, so the count starts here.
        device.clearReceived();
    }

    void TearDown() override
    {
        // The rig stops before the base class takes the message loop's test setup down.
        stop();
        Timing::get().reset();
        MessageThreadTest::TearDown();
    }

    /** The parameter messages the device received, in order, once the queue has drained. */
    std::vector<std::string> parameterMessages()
    {
        // A further command put in behind the pedal's own. Together with waiting for the device to
        // be idle it makes sure the list is complete when read.
        CommandRequest identity;
        identity.commandId = 0x6;
        controller->executeCommand (identity);
        EXPECT_TRUE (device.waitForIdle());
        std::vector<std::string> found;
        // Picks parameter messages by shape: 15 bytes, made of seven in front, seven of body and
        // the closing F7, with 0x64 as the fifth. The extra command above is left out by this.
        for (const auto& message : device.received())
            if (message.bytes.size() == 15 && message.bytes[4] == 0x64)
                found.push_back (toHex (message.bytes));
        return found;
    }

    uint32_t editingValue (size_t unit, size_t parameter) const
    {
        const auto patch = controller->getEditingPatch();
        // All bits set stands for no editing patch, which no value in these tests equals. The unit
        // and the parameter are not checked, so they must exist.
        return patch.has_value() ? patch->units[unit].params[parameter] : 0xFFFFFFFF;
    }

    VfxEffectList catalogue;
};

// Puts the fixed start and end around a body of seven bytes. It goes through the same toHex as the
// received messages, so both sides have the same format.
std::string expectedHex (const char* body)
{
    return toHex (hexBytes (std::string ("F0 52 00 6E 64 03 00 ") + body + " F7"));
}
} // namespace

TEST_F (PedalDeviceTest, AKnobTurnAndTheFootSwitchReachTheDeviceInExactBytes)
{
    EffectPedalComponent pedal (*controller, 2, 2, Half::Whole);
    pedal.setSize (240, 260);
    ASSERT_EQ (pedal.getRecord().filled, 1);
    ASSERT_EQ (pedal.getRecord().knobs.size(), 4u);
    // Parameter 1 of the drive is 20 of 100, so the knob was filled from the patch before anything
    // is turned.
    EXPECT_DOUBLE_EQ (pedal.getKnob (1).getValue(), 0.2);

    // Knob 1 to 77: "Patch Param Edit" [0, slot 2, parameter 1 + 2, 77].
    pedal.getKnob (1).setValue (0.77, juce::sendNotificationSync);
    // 02 is the slot, 03 the parameter plus 2, and 4D is 77, which is 0.77 of the maximum 100.
    EXPECT_EQ (parameterMessages(), (std::vector<std::string>{ expectedHex ("02 03 4D 00 00 00 00") }));
    // The value is in the controller's editing patch, not only in a copy of it.
    EXPECT_EQ (editingValue (2, 1), 77u);
    // Slot 1 holds the same effect and must keep its 20; storing under the wrong slot would show
    // here.
    EXPECT_EQ (editingValue (1, 1), 20u);

    // The foot switch of slot 2: the display window from slot 0 (parameter 1), then module 10,
    // parameter slot + 3, pressed and, after the device has it, released.
    device.clearReceived();
    // The pedal shows slot 2, so the parameter byte is 2 + 3 = 05, and the byte after it is 01
    // while pressed and 00 once released.
    pedal.footSwitchChanged (true);
    EXPECT_EQ (parameterMessages(), (std::vector<std::string>{ expectedHex ("0A 01 00 00 00 00 00"),
                                                               expectedHex ("0A 05 01 00 00 00 00") }));
    // Cleared so the release is compared alone; it repeats the display window message before its
    // own.
    device.clearReceived();
    pedal.footSwitchChanged (false);
    EXPECT_EQ (parameterMessages(), (std::vector<std::string>{ expectedHex ("0A 01 00 00 00 00 00"),
                                                               expectedHex ("0A 05 00 00 00 00 00") }));
}

TEST_F (PedalDeviceTest, AKnobValueIsStoredOnlyWhereTheEditingPatchHasIt)
{
    struct Case
    {
        const char* what;
        int editingIndex;
        uint8_t unit;
        uint8_t parameter;
        bool stored;
    };
    // The patch has units 0 to 2 with parameters 0 to 3, so unit 3 and parameter 4 are the first
    // ones outside. An index of -1 and one beyond the patches must both be turned down before any
    // patch is touched.
    const Case cases[] = {
        { "unit 0, parameter 3", 0, 0, 3, true },
        { "past the units", 0, 3, 0, false },
        { "past the unit's parameters", 0, 1, 4, false },
        { "no editing patch", -1, 0, 0, false },
        { "editing index past the patches", 5, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Sets the case's index and takes a copy of the patches in one step. The copy is new for
        // each case, so the 99 stored by the first one does no harm to the later comparisons.
        const auto before = controller->withModel (
            [&] (ControllerModel& m)
            {
                m.patchBank.editingIndex = c.editingIndex;
                return m.patchBank.patches;
            });
        EXPECT_EQ (controller->storeEffectParamValue (c.unit, c.parameter, 99), c.stored);
        const auto after = controller->withModel (
            [] (ControllerModel& m)
            {
                // Puts the index back to the real patch, so the next case starts from the same
                // state.
                m.patchBank.editingIndex = 0;
                return m.patchBank.patches;
            });
        if (c.stored)
        {
            EXPECT_EQ (after[0].units[c.unit].params[c.parameter], 99u);
        }
        else
        {
            // Compares all units and not just the one named, so a value written to a neighbouring
            // place would be found too.
            EXPECT_EQ (after[0].units, before[0].units);
        }
    }
}

TEST_F (PedalTest, ItsTextsHaveTheirJapanese)
{
    // Holds for the rest of the test, so the pedal rendered at the end is drawn in Japanese as
    // well.
    ScopedLanguage japanese ("ja");
    for (const char* text : { "TYPE", "MISSING EFFECT\nNOT FOUND", "PROCESS OVERFLOW CHANGE EFFECT" })
    {
        SCOPED_TRACE (text);
        // translate returns its argument when it has no entry, so an unchanged text means a
        // missing translation. The key must match to the letter, including the line break in the
        // second text.
        EXPECT_NE (juce::translate (text), juce::String (text));
    }
    auto pedal = pedalFor (effect (1u << 4));
    saveForPeople (renderComponent (*pedal), "pedal-missing-ja");
}
