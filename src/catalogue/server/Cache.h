#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

/**
    The store of what was fetched from the maker's server and of the backups made before an emulation
    change: plain files in the "cache/" sub-folder of a per-user data folder, keyed by file name.

    A text entry is its UTF-8 bytes followed by one zero byte; a binary entry is exactly its bytes.
    Nothing else is kept: an entry exists when its file does. The store holds no state and takes no
    lock; a write goes to a temporary beside the entry and replaces it whole, so a reader never sees a
    part and a failed write keeps the previous copy.

    A key is a file name, optionally below sub-folders ("news/TW3Newsnav_e.txt"), which writing
    creates. Every part of it must be a plain name (isPlainName: not empty, "." or "..", not beginning
    with "~" and without a backslash); a key that is not is refused: nothing is written, nothing is
    read.
*/
class Cache
{
public:
    enum class ContentType
    {
        Library = 0,     // "TW" in the user's Library folder: lists, pictures, modules, icons, firmware
        PatchBackup = 1, // "VORN Tone Wright/RKV-9PatchBackup" in Documents: emulation backups
        Library3 = 2     // "TW3" in the user's Library folder: only read
    };

    /** Stores the text as UTF-8 with a closing zero byte; an empty text stores the zero byte alone.
        True when the entry now holds it; false for a refused key or a failed write, which leave the
        previous copy as it was. */
    static bool Save (const std::string& key, const juce::String& text,
                      ContentType type = ContentType::Library);

    /** Stores the bytes unchanged; true when the entry now holds them. An empty block stores nothing
        (false), so an old entry stays. */
    static bool Save (const std::string& key, const juce::MemoryBlock& data,
                      ContentType type = ContentType::Library);

    /** The entry's text; empty when it is missing or unreadable. */
    static juce::String LoadString (const std::string& key, ContentType type = ContentType::Library);

    /** Replaces out with the entry's bytes; true when the whole file was read. */
    static bool LoadData (const std::string& key, juce::MemoryBlock& out,
                          ContentType type = ContentType::Library);

    /** True when the entry's file exists and is a file, not a folder. */
    static bool Exists (const std::string& key, ContentType type = ContentType::Library);

    /** The entry's file, whether or not it exists; an empty File for a refused key. */
    static juce::File GetFile (const std::string& key, ContentType type = ContentType::Library);

    /** The files of the Library cache folder (never another) whose names begin with prefix,
        compared case-sensitively, in the order the file system lists them. */
    static std::vector<juce::File> FindFiles (const std::string& prefix);

private:
    // Writes the entry through writer, which must put exactly expectedSize bytes on the stream;
    // true when it replaced the entry.
    static bool Write (const std::string& key, ContentType type, juce::int64 expectedSize,
                       const std::function<void (juce::OutputStream&)>& writer);
};

/** The data folder of a content type, UTF-8, ending in "/"; not created here. A value outside the
    enumeration gives the Library folder. */
std::string getDataFolder (Cache::ContentType type);
