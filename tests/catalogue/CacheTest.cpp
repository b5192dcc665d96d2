/*
 * Saves entries through Cache::Save and then checks both the raw bytes on disk and what the Cache
 * readers give back. The expected paths are spelled out below the root of the fixture's
 * ScopedUserFolders instead of being asked from the cache, so a change of location shows up as a
 * failure. Listing that root also proves that a refused or blocked save left nothing behind. The
 * cases go from folder naming and byte layout to a reader thread running against repeated saves.
 */
#include "catalogue/server/Cache.h"
#include "support/ScopedUserFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The list holds ints so that values such as 0xFF need no cast. One byte is copied from the
// address of each int, which is its low byte on a little-endian machine, so the values must lie
// between 0 and 255.
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (const int v : values)
        block.append (&v, 1);
    return block;
}

// The result of the load is ignored: a missing file gives an empty block, which then fails the
// comparison with the expected bytes.
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Folders are left out, so an empty folder does not show. The order is that of the directory
// iteration and is not fixed, which is why the callers compare only with lists of no file or one
// file.
std::vector<juce::String> allFilesBelow (const juce::File& folder)
{
    std::vector<juce::String> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        found.push_back (entry.getFile().getRelativePathFrom (folder));
    return found;
}

// GoogleTest builds a new fixture object for each test, so a test cannot count on entries saved by
// another one.
class CacheTest : public ::testing::Test
{
protected:
    ScopedUserFolders folders;

    // Only computes the path and creates nothing, so a test can still ask whether the cache has
    // made the folder.
    juce::File libraryCache() const { return folders.root().getChildFile (".local/share/TW/cache"); }
};

