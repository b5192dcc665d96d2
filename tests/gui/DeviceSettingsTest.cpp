// The device settings panel: its widgets and their look, the values it shows when opened, and what
// each change writes, against a fake of the settings and against the simulated device in bytes.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "SettingsDeviceFixture.h"
#include "SettingsTestSupport.h"
#include "app/MainWindow.h"
#include "app/dialogs/DeviceSettingsComponent.h"
#include "support/FakeGlobalSettings.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
using Writes = std::vector<std::pair<int, uint32_t>>;

// The text colour expected of the panel's labels, checked both as a label property and as pixels
// in the rendered image.
const juce::Colour panelText (212, 236, 243);

// Throws rather than returning null, so a renamed or missing list fails the test with its name
// instead of crashing on a null reference.
juce::ComboBox& list (juce::Component& panel, const char* name)
{
    auto* found = findChildNamed<juce::ComboBox> (panel, name);
    if (found == nullptr)
        throw std::runtime_error (std::string ("no list ") + name);
    return *found;
}

// Finds a child by its text and casts it to T. A missing child and one of another type both end as
// null here, so both give the same error.
template <typename T>
T& widget (juce::Component& panel, const char* text)
{
    auto* found = dynamic_cast<T*> (findChildShowing (panel, text));
    if (found == nullptr)
        throw std::runtime_error (std::string ("no widget ") + text);
    return *found;
}

/** Chooses the item as the list's pop-up does, and lets the notifications run. */
void choose (juce::ComboBox& box, const juce::String& text)
{
    // The notification is asynchronous, so the panel reacts only inside runPendingMessages. A text
    // that is not in the list selects nothing and raises no error here; the expectations after the
    // call have to catch it.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == text)
            box.setSelectedId (box.getItemId (i), juce::sendNotificationAsync);
    runPendingMessages();
}

// Gives each test a fresh fake of the settings, because GoogleTest builds a new fixture object per
// test, and installs the application's look and feel before a panel is made.
class FakePanelTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
    }

    void TearDown() override
    {
        // Modals are closed before the base class tears down, the reverse of the order in SetUp.
        closeAllModals();
        MessageThreadTest::TearDown();
    }

    FakeGlobalSettings fake;
};
} // namespace

