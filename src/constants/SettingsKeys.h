#pragma once

#include <juce_core/juce_core.h>

/*
    Keys of the user settings file. Kept apart from the device tables because the files that read
    settings mostly have nothing to do with the device. Built during static initialisation and never
    changed.
*/

/** The user-interface language: "en" or "ja". Absent means English; start-up writes "en" back. */
extern const juce::String languageKey;

/** What reading the language key gives when it is absent; start-up then writes "en" back. */
extern const char* const missingLanguage;

/** Whether to tell the user about a newer application version (boolean, true when absent). */
extern const juce::String notifyNewAppKey;

/** Whether to tell the user about newer device firmware (boolean, true when absent). */
extern const juce::String notifyNewFirmwareKey;

/** Optional settings that point the application at other servers than the built-in ones: whole
    root addresses ending in "/" (scheme included). Read at start when present; never written. */
extern const juce::String webRootKey;
extern const juce::String archiveRootKey;

/** Optional hosts of the two outside media services whose embedded players the news page shows
    (host name with an optional ":port"). Read at start when present; never written; absent means
    no player is let through. */
extern const juce::String audioServiceHostKey;
extern const juce::String videoServiceHostKey;
