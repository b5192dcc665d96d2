/*
 * Defines the exact texts under which settings are stored; changing one orphans values already
 * saved.
 */
#include "constants/SettingsKeys.h"

const juce::String languageKey{ "language" };
// A plain literal pointer, valid even before the String keys are constructed.
const char* const missingLanguage = "<nonexist>";
const juce::String notifyNewAppKey{ "notifyNewApp" };
const juce::String notifyNewFirmwareKey{ "notifyNewFirmware" };
const juce::String webRootKey{ "serverWebRoot" };
const juce::String archiveRootKey{ "serverArchiveRoot" };
const juce::String audioServiceHostKey{ "serverAudioHost" };
const juce::String videoServiceHostKey{ "serverVideoHost" };
