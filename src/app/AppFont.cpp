/*
 * Builds a font of the requested height and style, choosing the typeface from the saved language
 * at each call.
 */
#include "app/AppFont.h"

#include "app/AppGlobals.h"
#include "app/AppStartup.h"
#include "constants/SettingsKeys.h"

juce::Font getAppFont (float height, int styleFlags)
{
    const auto language =
        getAppProperties()->getUserSettings()->getValue (languageKey, AppStartup::missingLanguage);
    return juce::Font (language == "ja" ? "Arial Unicode MS" : "Arial", height, styleFlags);
}
