/*
 * Turns the saved settings into process-wide state: JUCE's current string mappings and the server
 * addresses held by HostSettings. The storage parameters come first, because JUCE needs them to
 * open the settings file. The language is settled next, since the translation table depends on it,
 * and the server addresses follow.
 */
#include "app/AppStartup.h"

#include "app/AppUtils.h"
#include "constants/SettingsKeys.h"
#include "constants/Timing.h"
#include "platform/HostSettings.h"
#include "platform/PlatformFolders.h"

juce::PropertiesFile::Options AppStartup::settingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    // JUCE puts the dot before the suffix itself.
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
#if !JUCE_MAC
    // Elsewhere the file would land in a dot folder of the home; an absolute folder name puts it
    // into the folder that stands in for Application Support.
    options.folderName = PlatformFolders::applicationSupport().getFullPathName();
#endif
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = Timing::get().settingsSaveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::String AppStartup::setUp (juce::ApplicationProperties& properties, const juce::String& applicationName)
{
    properties.setStorageParameters (settingsOptions (applicationName));

    auto* settings = properties.getUserSettings();
    const auto language = resolveLanguage (*settings);
    installTranslation (language);
    applyServerSettings (*settings);
    return language;
}

// An absent key leaves the current HostSettings value alone, while a key that is present but blank
// still calls its setter, with an empty text.
void AppStartup::applyServerSettings (juce::PropertiesFile& settings)
{
    if (settings.containsKey (webRootKey))
        HostSettings::setWebRoot (settings.getValue (webRootKey).trim().toStdString());
    if (settings.containsKey (archiveRootKey))
        HostSettings::setArchiveRoot (settings.getValue (archiveRootKey).trim().toStdString());
    if (settings.containsKey (audioServiceHostKey))
        HostSettings::setAudioServiceHost (settings.getValue (audioServiceHostKey).trim().toStdString());
    if (settings.containsKey (videoServiceHostKey))
        HostSettings::setVideoServiceHost (settings.getValue (videoServiceHostKey).trim().toStdString());
}

juce::String AppStartup::resolveLanguage (juce::PropertiesFile& settings)
{
    auto language = settings.getValue (languageKey, missingLanguage);

    // A stored value equal to the marker is treated like an absent key.
    if (language == missingLanguage)
        language = juce::String::fromUTF8 (AppUtils::GetLanguage().c_str());

    // JUCE marks the settings as changed only when the value differs, so writing back the same
    // language triggers no save.
    settings.setValue (languageKey, language);
    return language;
}

bool AppStartup::installTranslation (const juce::String& language)
{
    // The comparison is exact: "JA" or "ja-JP" also ends up here and drops the current table.
    if (language != "ja")
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return false;
    }

    const auto path = AppUtils::GetLocalizationFile();

    if (path.empty())
        return false;

    const juce::File file (juce::String::fromUTF8 (path.c_str()));

    // Unlike the branch for other languages, this leaves a table installed earlier in place.
    if (!file.existsAsFile())
        return false;

    // JUCE takes ownership of the new table and deletes it when the mappings are replaced. The
    // false makes key lookup case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file, false));
    return true;
}