TEST_F (CacheTest, DataFoldersByContentType)
{
    const auto root = folders.root().getFullPathName().toStdString();
    // The types are plain ints so that a number such as 7 can be cast in. Types 3 and 7 expect the
    // folder of type 0: they fall back to it rather than giving an empty path.
    const struct
    {
        int type;
        std::string folder;
    } cases[] = {
        { 0, root + "/.local/share/TW/" },  { 1, root + "/Documents/VORN Tone Wright/RKV-9PatchBackup/" },
        { 2, root + "/.local/share/TW3/" }, { 3, root + "/.local/share/TW/" },
        { 7, root + "/.local/share/TW/" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getDataFolder (static_cast<Cache::ContentType> (c.type)), c.folder) << "type " << c.type;

    EXPECT_FALSE (folders.root().getChildFile (".local/share/TW").exists())
        << "naming a folder must not create it";
}

TEST_F (CacheTest, TextEntryIsItsUtf8BytesAndOneZero)
{
    Cache::Save ("AppVersion.lst", juce::String ("abc"), Cache::ContentType::Library);

    EXPECT_EQ (fileBytes (libraryCache().getChildFile ("AppVersion.lst")),
               bytesOf ({ 0x61, 0x62, 0x63, 0x00 }));
    EXPECT_EQ (Cache::LoadString ("AppVersion.lst", Cache::ContentType::Library), "abc");

    // An empty text still writes an entry, one zero byte in place of the four before it, while an
    // empty block leaves the old entry alone. LoadString cannot tell this entry from a missing
    // one, as both read as "".
    Cache::Save ("AppVersion.lst", juce::String(), Cache::ContentType::Library);
    EXPECT_EQ (fileBytes (libraryCache().getChildFile ("AppVersion.lst")), bytesOf ({ 0x00 }));
    EXPECT_EQ (Cache::LoadString ("AppVersion.lst", Cache::ContentType::Library), "");

    // "é" is C3 A9 in UTF-8.
    Cache::Save ("t.txt", juce::String::fromUTF8 ("\xc3\xa9"), Cache::ContentType::Library);
    EXPECT_EQ (fileBytes (libraryCache().getChildFile ("t.txt")), bytesOf ({ 0xC3, 0xA9, 0x00 }));
}

TEST_F (CacheTest, BinaryEntryIsExactlyItsBytes)
{
    // Zeros at both ends show that the bytes overload neither stops at a zero nor adds one, as the
    // text overload does.
    const auto data = bytesOf ({ 0x00, 0xFF, 0x10, 0x00 });
    Cache::Save ("picture.jpg", data, Cache::ContentType::Library);
    EXPECT_EQ (fileBytes (libraryCache().getChildFile ("picture.jpg")), data);

    // Eight bytes go in and the entry has four, so appending (12 bytes) and overwriting without
    // shrinking (8 bytes) would both fail the comparison.
    juce::MemoryBlock out = bytesOf ({ 1, 2, 3, 4, 5, 6, 7, 8 });
    EXPECT_TRUE (Cache::LoadData ("picture.jpg", out, Cache::ContentType::Library));
    EXPECT_EQ (out, data) << "the block is replaced, not appended to";

    EXPECT_FALSE (Cache::LoadData ("missing.jpg", out, Cache::ContentType::Library));
}

TEST_F (CacheTest, EmptyBlockLeavesTheEntryAlone)
{
    const auto data = bytesOf ({ 1, 2, 3 });
    Cache::Save ("id.bin", data, Cache::ContentType::Library);
    // Saving an empty block is neither a delete nor a truncation. For a key without an entry it
    // creates no empty file either.
    Cache::Save ("id.bin", juce::MemoryBlock(), Cache::ContentType::Library);
    EXPECT_EQ (fileBytes (libraryCache().getChildFile ("id.bin")), data);

    Cache::Save ("never.bin", juce::MemoryBlock(), Cache::ContentType::Library);
    EXPECT_FALSE (Cache::Exists ("never.bin", Cache::ContentType::Library));
}

TEST_F (CacheTest, KeyWithSubFolderCreatesTheFoldersOnTheWay)
{
    // If the folders were already there, the save below would prove nothing about creating them.
    ASSERT_FALSE (folders.root().getChildFile (".local/share/TW").exists());

    Cache::Save ("news/TW3Newsnav_e.txt", juce::String ("{}"), Cache::ContentType::Library);

    EXPECT_TRUE (libraryCache().getChildFile ("news").isDirectory());
    EXPECT_EQ (Cache::LoadString ("news/TW3Newsnav_e.txt", Cache::ContentType::Library), "{}");
    EXPECT_EQ (Cache::GetFile ("news/TW3Newsnav_e.txt", Cache::ContentType::Library),
               libraryCache().getChildFile ("news/TW3Newsnav_e.txt"));
}

TEST_F (CacheTest, MissingEntriesReadAsNothing)
{
    EXPECT_EQ (Cache::LoadString ("AllVFX7_2.lst", Cache::ContentType::Library), "");
    EXPECT_FALSE (Cache::Exists ("AllVFX7_2.lst", Cache::ContentType::Library));
    // GetFile gives the path for a good key even when nothing is stored there, so its result is no
    // proof that the entry exists.
    EXPECT_EQ (Cache::GetFile ("AllVFX7_2.lst", Cache::ContentType::Library),
               libraryCache().getChildFile ("AllVFX7_2.lst"));
    // The empty prefix fits every name, so an empty result means that no entry was found at all.
    EXPECT_TRUE (Cache::FindFiles ("").empty());

    libraryCache().getChildFile ("folder.lst").createDirectory();
    EXPECT_FALSE (Cache::Exists ("folder.lst", Cache::ContentType::Library)) << "a folder is not an entry";
}

TEST_F (CacheTest, ContentTypesKeepTheirOwnEntries)
{
    // All three saves come before the first read. If two types shared a folder, the later save
    // would have overwritten the earlier one and a read would show the wrong text.
    Cache::Save ("x", juce::String ("library"), Cache::ContentType::Library);
    Cache::Save ("x", juce::String ("backup"), Cache::ContentType::PatchBackup);
    Cache::Save ("x", juce::String ("older"), Cache::ContentType::Library3);

    EXPECT_EQ (Cache::LoadString ("x", Cache::ContentType::Library), "library");
    EXPECT_EQ (Cache::LoadString ("x", Cache::ContentType::PatchBackup), "backup");
    EXPECT_EQ (Cache::LoadString ("x", Cache::ContentType::Library3), "older");
    // A number with no folder of its own reads the library's copy, the same fallback that
    // getDataFolder shows for 7.
    EXPECT_EQ (Cache::LoadString ("x", static_cast<Cache::ContentType> (9)), "library");
    EXPECT_TRUE (
        folders.root().getChildFile ("Documents/VORN Tone Wright/RKV-9PatchBackup/cache/x").existsAsFile());
}

TEST_F (CacheTest, FindFilesMatchesTheNameStartInTheLibraryCacheOnly)
{
    const juce::String text ("b");
    // Of these six only the first two match. The others miss by a leading x, by letter case, by
    // content type and by being a folder.
    Cache::Save ("_Emulation_Backup_RKV-9", text, Cache::ContentType::Library);
    Cache::Save ("_Emulation_Backup_", text, Cache::ContentType::Library);
    Cache::Save ("x_Emulation_Backup_RKV-9", text, Cache::ContentType::Library);
    Cache::Save ("_emulation_backup_lower", text, Cache::ContentType::Library);
    Cache::Save ("_Emulation_Backup_Other", text, Cache::ContentType::PatchBackup);
    libraryCache().getChildFile ("_Emulation_Backup_Folder").createDirectory();

    std::vector<juce::String> names;
    for (const auto& file : Cache::FindFiles ("_Emulation_Backup_"))
        names.push_back (file.getFileName());
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort (names.begin(), names.end());

    EXPECT_EQ (names, (std::vector<juce::String>{ "_Emulation_Backup_", "_Emulation_Backup_RKV-9" }));
}

TEST_F (CacheTest, KeysThatAreNotPlainNamesAreRefused)
{
    // The key with a zero inside needs its explicit length of 3, since a plain literal would end
    // at the zero and become the good key "a". "a//b" and "a/" are refused for an empty part, and
    // "news/~escape" shows that a tilde is refused at the start of a later part too.
    const std::string keys[] = { "",
                                 ".",
                                 "..",
                                 "../escape",
                                 "a/../../escape",
                                 "/etc/escape",
                                 "a//b",
                                 "a/",
                                 "a\\b",
                                 std::string ("a\0b", 3),
                                 "~",
                                 "~/escape",
                                 "news/~escape" };

    for (const auto& key : keys)
    {
        Cache::Save (key, juce::String ("x"), Cache::ContentType::Library);
        Cache::Save (key, bytesOf ({ 1 }), Cache::ContentType::Library);
        // A refused key gives the empty File, unlike a good key without an entry, which gives a
        // path.
        EXPECT_EQ (Cache::GetFile (key, Cache::ContentType::Library), juce::File()) << key;
        EXPECT_FALSE (Cache::Exists (key, Cache::ContentType::Library)) << key;
        EXPECT_EQ (Cache::LoadString (key, Cache::ContentType::Library), "") << key;
    }

    EXPECT_EQ (allFilesBelow (folders.root()), std::vector<juce::String>()) << "nothing was written anywhere";
    // JUCE expands a leading ~ to the home folder, so a file written through "~/escape" need not
    // appear in the listing above.
    EXPECT_FALSE (TestEnvironment::home().getChildFile ("escape").exists()) << "nor in the home folder";
}

TEST_F (CacheTest, SaveTellsWhetherTheEntryWasStored)
{
    // A folder where the entry would go cannot be replaced.
    ASSERT_TRUE (libraryCache().getChildFile ("folder.bin/inside").create().wasOk());

    // "folder.bin" comes twice so that both overloads meet the blocked path.
    const struct
    {
        std::string key;
        bool text;              // the text overload, else the bytes one
        juce::MemoryBlock data; // for the bytes overload
        bool stored;
    } cases[] = {
        { "list.lst", true, {}, true },
        { "news/nested.txt", true, {}, true },
        { "id.bin", false, bytesOf ({ 1, 2 }), true },
        { "empty.bin", false, {}, false },
        { "../escape", true, {}, false },
        { "~/escape", false, bytesOf ({ 1 }), false },
        { "folder.bin", true, {}, false },
        { "folder.bin", false, bytesOf ({ 1 }), false },
    };

    // The rows share one cache folder, so a key expected not to be stored must not be stored by an
    // earlier row, or Exists would find that copy.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key + (c.text ? " (text)" : " (bytes)"));
        const bool stored = c.text ? Cache::Save (c.key, juce::String ("x"), Cache::ContentType::Library)
                                   : Cache::Save (c.key, c.data, Cache::ContentType::Library);
        EXPECT_EQ (stored, c.stored);
        EXPECT_EQ (Cache::Exists (c.key, Cache::ContentType::Library), c.stored);
    }
}

