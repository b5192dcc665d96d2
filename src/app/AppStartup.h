#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The start-up steps of the application that concern settings and language, apart from the
    application object so that they can run (and be tested) without one: the settings file's
    options, the language read and written back, and the translation table that goes with it.
    Message thread.
*/
class AppStartup
{
public:
    /** The options of the one user settings file: "<applicationName>.settings" in the application
        support folder, XML, saved 3000 ms after a change. */
    static juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName);

    /** Gives the settings object its storage parameters, resolves the language (write-back
        included), installs or removes the translation table and takes the server roots.
        Returns the language. */
    static juce::String setUp (juce::ApplicationProperties& properties, const juce::String& applicationName);

    /** Hands the server roots of the settings, where present, to HostSettings. */
    static void applyServerSettings (juce::PropertiesFile& settings);

    /** "language" from the user settings; when absent the system's language. Written back either
        way, so the key exists from the first start on. */
    static juce::String resolveLanguage (juce::PropertiesFile& settings);

    /** For exactly "ja" installs the translation file as the current mappings, when it exists;
        for any other language removes any installed table. A missing file under "ja" installs nothing.
        Returns whether it installed a table. */
    static bool installTranslation (const juce::String& language);
};
