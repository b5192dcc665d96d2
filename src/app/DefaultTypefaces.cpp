/*
 * Chooses the sans-serif, serif and monospaced typeface names through one shared language check;
 * only the exact text "ja" selects the Japanese typeface, which serves all three.
 */
#include "app/DefaultTypefaces.h"

#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"

namespace
{
bool isJapanese()
{
    return getAppProperties()->getUserSettings()->getValue (languageKey, missingLanguage) == "ja";
}
} // namespace

juce::String defaultSansSerifTypefaceName()
{
    return isJapanese() ? "Arial Unicode MS" : "Lucida Grande";
}

juce::String defaultSerifTypefaceName()
{
    return isJapanese() ? "Arial Unicode MS" : "Times New Roman";
}

juce::String defaultMonospacedTypefaceName()
{
    return isJapanese() ? "Arial Unicode MS" : "Menlo";
}
