// Start-up of the application without its application object: the settings file, the language
// resolved and written back, the translation table, the paths of AppUtils, the quit sequence.

#include "app/AppStartup.h"
#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/AppUtils.h"
#include "app/DefaultTypefaces.h"
#include "app/TonewrightApplication.h"
#include "app/dialogs/TWDialogComponent.h"
#include "app/widgets/AppFont.h"
#include "constants/SettingsKeys.h"
#include "constants/Timing.h"
#include "platform/HostSettings.h"
#include "platform/PlatformFolders.h"
#include "support/DebugLogCapture.h"
#include "support/MessageLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// This is also the base name of the settings file, so it must agree with the path in
// settingsFile().
const juce::String appName = "VORN Tonewright";

// The path is spelled out by hand, not taken from the settings options, so that it can serve as a
// check on the path those options produce. It lies under the test home.
juce::File settingsFile()
{
    return TestEnvironment::home().getChildFile (".config").getChildFile ("VORN Tonewright.settings");
}

// The settings file as JUCE writes it for one value, laid out by hand.
juce::String settingsXml (const juce::String& language)
{
    // Serves both as the file a test starts from and as the exact text expected back, so the CRLF
    // line ends, the blank line and the two-space indent all count.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "\r\n"
           "<PROPERTIES>\r\n"
           "  <VALUE name=\"language\" val=\"" +
           language +
           "\"/>\r\n"
           "</PROPERTIES>\r\n";
}

// The resources folder is asked for on each call, so the result follows the latest
// setBundleResources().
juce::File shippedTranslation()
{
    return PlatformFolders::bundleResources().getChildFile ("Localization").getChildFile ("strings.trans");
}

// Each test starts with no settings file and no translation table. The file, the table and the
// resources folder would all outlast a test, so TearDown resets them; an empty File puts the
// resources folder back to its default.
class StartupTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        settingsFile().deleteFile();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    void TearDown() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        PlatformFolders::setBundleResources ({});
        settingsFile().deleteFile();
        MessageThreadTest::TearDown();
    }
};

struct StartCase
{
    const char* name;
    const char* storedLanguage; // null: no settings file
    bool translationShipped;
    const char* language;
    const char* noDeviceText;
};

// The stored language and the visible text are separate matters. Japanese without its table is
// still returned and written back as ja, although the text stays English. In the same way fr is
// kept, not replaced by en, while its text is English.
const StartCase startCases[] = {
    { "first start", nullptr, true, "en", "No Device Found" },
    { "Japanese with its table", "ja", true, "ja", "デバイスが見つかりません" },
    { "Japanese without a table", "ja", false, "ja", "No Device Found" },
    { "another language kept", "fr", true, "fr", "No Device Found" },
};
} // namespace

TEST_F (StartupTest, ResolvesWritesBackAndTranslatesTheLanguage)
{
    // The folder exists but holds nothing, so the search for the table fails at the file and not
    // at the folder.
    const auto emptyResources = TestEnvironment::home().getChildFile ("no-resources");
    emptyResources.createDirectory();

    for (const auto& c : startCases)
    {
        SCOPED_TRACE (c.name);
        // The case before has written its language to disk and may have installed a table; either
        // would leak into this one.
        settingsFile().deleteFile();
        juce::LocalisedStrings::setCurrentMappings (nullptr);

        if (c.storedLanguage != nullptr)
        {
            ASSERT_TRUE (settingsFile().replaceWithText (settingsXml (c.storedLanguage)));
        }

        // Has to come before setUp(), which looks for the table. An empty File selects the default
        // folder, where the shipped table lies.
        PlatformFolders::setBundleResources (c.translationShipped ? juce::File() : emptyResources);

        {
            juce::ApplicationProperties properties;
            EXPECT_EQ (AppStartup::setUp (properties, appName), c.language);
            EXPECT_EQ (juce::translate ("No Device Found"), juce::String::fromUTF8 (c.noDeviceText));
            EXPECT_EQ (properties.getUserSettings()->getFile(), settingsFile());
            // Destroying the settings object writes what is unsaved, as at shut-down.
        }

        // Read after the block has ended, because its end is what saves the settings. A first
        // start creates the file with en in it; a stored language must give back the very text
        // that was put there.
        EXPECT_EQ (settingsFile().loadFileAsString(), settingsXml (c.language));
    }
}

