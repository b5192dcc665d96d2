#pragma once

#include <juce_core/juce_core.h>

/*
    The typeface names that stand behind JUCE's default fonts, by the "language" setting (read on
    every call): "Arial Unicode MS" for "ja"; otherwise "Lucida Grande", "Times New Roman" and
    "Menlo". The look and feel asks for them once per run (see TonewrightLookAndFeel).
*/

juce::String defaultSansSerifTypefaceName();
juce::String defaultSerifTypefaceName();
juce::String defaultMonospacedTypefaceName();
