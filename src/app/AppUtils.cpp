/*
 * Answers where the application's data and shipped resources are, as paths only: nothing here
 * checks that a file exists. The data folders come from DataFolders, while the translation file
 * and manuals are joined onto the "InstallPath" property.
 */
#include "app/AppUtils.h"

#include "constants/DataFolders.h"
#include "constants/Utilities.h"
#include "platform/PlatformFolders.h"

juce::File AppUtils::GetDataDirectory()
{
    return DataFolders::libraries();
}

juce::File AppUtils::GetLegacyDataDirectory()
{
    return DataFolders::legacyLibraries();
}

std::string AppUtils::GetProperty (const std::string& name)
{
    if (name == "InstallPath")
        return PlatformFolders::bundleResources().getFullPathName().toStdString();

    return {};
}

std::string AppUtils::joinPathParts (const std::string& path, std::initializer_list<std::string> parts)
{
    std::string result = path;

    // The separator is decided before each part, even an empty one: "/a/" with "b" and "c" gives
    // "/a/b/c", "/a" with "" gives "/a/", and an empty path with "b" gives "/b".
    for (const auto& part : parts)
    {
        if (result.empty() || (result.back() != '/' && result.back() != '\\'))
            result += '/';

        result += part;
    }

    return result;
}

std::string AppUtils::GetLocalizationFile()
{
    return JoinPath (GetProperty ("InstallPath"), "Localization", "strings.trans");
}

std::string AppUtils::GetLanguage()
{
    debugLog ("WARNING: AppUtils::GetLanguage() not implemented - defaulting to 'en'!\n");
    const auto language = GetProperty ("language");
    return language.empty() ? std::string ("en") : language;
}

std::string AppUtils::GetReferenceGuideFile (const std::string& language)
{
    if (language == "en")
        return JoinPath (GetProperty ("InstallPath"), "documentation", "en",
                         "Vorn Tone wright Reference Guidel_e.pdf");

    // The folder is named "jp", although the language setting uses "ja".
    return JoinPath (GetProperty ("InstallPath"), "documentation", "jp",
                     "Vorn Tone wright Reference Guidel_j.pdf");
}