TEST_F (StartupTest, ServerRootsComeFromTheSettingsWhenPresent)
{
    ASSERT_TRUE (settingsFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
        "  <VALUE name=\"language\" val=\"en\"/>\r\n"
        "  <VALUE name=\"serverArchiveRoot\" val=\"http://127.0.0.1:8080\"/>\r\n"
        "</PROPERTIES>\r\n"));
    {
        juce::ApplicationProperties properties;
        AppStartup::setUp (properties, appName);
    }
    // The stored root has no slash at its end and is read back with one. The value is still there
    // after the properties object has gone, because HostSettings holds it for the whole process.
    EXPECT_EQ (HostSettings::getArchiveRoot(), "http://127.0.0.1:8080/");
    EXPECT_EQ (HostSettings::getWebRoot(), HostSettings::defaultWebRoot) << "absent: the built-in one stays";

    // Nothing of it is written back: the file still holds only what it held.
    EXPECT_FALSE (settingsFile().loadFileAsString().contains ("serverWebRoot"));
    // Cleared because the root would otherwise carry over into later tests.
    HostSettings::setArchiveRoot ("");
}

TEST_F (StartupTest, MediaServiceHostsComeFromTheSettingsWhenPresent)
{
    ASSERT_TRUE (
        settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
                                        "  <VALUE name=\"language\" val=\"en\"/>\r\n"
                                        "  <VALUE name=\"serverAudioHost\" val=\" w.audio.example \"/>\r\n"
                                        "</PROPERTIES>\r\n"));
    {
        juce::ApplicationProperties properties;
        AppStartup::setUp (properties, appName);
    }
    // The stored host has a blank at each end, and the value read back has neither.
    EXPECT_EQ (HostSettings::getAudioServiceHost(), "w.audio.example");
    EXPECT_EQ (HostSettings::getVideoServiceHost(), "") << "absent: no player passes";
    // Held for the whole process like the roots, so it is cleared for later tests.
    HostSettings::setAudioServiceHost ("");
}

// These options decide where and in what form the settings are looked for. With another name,
// suffix, folder or format, the application would no longer find the file an earlier run has
// saved.
TEST_F (StartupTest, SettingsFileOptionsAreTheApplicationsOwn)
{
    const auto options = AppStartup::settingsOptions (appName);
    EXPECT_EQ (options.applicationName, appName);
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    // This is the delay while Timing is left alone; the save delay test shortens it.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);
    EXPECT_EQ (options.getDefaultFile(), settingsFile());
}

TEST_F (StartupTest, FirstStartSavesTheLanguageAfterTheSaveDelay)
{
    // The delay is shortened before setUp() creates the settings object, so that the object takes
    // it over.
    Timing::get().settingsSaveDelayMs = 20;
    juce::ApplicationProperties properties;
    AppStartup::setUp (properties, appName);

    // The properties object is still alive while messages are pumped, so the file can come only
    // from the delayed save and not from the destructor.
    EXPECT_TRUE (pumpUntil ([] { return settingsFile().existsAsFile(); }));
    EXPECT_EQ (settingsFile().loadFileAsString(), settingsXml ("en"));
}

TEST_F (StartupTest, MissingLanguageComesFromTheSystemWithItsWarning)
{
    // The capture has to exist before the call, or the warning would be written unseen.
    DebugLogCapture log;
    // SetUp has deleted the file, so this object starts without a language and the fallback has to
    // run. The language found must also be stored under its key, not just returned.
    juce::PropertiesFile settings (AppStartup::settingsOptions (appName));

    EXPECT_EQ (AppStartup::resolveLanguage (settings), "en");
    EXPECT_EQ (settings.getValue (languageKey), "en");
    EXPECT_TRUE (log.contains ("WARNING: AppUtils::GetLanguage() not implemented - defaulting to 'en'!\n"));
}

TEST_F (StartupTest, AnyLanguageButJapaneseRemovesTheTable)
{
    // The table has to be installed first, or its removal below would prove nothing. A translation
    // of "Cancel" that differs from the word itself shows that the table is in use.
    ASSERT_TRUE (AppStartup::installTranslation ("ja"));
    EXPECT_NE (juce::translate ("Cancel"), "Cancel");

    // The language code is compared with its case: JA is not taken for Japanese, so the call
    // returns false and the table from the call above is dropped.
    EXPECT_FALSE (AppStartup::installTranslation ("JA"));
    EXPECT_EQ (juce::translate ("Cancel"), "Cancel");
}

