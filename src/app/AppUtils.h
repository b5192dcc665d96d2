#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>

/**
    Where the application's own folders and files are: the data root of the libraries, the folder
    an older version left behind, the resources that ship with the application (translation file,
    reference manuals), and the language the system reports. Stateless; any thread.
*/
class AppUtils
{
public:
    /** "VORN Tone Wright" in the user's documents folder: the root of every library folder. */
    static juce::File GetDataDirectory();

    /** "VORN Tone Wright/VFXMacApplication" in the user's application support folder, where an older
        version kept its patches. */
    static juce::File GetLegacyDataDirectory();

    /** For "InstallPath" the full path (UTF-8) of the resources folder that ships with the
        application; for any other name an empty text. */
    static std::string GetProperty (const std::string& name);

    /** path, then each part after a "/", except that no "/" is added where the text so far already
        ends with "/" or a backslash. */
    template <typename... Parts>
    static std::string JoinPath (const std::string& path, const Parts&... parts)
    {
        return joinPathParts (path, { std::string (parts)... });
    }

    /** The translation file: "Localization/strings.trans" in the resources folder. */
    static std::string GetLocalizationFile();

    /** The language the system reports; always "en" (the reporting is not there). */
    static std::string GetLanguage();

    /** The reference manual for a language: the English one for "en", the Japanese one for any
        other text. */
    static std::string GetReferenceGuideFile (const std::string& language);

private:
    static std::string joinPathParts (const std::string& path, std::initializer_list<std::string> parts);
};
