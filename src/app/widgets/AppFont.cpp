/*
 * Picks the typeface from the stored language on each call, so fonts already handed out do not
 * change.
 */
#include "app/widgets/AppFont.h"

#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"

juce::Font getAppFont (float height, int styleFlags)
{
    const auto language = getAppProperties()->getUserSettings()->getValue (languageKey, missingLanguage);
    return juce::Font (language == "ja" ? "Arial Unicode MS" : "Arial", height, styleFlags);
}