// Checks the layout as a table of text and bounds (x, y, width, height). The child count must
// equal the number of rows, so a widget added to the panel without a row fails too. Texts that
// differ only in case are different children: "LOOPBACK" is the row's label and "Loopback" its
// button.
TEST_F (FakePanelTest, TheWidgetsSitAtTheirPlacesWithTheirTexts)
{
    DeviceSettingsComponent panel (fake);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 535, 475));

    const std::pair<const char*, juce::Rectangle<int>> widgets[] = {
        { "TUNER", { 44, 35, 200, 20 } },
        { "TYPE", { 78, 170, 120, 20 } },
        { "FLAT", { 78, 215, 120, 20 } },
        { "CALIBRATION", { 78, 125, 120, 20 } },
        { "OUTPUT SOUND", { 78, 80, 120, 20 } },
        { "Bypass", { 218, 78, 160, 22 } },
        { "Mute", { 338, 78, 160, 22 } },
        { "Calibration Dropdown", { 218, 125, 140, 24 } },
        { "Type Dropdown", { 218, 170, 140, 24 } },
        { "Flat Dropdown", { 218, 215, 140, 24 } },
        { "USB AUDIO", { 44, 255, 200, 20 } },
        { "MONITOR BALANCE", { 64, 300, 134, 18 } },
        { "DIRECT", { 218, 325, 70, 16 } },
        { "50", { 288, 325, 40, 16 } },
        { "DAW", { 328, 325, 70, 16 } },
        { "RECORDING GAIN", { 64, 355, 134, 18 } },
        { "-6 dB", { 218, 380, 70, 16 } },
        { "0 dB", { 288, 380, 40, 16 } },
        { "+6 dB", { 328, 380, 70, 16 } },
        { "LOOPBACK", { 64, 410, 134, 18 } },
        { "Monitor Balance", { 218, 298, 180, 24 } },
        { "Recording Gain", { 218, 353, 180, 24 } },
        { "Loopback", { 218, 410, 18, 18 } },
    };
    EXPECT_EQ (panel.getNumChildComponents(), (int) std::size (widgets));
    for (const auto& [text, bounds] : widgets)
    {
        SCOPED_TRACE (text);
        auto* child = findChildShowing (panel, text);
        // An ASSERT, since the lines below dereference child.
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getBounds(), bounds);
        EXPECT_TRUE (child->isVisible());
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (label->findColour (juce::Label::textColourId), panelText);
            EXPECT_FALSE (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick());
        }
    }

    EXPECT_EQ (itemTexts (list (panel, "Calibration Dropdown")),
               juce::StringArray ({ "435 Hz", "436 Hz", "437 Hz", "438 Hz", "439 Hz", "440 Hz", "441 Hz",
                                    "442 Hz", "443 Hz", "444 Hz", "445 Hz" }));
    // Item ids are the frequency itself, while the stored value counts up from 435: index 5 is
    // "440 Hz" with id 440, and is stored as 5.
    EXPECT_EQ (list (panel, "Calibration Dropdown").getItemId (5), 440);
    EXPECT_EQ (
        itemTexts (list (panel, "Type Dropdown")),
        juce::StringArray ({ "CHROMATIC", "GUITAR", "OPEN A", "OPEN D", "OPEN E", "OPEN G", "DADGAD" }));

    auto& balance = widget<juce::Slider> (panel, "Monitor Balance");
    auto& gain = widget<juce::Slider> (panel, "Recording Gain");
    EXPECT_EQ (balance.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (gain.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (balance.getRange(), juce::Range<double> (0.0, 100.0));
    // The gain slider works in stored steps, not decibels. Its scale is marked from -6 dB to +6
    // dB, so step 0 lies at the left end, 6 in the middle at 0 dB and 12 at the right end.
    EXPECT_EQ (gain.getRange(), juce::Range<double> (0.0, 12.0));
    EXPECT_EQ (balance.getInterval(), 1.0);
    EXPECT_EQ (balance.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Sharing a radio group makes JUCE turn one button off when the other goes on.
    EXPECT_EQ (widget<juce::Button> (panel, "Bypass").getRadioGroupId(), 1234);
    EXPECT_EQ (widget<juce::Button> (panel, "Mute").getRadioGroupId(), 1234);
}

// Opens a panel on each set of stored values, compares what every control shows, then closes it.
// Filling the controls must not be mistaken for a user's change, so the list of writes has to stay
// empty throughout.
TEST_F (FakePanelTest, OpeningShowsTheStoredValuesAndWritesNothing)
{
    struct Case
    {
        const char* name;
        uint32_t instrument;
        uint8_t output, calibration, type, flat, balance, gain, loopback;
        const char* calibrationText;
        const char* typeText;
        juce::StringArray flats;
        const char* flatText;
        bool muteOn;
    };
    // Some rows hold values outside the plain choices. Output 2 shows as Bypass, since only 1
    // turns Mute on; loopback 5 counts as on; instrument 7 gets the bass list just as 1 does; and
    // type 3 on a bass shows "BASS", though that list has only two items.
    const Case cases[] = {
        { "guitar, open A",
          0,
          1,
          5,
          2,
          3,
          40,
          7,
          1,
          "440 Hz",
          "OPEN A",
          { "b x0", "b x1", "b x2", "b x3" },
          "b x3",
          true },
        { "guitar, chromatic", 0, 0, 0, 0, 0, 0, 0, 0, "435 Hz", "CHROMATIC", { "----" }, "----", false },
        { "bass, type 3",
          1,
          2,
          10,
          3,
          1,
          100,
          12,
          5,
          "445 Hz",
          "BASS",
          { "b x0", "b x1", "b x2", "b x3" },
          "b x1",
          false },
        { "bass, chromatic", 7, 0, 1, 0, 0, 50, 6, 0, "436 Hz", "CHROMATIC", { "----" }, "----", false },
        // A flat step that the chromatic list does not hold selects nothing.
        { "chromatic with flat 2", 0, 0, 0, 0, 2, 0, 0, 0, "435 Hz", "CHROMATIC", { "----" }, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fake.instrument = c.instrument;
        fake.change (
            [&c] (GlobalParams& g)
            {
                g.tunerOutput = c.output;
                g.tunerCalibration = c.calibration;
                g.tunerType = c.type;
                g.tunerFlat = c.flat;
                g.monitorBalance = c.balance;
                g.recordingGain = c.gain;
                g.loopback = c.loopback;
            });
        // Cleared after the stored values are set up, so that whatever is found at the end was
        // written by the panel.
        fake.clearWritten();
        {
            // The inner scope destroys the panel before the final check, so closing is covered as
            // well as opening. Messages are run once while the panel lives, to deliver the
            // notifications its controls have posted, and once after it has gone.
            DeviceSettingsComponent panel (fake);
            EXPECT_EQ (widget<juce::Button> (panel, "Mute").getToggleState(), c.muteOn);
            EXPECT_EQ (widget<juce::Button> (panel, "Bypass").getToggleState(), !c.muteOn);
            EXPECT_EQ (list (panel, "Calibration Dropdown").getText(), c.calibrationText);
            EXPECT_EQ (list (panel, "Type Dropdown").getText(), c.typeText);
            EXPECT_EQ (itemTexts (list (panel, "Flat Dropdown")), c.flats);
            EXPECT_EQ (list (panel, "Flat Dropdown").getText(), c.flatText);
            EXPECT_EQ (widget<juce::Slider> (panel, "Monitor Balance").getValue(), c.balance);
            EXPECT_EQ (widget<juce::Slider> (panel, "Recording Gain").getValue(), c.gain);
            EXPECT_EQ (widget<juce::Button> (panel, "Loopback").getToggleState(), c.loopback != 0);
            if (c.instrument != 0)
            {
                EXPECT_EQ (itemTexts (list (panel, "Type Dropdown")),
                           juce::StringArray ({ "CHROMATIC", "BASS" }));
            }
            runPendingMessages();
        }
        runPendingMessages();
        EXPECT_EQ (fake.written(), Writes());
    }
}

// Written entries are pairs of parameter id and value. Choosing "445 Hz" gives { 12, 10 }, because
// 445 is ten steps above 435; the loopback button writes 1 or 0 under id 19.
TEST_F (FakePanelTest, EachChangeIsWrittenAtOnce)
{
    DeviceSettingsComponent panel (fake);

    choose (list (panel, "Calibration Dropdown"), "445 Hz");
    EXPECT_EQ (fake.written(), (Writes{ { 12, 10 } }));

    fake.clearWritten();
    auto& loopback = widget<juce::Button> (panel, "Loopback");
    // The click is posted, so the toggle state may be read only after the messages have run.
    loopback.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (loopback.getToggleState());
    loopback.triggerClick();
    runPendingMessages();
    EXPECT_EQ (fake.written(), (Writes{ { 19, 1 }, { 19, 0 } }));
    // Reopened, the panel shows what was written.
    fake.clearWritten();
    loopback.triggerClick();
    runPendingMessages();
    EXPECT_EQ (fake.written(), (Writes{ { 19, 1 } }));
    // A second panel on the same fake, opened while the first still exists. It can know the
    // loopback and calibration only from what was stored.
    DeviceSettingsComponent reopened (fake);
    EXPECT_TRUE (widget<juce::Button> (reopened, "Loopback").getToggleState());
    EXPECT_EQ (list (reopened, "Calibration Dropdown").getText(), "445 Hz");
}

// Checks painted pixels rather than properties. Colours are compared with a tolerance because text
// is antialiased, and the text checks ask only for more than ten near pixels, not for exact
// glyphs.
TEST_F (FakePanelTest, ThePanelShowsItsValuesAsAPersonSeesThem)
{
    fake.change (
        [] (GlobalParams& g)
        {
            g.tunerOutput = 1;
            g.tunerCalibration = 5;
            g.tunerType = 1;
            g.monitorBalance = 50;
            g.recordingGain = 6;
            g.loopback = 1;
        });
    DeviceSettingsComponent panel (fake);
    // Magenta is not a colour the panel is expected to paint, so any spot it left unpainted would
    // stand out against the expected background.
    auto image = renderComponent (panel, juce::Colours::magenta);
    saveForPeople (image, "device-settings");

    // The panel paints its own background.
    EXPECT_TRUE (coloursNear (image.getPixelAt (5, 5), shellBackground));
    EXPECT_TRUE (coloursNear (image.getPixelAt (500, 460), shellBackground));
    // Section headers and row labels are drawn in the light text colour.
    EXPECT_GT (countPixelsNear (image, { 44, 35, 200, 20 }, panelText, 40), 10);
    EXPECT_GT (countPixelsNear (image, { 64, 300, 134, 18 }, panelText, 40), 10);
    // The loopback box is on: its inner square is filled.
    EXPECT_TRUE (coloursNear (image.getPixelAt (227, 419), juce::Colour (212, 236, 244), 30));

    fake.change ([] (GlobalParams& g) { g.loopback = 0; });
    DeviceSettingsComponent unticked (fake);
    auto off = renderComponent (unticked, juce::Colours::magenta);
    saveForPeople (off, "device-settings-chromatic-off");
    // Unticked, the centre shows the background, yet the box must still have some ink: its outline
    // stays when the fill goes.
    EXPECT_TRUE (coloursNear (off.getPixelAt (227, 419), shellBackground));
    EXPECT_FALSE (inkBounds (off, { 218, 410, 18, 18 }, shellBackground).isEmpty());
}

//==============================================================================
// Against the simulated device, in bytes.

namespace
{
// Runs the panel on the real controller connected to the simulated device, so a choice is followed
// all the way to the bytes that arrive.
class DevicePanelTest : public SettingsDeviceTest
{
protected:
    /** The settings messages the device received, once what was queued before has gone out. */
    std::vector<Bytes> settingsReceived()
    {
        run (0x6);
        EXPECT_TRUE (device.waitForIdle());
        std::vector<Bytes> found;
        // Keeps only 15-byte messages with 64 03 in the fifth and sixth places, so other traffic
        // cannot disturb the comparisons. Order of arrival is kept, and the tests rely on it.
        for (const auto& message : device.received())
            if (message.bytes.size() == 15 && message.bytes[4] == 0x64 && message.bytes[5] == 0x03)
                found.push_back (message.bytes);
        return found;
    }

    /** The setting message of the device's first generation for id and a value below 128. */
    static Bytes setting (int id, int value)
    {
        // Id and value are padded to two hex digits each, since every byte is written as a pair:
        // setting (13, 2) puts "0d 02" after the fixed eight bytes, then four zeros and F7, 15
        // bytes in all. Data bytes inside a system exclusive message have only seven bits, hence
        // the limit of 127.
        return hexBytes (
            "F0 52 00 6E 64 03 00 0A " + juce::String::toHexString (id).paddedLeft ('0', 2).toStdString() +
            " " + juce::String::toHexString (value).paddedLeft ('0', 2).toStdString() + " 00 00 00 00 F7");
    }
};
} // namespace

TEST_F (DevicePanelTest, OpeningAndClosingSendsNothing)
{
    connectDevice();
    controller->SetGlobalParam (13, 2);
    controller->SetGlobalParam (14, 1);
    // Waits until both setup messages, tuner type 2 and flat 1, have reached the device. Only then
    // does clearing leave an empty record, so that a later message must come from the panel.
    ASSERT_EQ (settingsReceived().size(), 2u);
    device.clearReceived();
    {
        DeviceSettingsComponent panel (*controller);
        EXPECT_EQ (list (panel, "Type Dropdown").getText(), "OPEN A");
        EXPECT_EQ (list (panel, "Flat Dropdown").getText(), "b x1");
        runPendingMessages();
    }
    runPendingMessages();
    EXPECT_EQ (settingsReceived(), std::vector<Bytes>());
}

// The flat list has two kinds: "----" alone for CHROMATIC, and four steps for the other types. A
// change of type within a kind sends one message; a change between kinds refills the list, selects
// its first item and sends flat 0 after the type.
TEST_F (DevicePanelTest, ChoosingATypeWritesItAndRefillsTheFlatListOnlyWhenItsKindChanges)
{
    connectDevice();
    DeviceSettingsComponent panel (*controller);
    auto& type = list (panel, "Type Dropdown");
    auto& flat = list (panel, "Flat Dropdown");
    ASSERT_EQ (type.getText(), "CHROMATIC");

    // GUITAR after CHROMATIC: the type, then the refilled list's flat 0.
    choose (type, "GUITAR");
    // Spelled out in full, so this expectation does not depend on setting().
    EXPECT_EQ (settingsReceived(),
               (std::vector<Bytes>{ hexBytes ("F0 52 00 6E 64 03 00 0A 0D 01 00 00 00 00 F7"),
                                    hexBytes ("F0 52 00 6E 64 03 00 0A 0E 00 00 00 00 00 F7") }));
    EXPECT_EQ (itemTexts (flat), juce::StringArray ({ "b x0", "b x1", "b x2", "b x3" }));
    EXPECT_EQ (flat.getText(), "b x0");

    // A flat step, then OPEN A: the type only; the flat list and its choice stay.
    choose (flat, "b x2");
    // Drops the message for "b x2", leaving only what the next choice sends.
    device.clearReceived();
    choose (type, "OPEN A");
    EXPECT_EQ (settingsReceived(), (std::vector<Bytes>{ setting (13, 2) }));
    EXPECT_EQ (itemTexts (flat), juce::StringArray ({ "b x0", "b x1", "b x2", "b x3" }));
    EXPECT_EQ (flat.getText(), "b x2");

    // Back to CHROMATIC: "----" alone, and flat 0 written.
    device.clearReceived();
    choose (type, "CHROMATIC");
    EXPECT_EQ (settingsReceived(), (std::vector<Bytes>{ setting (13, 0), setting (14, 0) }));
    EXPECT_EQ (itemTexts (flat), juce::StringArray ({ "----" }));
    // The controller's own copy must agree with what was sent: the earlier flat 2 has been reset
    // as well.
    EXPECT_EQ (controller->getGlobalParams().tunerType, 0);
    EXPECT_EQ (controller->getGlobalParams().tunerFlat, 0);
}

TEST_F (DevicePanelTest, ABassDeviceListsChromaticAndBass)
{
    connectDevice (1);
    controller->SetGlobalParam (13, 3);
    // Called for its waiting, not its result: the setup message must have arrived before the
    // record is cleared.
    settingsReceived();
    device.clearReceived();

    DeviceSettingsComponent panel (*controller);
    auto& type = list (panel, "Type Dropdown");
    EXPECT_EQ (itemTexts (type), juce::StringArray ({ "CHROMATIC", "BASS" }));
    EXPECT_EQ (type.getText(), "BASS");

    choose (type, "CHROMATIC");
    EXPECT_EQ (settingsReceived(), (std::vector<Bytes>{ setting (13, 0), setting (14, 0) }));
    device.clearReceived();
    // Choosing BASS writes 1, its place in the two-item list, although the stored 3 also showed as
    // BASS when the panel opened.
    choose (type, "BASS");
    EXPECT_EQ (settingsReceived(), (std::vector<Bytes>{ setting (13, 1), setting (14, 0) }));
}

// A click in a radio group changes two buttons, but only the one now on may write. Two messages
// after a click would mean that the partner going off had been sent too.
TEST_F (DevicePanelTest, TheOutputButtonThatIsOnWritesItsValueAndItsPartnerNothing)
{
    connectDevice();
    DeviceSettingsComponent panel (*controller);
    auto& bypass = widget<juce::Button> (panel, "Bypass");
    auto& mute = widget<juce::Button> (panel, "Mute");
    ASSERT_TRUE (bypass.getToggleState());

    struct Step
    {
        juce::Button* click;
        bool muteAfter;
        int value;
    };
    // The steps run in order on one panel, each starting from the state the last one left. The
    // first click on Bypass and the second on Mute hit a button that is already on: it stays on
    // and its value is sent again.
    const Step steps[] = {
        { &bypass, false, 0 }, { &mute, true, 1 }, { &mute, true, 1 }, { &bypass, false, 0 }
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.click->getName());
        device.clearReceived();
        step.click->triggerClick();
        runPendingMessages();
        EXPECT_EQ (mute.getToggleState(), step.muteAfter);
        EXPECT_EQ (settingsReceived(), (std::vector<Bytes>{ setting (16, step.value) }));
        EXPECT_NE (bypass.getToggleState(), mute.getToggleState());
    }
}

// Compares the messages with the values the slider itself reported, instead of working them out
// from mouse positions. Several positions can fall on one value, above all with the gain's 13
// steps, and JUCE reports only changes.
TEST_F (DevicePanelTest, ASliderDragWritesEveryValueAndTheLastOnceMoreAtTheRelease)
{
    connectDevice();
    DeviceSettingsComponent panel (*controller);

    struct Case
    {
        const char* slider;
        int id;
        double maximum;
    };
    for (const auto& c : { Case{ "Monitor Balance", 17, 100.0 }, Case{ "Recording Gain", 18, 12.0 } })
    {
        SCOPED_TRACE (c.slider);
        auto& slider = widget<juce::Slider> (panel, c.slider);

        // What the slider takes on the way, heard beside the panel.
        struct Values : juce::Slider::Listener
        {
            void sliderValueChanged (juce::Slider* s) override { taken.push_back ((int) s->getValue()); }
            std::vector<int> taken;
        } values;
        slider.addListener (&values);

        // Moves in steps of three pixels from the left edge across the width, then ten pixels past
        // the right edge, where the value is held at the maximum.
        std::vector<float> xs;
        for (float x = 0.0f; x <= (float) slider.getWidth(); x += 3.0f)
            xs.push_back (x);
        xs.push_back ((float) slider.getWidth() + 10.0f);
        device.clearReceived();
        dragSlider (slider, xs);
        // The listener lives only for this pass of the loop while the slider lives on, so it must
        // be removed before it goes out of scope.
        slider.removeListener (&values);

        // Guards against a drag that moved nothing, and makes sure there is an element for back().
        ASSERT_GT (values.taken.size(), 5u);
        EXPECT_EQ (values.taken.back(), (int) c.maximum);
        std::vector<Bytes> expected;
        for (int value : values.taken)
            expected.push_back (setting (c.id, value));
        // The release repeats the final value: a gain drag ends with setting (18, 12) twice, once
        // for the last change and once for letting go.
        expected.push_back (setting (c.id, (int) c.maximum));
        EXPECT_EQ (settingsReceived(), expected);
    }
}

namespace
{
/** Every text the panel shows: its labels, its buttons and its tuner types. */
juce::StringArray shownTexts (DeviceSettingsComponent& panel)
{
    juce::StringArray texts;
    for (auto* child : panel.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());
        if (auto* button = dynamic_cast<juce::ToggleButton*> (child))
            texts.add (button->getButtonText());
    }
    texts.addArray (itemTexts (list (panel, "Type Dropdown")));
    return texts;
}
} // namespace

// Gathers the English texts of a guitar and a bass panel, then opens both again in Japanese. A
// text passes if it is in the fixed list or matches none of the English texts.
TEST_F (FakePanelTest, InJapaneseEveryTextButTheScaleFiguresIsTranslated)
{
    // What stays as it is in every language: figures, units and names of tunings.
    const juce::StringArray untranslated{ "50", "DAW", "-6 dB", "0 dB", "+6 dB", "DADGAD" };
    juce::StringArray english;
    // Both instruments are needed because "BASS" appears only in the second type list. This has to
    // run before the language is switched.
    for (auto instrument : { 0u, 1u })
    {
        fake.instrument = instrument;
        DeviceSettingsComponent panel (fake);
        english.addArray (shownTexts (panel));
    }

    // Stays in force to the end of the test, so the panels below are built under it.
    ScopedLanguage japanese ("ja");
    for (auto instrument : { 0u, 1u })
    {
        fake.instrument = instrument;
        DeviceSettingsComponent panel (fake);
        for (const auto& text : shownTexts (panel))
        {
            SCOPED_TRACE (text);
            EXPECT_TRUE (untranslated.contains (text) || !english.contains (text));
        }
        EXPECT_EQ (itemTexts (list (panel, "Flat Dropdown")), juce::StringArray ({ "----" }));
        EXPECT_EQ (list (panel, "Calibration Dropdown").getItemText (0), "435 Hz");
        if (instrument == 0)
            saveForPeople (renderComponent (panel), "device-settings-ja");
    }
}