TEST_F (StartupTest, ShippedTableTranslatesEveryTextShownSoFar)
{
    // Every user-interface text of the shell so far: menus, commands, device screens, dialogs.
    const char* texts[] = {
        "Edit",
        "Help",
        "About",
        "Preferences...",
        "Preferences",
        "Manual",
        "Device Settings...",
        "Device Settings",
        "Update History",
        "ALL Initialize...",
        "Undo",
        "No Device Found",
        "1. Please check that a compatible VORN device is connected to this computer via USB cable.",
        "2. Please turn the VORN device OFF and then ON",
        "Device Found, Loading...",
        "ALL Initialize, Processing...",
        "Error",
        "OK",
        "Cancel",
    };

    // A table read from a missing file would simply be empty, and every text below would then fail
    // without showing the cause.
    ASSERT_TRUE (shippedTranslation().existsAsFile());
    const juce::LocalisedStrings table (shippedTranslation(), false);
    // JUCE takes this name from the header of the translation file, so it also shows that the
    // header was parsed.
    EXPECT_EQ (table.getLanguageName(), "Japanese");

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        // translate() hands back the text itself when it has no entry, so this check is the one
        // that catches a missing translation. The next one catches an entry left blank.
        EXPECT_TRUE (table.getMappings().containsKey (text));
        EXPECT_TRUE (table.translate (text).isNotEmpty());
    }

    // Keys are case-sensitive: a differently cased text stays English.
    EXPECT_EQ (table.translate ("no device found"), "no device found");
}

