#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Fonts this platform has but JUCE's own font scan does not find. The Japanese family the
    application uses ships here only as font collections (".ttc"), which that scan skips; this
    loads its first face, the Japanese one, straight from the collection file.
*/
class HostFonts
{
public:
    /** The family name of the Japanese faces. */
    static constexpr const char* japaneseFamily = "Noto Sans CJK JP";

    /** The Japanese face, regular or bold; loaded on first use and kept for the run. Null when
        the font package is not installed. Any thread. */
    static juce::Typeface::Ptr japanese (bool bold);

    /** Where the collection file of a weight lies, or a non-existent file. */
    static juce::File findJapaneseCollection (bool bold);
};
