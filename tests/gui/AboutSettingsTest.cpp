// The About box's three lines, and the Preferences window: what it shows of the user settings, what
// each click writes, the translation table it switches and the restart message it shows.

#include "GuiTestHelpers.h"
#include "SettingsTestSupport.h"
#include "app/AppUtils.h"
#include "app/MainWindow.h"
#include "app/dialogs/AboutComponent.h"
#include "app/dialogs/SettingsComponent.h"
#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"
#include "support/FakeDeviceController.h"
#include "support/FakeGlobalSettings.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// Each test feeds the box from two fakes: the status fake supplies the device id and firmware
// version, the names fake the model name. The look and feel goes in after the base set-up, so that
// the picture test renders the box in the application's own style.
class AboutTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
    }

    FakeDeviceController status;
    FakeGlobalSettings names;
};
} // namespace

TEST_F (AboutTest, TheLinesShowTheApplicationTheModelAndTheFirmwareOfThatMoment)
{
    struct Case
    {
        const char* name;
        uint32_t deviceId;
        const char* firmware;
        const char* modelName;
        const char* modelLine;
        const char* firmwareLine;
    };
    // The second row is the telling one: the names fake holds RKV-5, yet for id 0x6E001000 the
    // line must read RKV-9, so the box may not simply echo the name it is handed. In the third row
    // another id lets its name through unchanged. With an empty firmware string the line ends
    // after its colon and space.
    const Case cases[] = {
        { "no device", 0, "", "---", "Device Model: ---", "Firmware Version: " },
        { "emulating unit", 0x6E001000, "1.20", "RKV-5", "Device Model: RKV-9", "Firmware Version: 1.20" },
        { "another model", 0x6E000900, "2.01", "RKV-7", "Device Model: RKV-7", "Firmware Version: 2.01" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        status.deviceId = c.deviceId;
        status.setFirmwareVersion (c.firmware);
        names.setModelName (c.modelName);

        // The fakes have to be filled before this line; a box made earlier would still carry the
        // texts of the previous case.
        AboutComponent about (status, names);
        EXPECT_EQ (about.getApplicationVersionLabel().getText(), "Application Version: 1.0");
        EXPECT_EQ (about.getDeviceModelLabel().getText(), c.modelLine);
        EXPECT_EQ (about.getFirmwareVersionLabel().getText(), c.firmwareLine);

        // A snapshot: later changes are not shown.
        names.setModelName ("changed");
        EXPECT_EQ (about.getDeviceModelLabel().getText(), c.modelLine);
    }
}

TEST_F (AboutTest, ThePictureFillsTheBoxAndTheLinesSitAboveItsFoot)
{
    status.deviceId = 0x6E001000;
    status.setFirmwareVersion ("1.20");
    AboutComponent about (status, names);
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 700, 400));
    // The three lines are 16 high and start 20 apart, which leaves 4 pixels between them. The last
    // one ends at 316 in a box 400 high.
    EXPECT_EQ (about.getApplicationVersionLabel().getBounds(), juce::Rectangle<int> (152, 260, 200, 16));
    EXPECT_EQ (about.getDeviceModelLabel().getBounds(), juce::Rectangle<int> (152, 280, 200, 16));
    EXPECT_EQ (about.getFirmwareVersionLabel().getBounds(), juce::Rectangle<int> (152, 300, 200, 16));
    for (const auto* label : { &about.getApplicationVersionLabel(), &about.getDeviceModelLabel() })
    {
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white);
        EXPECT_EQ (label->getFont().getHeight(), 14.0f);
    }

    // Magenta lies behind the box so that any spot the picture leaves uncovered can be counted.
    const auto image = renderComponent (about, juce::Colours::magenta);
    saveForPeople (image, "about");
    // Drawn at half size, the picture reaches the far corner and leaves nothing of the background.
    EXPECT_EQ (countPixelsNear (image, image.getBounds(), juce::Colours::magenta, 4), 0);
    // Smoothed glyph edges are not pure white, hence the wide tolerance of 60. More than 10 such
    // pixels inside the model line's rectangle show that its text was drawn on top of the picture.
    EXPECT_GT (countPixelsNear (image, { 152, 280, 200, 16 }, juce::Colours::white, 60), 10);
}

