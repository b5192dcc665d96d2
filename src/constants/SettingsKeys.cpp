#include "constants/SettingsKeys.h"

const juce::String languageKey{ "language" };
const juce::String notifyNewAppKey{ "notifyNewApp" };
const juce::String notifyNewFirmwareKey{ "notifyNewFirmware" };
