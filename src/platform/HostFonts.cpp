/*
 * Searches the disk for a font collection by file name, loads it into memory and makes a typeface
 * from it. Each failing step ends in a null typeface, so callers of japanese() must allow for
 * null.
 */
#include "platform/HostFonts.h"

namespace
{
juce::Typeface::Ptr load (bool bold)
{
    const auto file = HostFonts::findJapaneseCollection (bold);
    juce::MemoryBlock data;

    if (!file.existsAsFile() || !file.loadFileAsData (data) || data.isEmpty())
        return nullptr;

    // The face at index 0 of the collection is the Japanese one.
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    // The name check rejects a collection whose first face is of another family.
    return face != nullptr && face->getName() == HostFonts::japaneseFamily ? face : nullptr;
}
} // namespace

juce::Typeface::Ptr HostFonts::japanese (bool bold)
{
    // Static initialisation is thread-safe and runs once. The first call loads both weights
    // whichever is asked for, and a null result is kept as well.
    static const juce::Typeface::Ptr regular = load (false);
    static const juce::Typeface::Ptr heavy = load (true);
    return bold ? heavy : regular;
}

juce::File HostFonts::findJapaneseCollection (bool bold)
{
    const juce::String name = bold ? "NotoSansCJK-Bold.ttc" : "NotoSansCJK-Regular.ttc";

    // Where the Debian package puts it first, then the other usual font folders.
    const juce::File direct ("/usr/share/fonts/opentype/noto/" + name);
    if (direct.existsAsFile())
        return direct;

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File folders[] = { juce::File ("/usr/share/fonts"), juce::File ("/usr/local/share/fonts"),
                                   home.getChildFile (".local/share/fonts"), home.getChildFile (".fonts") };

    for (const auto& folder : folders)
    {
        if (!folder.isDirectory())
            continue;

        // Searches subfolders too and takes the first match found.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, name, juce::File::findFiles))
            return entry.getFile();
    }

    return {};
}