//==============================================================================

namespace
{
// The windows under test read and write the settings object shared by the whole process. The
// fixture therefore removes the three keys before and after each test, so that a test starts with
// nothing stored and sees the defaults until it writes a key.
class PreferencesTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        forgetSettings();
    }

    // Message boxes are closed first, before the state they were opened under changes. The
    // language is set after the keys are removed, so that the removal cannot undo it. JUCE owns
    // the current mappings, so passing nullptr also deletes the table a test has installed.
    void TearDown() override
    {
        closeAllModals();
        forgetSettings();
        setLanguageSetting ("en");
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        MessageThreadTest::TearDown();
    }

    static void forgetSettings()
    {
        settings().removeValue (notifyNewAppKey);
        settings().removeValue (notifyNewFirmwareKey);
        settings().removeValue (languageKey);
    }

    static juce::PropertiesFile& settings() { return *getAppProperties()->getUserSettings(); }

    // Looks the button up by its component name, which stays English when the button text is
    // translated. A missing button throws, which GoogleTest reports as a failure of that one test,
    // where dereferencing null would bring down the whole run.
    static juce::Button& button (SettingsComponent& window, const char* name)
    {
        auto* found = findChildNamed<juce::Button> (window, name);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no button ") + name);
        return *found;
    }

    // triggerClick() posts a message and returns, so the queue has to be run before the effects of
    // the click can be checked.
    static void click (juce::Button& b)
    {
        b.triggerClick();
        runPendingMessages();
    }

    /** The one message box open now, as title and message; closed afterwards. */
    static std::pair<juce::String, juce::String> takeMessage()
    {
        pumpUntil ([] { return !openAlertWindows().empty(); });
        const auto alerts = openAlertWindows();
        EXPECT_EQ (alerts.size(), 1u);
        // EXPECT_EQ does not leave the function, so an empty list must be caught here, before
        // front() is called on it.
        if (alerts.empty())
            return {};
        // Both texts are copied before the box is closed. JUCE describes an alert as its title, a
        // full stop, a space and the message, so the prefix is cut off: "Language. Changing
        // language..." gives "Changing language...". A description without that prefix would give
        // an empty message.
        const auto title = alerts.front()->getName();
        const auto message =
            alerts.front()->getDescription().fromFirstOccurrenceOf (title + ". ", false, false);
        closeAllModals();
        return { title, message };
    }
};
} // namespace

