/*
 * Stores and reads cache entries as plain files, with the key as the path below a cache folder.
 * Both Save overloads state an exact size and go through Write, which fills a staged file and
 * commits it; LoadString goes through LoadData, which reads the file to its end. GetFile is where
 * keys are checked, and the keyed calls all pass through it, so a new one should too.
 */
#include "catalogue/server/Cache.h"

#include "constants/DataFolders.h"
#include "constants/PlainName.h"
#include "constants/ServerLocations.h"
#include "platform/StagedFile.h"

namespace
{
constexpr int writeBufferSize = 32768;

// Checks each part between slashes on its own, so "news/a.txt" passes when both parts are plain
// names, while "/a", "a//b" and "a/" fail on an empty part.
bool isSafeKey (const std::string& key)
{
    size_t start = 0;
    for (;;)
    {
        const auto slash = key.find ('/', start);
        if (!isPlainName (key.substr (start, slash == std::string::npos ? std::string::npos : slash - start)))
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// Reads to the end of what the open file holds. JUCE's whole-file readers stop at the size the path
// has when asked, which after a replacement belongs to the new file, not the one being read.
bool readWhole (const juce::File& file, juce::MemoryBlock& out)
{
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return false;

    juce::HeapBlock<char> buffer (writeBufferSize);
    for (;;)
    {
        const int n = in.read (buffer, writeBufferSize);
        if (n <= 0)
            break;
        out.append (buffer, (size_t) n);
    }
    // A read of 0 or less ends the loop at the end of the file and on an error alike; the stream's
    // status tells them apart.
    return in.getStatus().wasOk();
}

juce::File cacheFolder (Cache::ContentType type)
{
    return juce::File (juce::String::fromUTF8 ((getDataFolder (type) + cacheFolderName).c_str()));
}
} // namespace

std::string getDataFolder (Cache::ContentType type)
{
    juce::File folder;

    switch (type)
    {
        case Cache::ContentType::PatchBackup:
            folder = DataFolders::patchBackups();
            break;
        case Cache::ContentType::Library3:
            folder = DataFolders::olderEffectLibrary();
            break;
        case Cache::ContentType::Library:
        default:
            folder = DataFolders::effectLibrary();
            break;
    }

    // The closing slash is needed, as cacheFolder appends the folder name directly.
    return folder.getFullPathName().toStdString() + "/";
}

juce::File Cache::GetFile (const std::string& key, ContentType type)
{
    if (!isSafeKey (key))
        return {};

    return cacheFolder (type).getChildFile (juce::String::fromUTF8 (key.c_str()));
}

bool Cache::Write (const std::string& key, ContentType type, juce::int64 expectedSize,
                   const std::function<void (juce::OutputStream&)>& writer)
{
    const auto file = GetFile (key, type);
    if (file == juce::File())
        return false;

    StagedFile staged (file);
    auto* stream = staged.open (writeBufferSize);
    if (stream == nullptr)
        return false;

    writer (*stream);
    // The commit runs only after finish has accepted the size, so a short write cannot replace the
    // entry.
    return staged.finish (expectedSize) && staged.commit();
}

bool Cache::Save (const std::string& key, const juce::String& text, ContentType type)
{
    // writeString adds a closing zero byte, hence the 1: "abc" is stored as 4 bytes.
    const auto size = (juce::int64) text.getNumBytesAsUTF8() + 1;
    return Write (key, type, size, [&text] (juce::OutputStream& out) { out.writeString (text); });
}

bool Cache::Save (const std::string& key, const juce::MemoryBlock& data, ContentType type)
{
    if (data.isEmpty())
        return false;

    return Write (key, type, (juce::int64) data.getSize(),
                  [&data] (juce::OutputStream& out) { out.write (data.getData(), data.getSize()); });
}

juce::String Cache::LoadString (const std::string& key, ContentType type)
{
    juce::MemoryBlock data;
    if (!LoadData (key, data, type))
        return {};

    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}

bool Cache::LoadData (const std::string& key, juce::MemoryBlock& out, ContentType type)
{
    // readWhole appends, so old content has to go first.
    out.reset();
    const auto file = GetFile (key, type);
    // A refused key gives an empty File, which does not exist and so reads as a missing entry.
    if (!file.existsAsFile() || !readWhole (file, out))
    {
        // Drops the bytes read before an error, so a caller that ignores the result never sees
        // half an entry.
        out.reset();
        return false;
    }
    return true;
}

bool Cache::Exists (const std::string& key, ContentType type)
{
    return GetFile (key, type).existsAsFile();
}

std::vector<juce::File> Cache::FindFiles (const std::string& prefix)
{
    std::vector<juce::File> found;
    const auto folder = cacheFolder (ContentType::Library);
    if (!folder.isDirectory())
        return found;

    // Hidden files are skipped: the only ones here are writes still under way.
    const auto wanted = juce::String::fromUTF8 (prefix.c_str());
    // The search is not recursive: entries stored under a key with a sub-folder are not found.
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto file = entry.getFile();
        if (file.getFileName().startsWith (wanted))
            found.push_back (file);
    }

    return found;
}