TEST_F (CacheTest, ReaderSeesTheOldOrTheNewCopyNeverAPart)
{
    // Long enough that a write takes several system calls.
    const auto first = juce::String::repeatedString ("first ", 40000);
    // The texts are 240000 and 280000 bytes long and differ from the first letter on, so a
    // shortened copy or a mix of the two equals neither.
    const auto second = juce::String::repeatedString ("second ", 40000);
    // The entry must exist before the reader starts, because a missing one reads as "" and would
    // count as a bad read.
    Cache::Save ("AllVFX7_2.lst", first, Cache::ContentType::Library);

    std::atomic<bool> done{ false };
    std::atomic<int> badReads{ 0 };
    std::thread reader (
        [&]
        {
            while (!done)
            {
                const auto text = Cache::LoadString ("AllVFX7_2.lst", Cache::ContentType::Library);
                if (text != first && text != second)
                    ++badReads;
            }
        });

    // i = 0 writes second and i = 199, the last, writes first. The check after the loop relies on
    // that.
    for (int i = 0; i < 200; ++i)
        Cache::Save ("AllVFX7_2.lst", i % 2 == 0 ? second : first, Cache::ContentType::Library);

    // The reader's loop ends only once done is set, so joining first would wait forever. After the
    // join badReads no longer changes.
    done = true;
    reader.join();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_EQ (Cache::LoadString ("AllVFX7_2.lst", Cache::ContentType::Library), first);

    std::vector<juce::String> left;
    // Hidden files are listed as well, so a leftover from any of the 201 saves would appear beside
    // the entry.
    for (const auto& entry :
         juce::RangedDirectoryIterator (libraryCache(), false, "*", juce::File::findFiles))
        left.push_back (entry.getFile().getFileName());
    EXPECT_EQ (left, std::vector<juce::String>{ "AllVFX7_2.lst" }) << "no temporary stays behind";
}

TEST_F (CacheTest, EntryThatIsAFolderIsNotReplaced)
{
    const auto folder = libraryCache().getChildFile ("AppVersion.lst");
    // Creating the file also creates its parent folders, which makes AppVersion.lst a folder. The
    // file inside would be gone if a save removed the folder to make room.
    ASSERT_TRUE (folder.getChildFile ("inside").create().wasOk());

    Cache::Save ("AppVersion.lst", juce::String ("abc"), Cache::ContentType::Library);

    EXPECT_TRUE (folder.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (Cache::LoadString ("AppVersion.lst", Cache::ContentType::Library), "");
    EXPECT_EQ (allFilesBelow (libraryCache()), std::vector<juce::String>{ "AppVersion.lst/inside" });
}
} // namespace