TEST_F (PreferencesTest, TheWindowShowsTheSettingsAsTheyAre)
{
    struct Case
    {
        const char* name;
        const char* language; // null: no key
        const char* notifyApp;
        const char* notifyFirmware;
        bool japaneseOn, appTicked, firmwareTicked;
    };
    // A missing notify key counts as ticked, and a language other than Japanese shows as English.
    // The last row combines these: fr turns the English button on, the absent app key ticks its
    // box, and the stored 0 unticks the firmware box.
    const Case cases[] = {
        { "nothing set", nullptr, nullptr, nullptr, false, true, true },
        { "Japanese", "ja", "0", "1", true, false, true },
        { "English", "en", "1", "0", false, true, false },
        { "another language", "fr", nullptr, "0", false, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        forgetSettings();
        if (c.language != nullptr)
            settings().setValue (languageKey, c.language);
        if (c.notifyApp != nullptr)
            settings().setValue (notifyNewAppKey, c.notifyApp);
        if (c.notifyFirmware != nullptr)
            settings().setValue (notifyNewFirmwareKey, c.notifyFirmware);

        SettingsComponent window;
        EXPECT_EQ (button (window, "Japanese").getToggleState(), c.japaneseOn);
        EXPECT_EQ (button (window, "English").getToggleState(), !c.japaneseOn);
        EXPECT_EQ (button (window, "Notify New App").getToggleState(), c.appTicked);
        EXPECT_EQ (button (window, "Notify New Firmware").getToggleState(), c.firmwareTicked);
        // An alert would arrive through the message queue, so the queue is run first; otherwise
        // the check could pass with a box still on its way. Merely opening the window must not ask
        // for a restart.
        runPendingMessages();
        EXPECT_TRUE (openAlertWindows().empty());
    }
}

TEST_F (PreferencesTest, UntickingABoxWritesFalseAtOnceAndReopeningShowsIt)
{
    for (const auto& [name, key] :
         { std::pair<const char*, juce::String>{ "Notify New Firmware", notifyNewFirmwareKey },
           std::pair<const char*, juce::String>{ "Notify New App", notifyNewAppKey } })
    {
        SCOPED_TRACE (name);
        {
            SettingsComponent window;
            // No key is stored yet, so the box starts ticked and this click unticks it.
            click (button (window, name));
            ASSERT_TRUE (settings().containsKey (key));
            // The default passed is the opposite of the expected value, here and after the second
            // click, so a key that was never written cannot pass for a stored one.
            EXPECT_FALSE (settings().getBoolValue (key, true));
        }
        {
            SettingsComponent reopened;
            // The first window is already destroyed, so this state can have come only from the
            // stored setting.
            EXPECT_FALSE (button (reopened, name).getToggleState());
            click (button (reopened, name));
            EXPECT_TRUE (settings().getBoolValue (key, false));
        }
        // Unlike a change of language, the tick boxes ask for no restart.
        EXPECT_TRUE (openAlertWindows().empty());
    }
}

TEST_F (PreferencesTest, ChoosingALanguageSwitchesTheTableAndAsksForARestartInThatLanguage)
{
    SettingsComponent window;

    click (button (window, "Japanese"));
    EXPECT_EQ (settings().getValue (languageKey), "ja");
    ASSERT_NE (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (juce::translate ("LANGUAGE"), juce::String::fromUTF8 ("言語"));
    // Title and message are expected in Japanese, so the table has to be switched before the
    // message is put together.
    EXPECT_EQ (takeMessage(),
               std::make_pair (juce::String::fromUTF8 ("言語"),
                               juce::String::fromUTF8 (
                                   "言語の変更を反映するには、アプリケーションを再起動してください")));
    // No click went to this button; the shared radio group turned it off.
    EXPECT_FALSE (button (window, "English").getToggleState());

    // The button already on writes, switches and asks again.
    settings().setValue (languageKey, "other");
    // The results of the first click are wiped: the key holds another value and no table is
    // installed. The Japanese button is still on, so a handler that reacted only to a change of
    // state would leave both as they are.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    click (button (window, "Japanese"));
    EXPECT_EQ (settings().getValue (languageKey), "ja");
    EXPECT_NE (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (takeMessage().first, juce::String::fromUTF8 ("言語"));

    click (button (window, "English"));
    EXPECT_EQ (settings().getValue (languageKey), "en");
    // English needs no table, because the texts in the code are themselves the English ones.
    // Removing the mappings before the message is built is what makes it come out in English.
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (
        takeMessage(),
        std::make_pair (juce::String ("Language"),
                        juce::String ("Changing language requires application restart to take affect")));
    EXPECT_FALSE (button (window, "Japanese").getToggleState());
}

TEST_F (PreferencesTest, WithoutATranslationFileJapaneseIsStoredAndTheMessageStaysEnglish)
{
    // The folder is missing as well as the file.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("no-such-folder/strings.trans");
    // Covers two ways of having no table: a path that leads nowhere, and an empty File, which
    // names no file at all.
    for (const auto& file : { missing, juce::File() })
    {
        SCOPED_TRACE (file.getFullPathName());
        SettingsComponent window (file);
        click (button (window, "Japanese"));
        EXPECT_EQ (settings().getValue (languageKey), "ja");
        // No empty table may be installed in place of the missing one.
        EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
        EXPECT_EQ (takeMessage().first, "Language");
        // Removed so that the second pass has to store ja itself and cannot find it left over from
        // the first.
        settings().removeValue (languageKey);
    }
}

TEST_F (PreferencesTest, TheWidgetsSitAtTheirPlaces)
{
    EXPECT_EQ (SettingsComponent::defaultTranslationFile(), juce::File (AppUtils::GetLocalizationFile()));

    SettingsComponent window;
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 535, 350));
    // Each tick box is 18 wide from x 68 and so ends at 86; its text starts 2 pixels further on,
    // at 88, and one pixel higher.
    const std::pair<const char*, juce::Rectangle<int>> widgets[] = {
        { "Notify New App", { 68, 71, 18, 18 } },
        { "Notify New Firmware", { 68, 115, 18, 18 } },
        { "Notify me when a new version of Tone Wright is available", { 88, 70, 320, 20 } },
        { "Notify me when a new version of firmware is available", { 88, 114, 320, 20 } },
        { "LANGUAGE", { 54, 170, 320, 20 } },
        { "OPTIONS", { 54, 35, 200, 20 } },
        { "English", { 68, 215, 160, 22 } },
        { "Japanese", { 198, 215, 160, 22 } },
    };
    // The count makes the table complete: a widget added to the window without a row here fails
    // the test.
    EXPECT_EQ (window.getNumChildComponents(), (int) std::size (widgets));
    for (const auto& [text, bounds] : widgets)
    {
        SCOPED_TRACE (text);
        auto* child = findChildShowing (window, text);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getBounds(), bounds);
    }
    // JUCE turns the other button off only among siblings that share a non-zero group id, so both
    // must carry the same one.
    EXPECT_EQ (button (window, "English").getRadioGroupId(), 1234);
    EXPECT_EQ (button (window, "Japanese").getRadioGroupId(), 1234);
}