TEST_F (StartupTest, FontsAndDefaultTypefacesFollowTheLanguage)
{
    struct Case
    {
        const char* language;
        const char* appFont;
        const char* sans;
        const char* serif;
        const char* mono;
    };

    // Of these settings, ja alone puts one typeface in all four places. Both fr and an empty
    // language get the same names as en.
    const Case cases[] = {
        { "en", "Arial", "Lucida Grande", "Times New Roman", "Menlo" },
        { "ja", "Arial Unicode MS", "Arial Unicode MS", "Arial Unicode MS", "Arial Unicode MS" },
        { "fr", "Arial", "Lucida Grande", "Times New Roman", "Menlo" },
        { "", "Arial", "Lucida Grande", "Times New Roman", "Menlo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        // Set before the lookups, which read the language at the time they are called.
        setLanguageSetting (c.language);

        const auto font = getAppFont (15.0f, juce::Font::bold);
        // This is the name the font was asked for, so the test does not depend on the typeface
        // being installed.
        EXPECT_EQ (font.getTypefaceName(), c.appFont);
        EXPECT_TRUE (font.isBold());
        EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
        EXPECT_EQ (defaultSansSerifTypefaceName(), c.sans);
        EXPECT_EQ (defaultSerifTypefaceName(), c.serif);
        EXPECT_EQ (defaultMonospacedTypefaceName(), c.mono);
    }

    // The language setting is shared by the process, and other tests expect en.
    setLanguageSetting ("en");
}

TEST (AppUtils, JoinsPathsWithOneSeparator)
{
    struct Case
    {
        std::string joined;
        std::string expected;
    };

    // A separator is added only where the part before does not already end in one: "/a/" and "b"
    // give "/a/b", and a closing backslash counts as well. An empty first part still gets its
    // slash, which makes "/b", and a single part is returned unchanged.
    const Case cases[] = {
        { AppUtils::JoinPath ("/a", "b", "c"), "/a/b/c" },
        { AppUtils::JoinPath ("/a/", "b"), "/a/b" },
        { AppUtils::JoinPath ("C:\\a\\", "b"), "C:\\a\\b" },
        { AppUtils::JoinPath ("", "b"), "/b" },
        { AppUtils::JoinPath ("/a"), "/a" },
        { AppUtils::JoinPath ("/a", "b/", "c"), "/a/b/c" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.joined, c.expected);
}

TEST (AppUtils, FindsResourcesAndLibrariesInTheirFolders)
{
    const auto resources = PlatformFolders::bundleResources().getFullPathName().toStdString();

    EXPECT_EQ (AppUtils::GetProperty ("InstallPath"), resources);
    // The language is not among the properties this call knows, and the answer is an empty string,
    // not an error.
    EXPECT_EQ (AppUtils::GetProperty ("language"), "");
    EXPECT_EQ (AppUtils::GetLocalizationFile(), resources + "/Localization/strings.trans");
    EXPECT_EQ (AppUtils::GetReferenceGuideFile ("en"),
               resources + "/documentation/en/Vorn Tone wright Reference Guidel_e.pdf");
    // The language code is ja, but the folder is jp and the file name ends in _j. The odd spelling
    // is that of the files on disk, as the existence checks below confirm, so a file and its name
    // here have to change together.
    EXPECT_EQ (AppUtils::GetReferenceGuideFile ("ja"),
               resources + "/documentation/jp/Vorn Tone wright Reference Guidel_j.pdf");
    // With fr the guide is the Japanese one, not the English.
    EXPECT_EQ (AppUtils::GetReferenceGuideFile ("fr"), AppUtils::GetReferenceGuideFile ("ja"));
    EXPECT_TRUE (juce::File (AppUtils::GetReferenceGuideFile ("en")).existsAsFile());
    EXPECT_TRUE (juce::File (AppUtils::GetReferenceGuideFile ("ja")).existsAsFile());

    EXPECT_EQ (AppUtils::GetDataDirectory(),
               TestEnvironment::home().getChildFile ("Documents/VORN Tone Wright"));
    EXPECT_EQ (AppUtils::GetLegacyDataDirectory(),
               TestEnvironment::home().getChildFile (".config/VORN Tone Wright/VFXMacApplication"));
}

// Adds nothing to its base; it gives the quit tests a suite name of their own while they still run
// on the message thread.
class QuitTest : public MessageThreadTest
{
};

TEST_F (QuitTest, WithNothingOpenQuitsAtOnce)
{
    int quits = 0;
    int retries = 0;

    // True means that nothing was open and the quit callback has already run inside the call, as
    // the count on the next line confirms.
    EXPECT_TRUE (TonewrightApplication::dismissModalsThenQuit ([&] { ++quits; }, [&] { ++retries; }));
    EXPECT_EQ (quits, 1);
    // Gives a wrongly scheduled retry time to fire before the count is checked.
    pumpFor (50);
    EXPECT_EQ (retries, 0);
}

TEST_F (QuitTest, ClosesADialogAndAnAlertThenQuits)
{
    Timing::get().quitRetryMs = 20;

    auto* dialog = new TWDialogComponent ("Updating Effects...", false, false);
    dialog->launch ("VORN Tone Wright", 352, 124);
    // Taken after launch(), when the dialog sits in its window. A SafePointer turns null once the
    // component is deleted, which the last check relies on.
    juce::Component::SafePointer<juce::Component> dialogWindow (dialog->getTopLevelComponent());
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "About", "A message");

    auto* modal = juce::ModalComponentManager::getInstance();
    // The alert opens asynchronously, so the test waits until both windows are modal before it
    // asks to quit.
    ASSERT_TRUE (pumpUntil ([modal] { return modal->getNumModalComponents() == 2; }));
    // Picks whichever modal component is not the dialog's window, so the order of the two does not
    // matter.
    juce::Component::SafePointer<juce::Component> alert (
        modal->getModalComponent (0) == dialogWindow.getComponent() ? modal->getModalComponent (1)
                                                                    : modal->getModalComponent (0));

    int quits = 0;
    int retries = 0;
    // Declared apart from its assignment because the lambda captures the variable itself: each
    // retry passes the same function on for a further one. It must live until the pumping below is
    // over.
    std::function<void()> retry;
    retry = [&]
    {
        ++retries;
        TonewrightApplication::dismissModalsThenQuit ([&] { ++quits; }, retry);
    };

    // False means that the windows were told to close and a retry was scheduled; the quit callback
    // must not have run yet.
    EXPECT_FALSE (TonewrightApplication::dismissModalsThenQuit ([&] { ++quits; }, retry));
    EXPECT_EQ (quits, 0);

    ASSERT_TRUE (pumpUntil ([&] { return quits == 1; }));
    // A single retry is enough, because both windows have left the modal stack by the time it
    // fires.
    EXPECT_EQ (retries, 1);
    EXPECT_EQ (modal->getNumModalComponents(), 0);
    // Leaving the modal state and being deleted are separate steps, so messages are pumped until
    // both windows are really gone.
    EXPECT_TRUE (pumpUntil ([&] { return dialogWindow == nullptr && alert == nullptr; }));
}