TEST_F (PreferencesTest, BothSettingsWindowsAsAPersonSeesThem)
{
    // The other box keeps its ticked default, so one picture holds both states.
    settings().setValue (notifyNewFirmwareKey, false);
    SettingsComponent window;
    const auto image = renderComponent (window, juce::Colours::magenta);
    saveForPeople (image, "preferences");
    EXPECT_TRUE (coloursNear (image.getPixelAt (3, 3), shellBackground));
    // The ticked box shows its filled square, the unticked one only its outline.
    EXPECT_TRUE (coloursNear (image.getPixelAt (77, 80), juce::Colour (212, 236, 244), 30));
    // Both probes are box centres: 68 + 9 gives x 77, 71 + 9 gives y 80 and 115 + 9 gives y 124.
    // Bare background at this centre, with ink elsewhere in the same rectangle, means an outline
    // without its filling.
    EXPECT_TRUE (coloursNear (image.getPixelAt (77, 124), shellBackground));
    EXPECT_FALSE (inkBounds (image, { 68, 115, 18, 18 }, shellBackground).isEmpty());

    // In Japanese, as the window opens after a restart.
    settings().setValue (languageKey, "ja");
    // The table goes in before the window is made, so that the window is built with translated
    // texts. setCurrentMappings() takes ownership of the new object, and TearDown removes it. The
    // false keeps the keys case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (SettingsComponent::defaultTranslationFile(), false));
    SettingsComponent japanese;
    saveForPeople (renderComponent (japanese), "preferences-ja");
    EXPECT_TRUE (button (japanese, "Japanese").getToggleState());
    // Found by its English name, the button shows its translated text, while the English button
    // keeps its own.
    EXPECT_EQ (button (japanese, "Japanese").getButtonText(), juce::String::fromUTF8 ("日本語"));
    EXPECT_EQ (button (japanese, "English").getButtonText(), "English");
}
