/*
 * Runs downloadAndUnzip against a loopback HTTP server and checks the returned paths, the files in
 * the target folder, the error texts and the temporary files. A test sets routes on the server,
 * calls through the fixture's connection and then compares whole folder listings, so that stray
 * files show up too. The fixture first shortens the timeouts and points TMPDIR into its own
 * folders. Archives come from ZipFixture, some with bytes changed afterwards, or from hex text
 * where exact header values matter.
 */
#include "catalogue/server/Downloads.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedUserFolders.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;
using Entry = ZipFixture::Entry;

// Spaces are dropped first, so the digits may be grouped freely. Then each pair gives one byte:
// "504B" becomes 50 4B, the letters PK. A single digit left at the end is ignored.
std::string hexBytes (const char* hex)
{
    std::string digits;
    for (const char* p = hex; *p != 0; ++p)
        if (*p != ' ')
            digits.push_back (*p);

    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back ((char) std::stoi (digits.substr (i, 2), nullptr, 16));
    return bytes;
}

// One stored entry "a.txt" holding "abc": local header, data, central header, end record. The CRC-32
// of "abc" is 352441C2; the central directory is 0x33 bytes at offset 0x26.
const char* const handMadeZip =
    "504B0304 0A00 0000 0000 0000 2100 C2412435 03000000 03000000 0500 0000 612E747874"
    " 616263"
    " 504B0102 1400 0A00 0000 0000 0000 2100 C2412435 03000000 03000000 0500 0000"
    " 0000 0000 0000 00000000 00000000 612E747874"
    " 504B0506 0000 0000 0100 0100 33000000 26000000 0000";

// The same with a wrong CRC (C3 for C2) in both headers.
const char* const wrongCrcZip =
    "504B0304 0A00 0000 0000 0000 2100 C3412435 03000000 03000000 0500 0000 612E747874"
    " 616263"
    " 504B0102 1400 0A00 0000 0000 0000 2100 C3412435 03000000 03000000 0500 0000"
    " 0000 0000 0000 00000000 00000000 612E747874"
    " 504B0506 0000 0000 0100 0100 33000000 26000000 0000";

// The same stating 4 bytes uncompressed for the 3 stored.
const char* const wrongSizeZip =
    "504B0304 0A00 0000 0000 0000 2100 C2412435 03000000 04000000 0500 0000 612E747874"
    " 616263"
    " 504B0102 1400 0A00 0000 0000 0000 2100 C2412435 03000000 04000000 0500 0000"
    " 0000 0000 0000 00000000 00000000 612E747874"
    " 504B0506 0000 0000 0100 0100 33000000 26000000 0000";

// The length is taken from the block, so zero bytes inside the file are kept. A missing file reads
// as an empty string, and the folder listings tell it from an empty one.
std::string contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Sorted because directory order is not fixed, so expected lists must be written in sorted order.
// Folders are not listed.
std::vector<juce::String> filesBelow (const juce::File& folder)
{
    std::vector<juce::String> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        found.push_back (entry.getFile().getRelativePathFrom (folder));
    std::sort (found.begin(), found.end());
    return found;
}

// Counts the files right in the temporary folder whose names start with "temp_" and have "dl"
// further on. The result must stay sorted, because std::set_difference is later run on two of
// these lists.
std::vector<juce::String> temporaryDownloads()
{
    std::vector<juce::String> found;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "temp_*", juce::File::findFiles))
        if (entry.getFile().getFileName().matchesWildcard ("temp_*dl*", false))
            found.push_back (entry.getFile().getFileName());
    std::sort (found.begin(), found.end());
    return found;
}

class DownloadsTest : public ::testing::Test
{
protected:
    // Timing::get() hands out shared settings. A test that needs another stall limit sets it in
    // its body, which runs after this constructor.
    DownloadsTest()
    {
        Timing::get().httpConnectTimeoutMs = 3000;
        Timing::get().httpStallLimitMs = 3000;
        target.createDirectory();

        // A temporary folder of this test's own, so other test processes' files are not seen here.
        if (const char* previous = std::getenv ("TMPDIR"))
            previousTmp = previous;
        temporaries.createDirectory();
        // JUCE looks up its temporary folder through TMPDIR on Linux, so this moves both the
        // downloads and temporaryDownloads() here. The 1 lets setenv replace a value that is
        // already set.
        setenv ("TMPDIR", temporaries.getFullPathName().toRawUTF8(), 1);
    }

    // The environment belongs to the whole process, so TMPDIR is put back for the next test. This
    // body runs before the members are destroyed, so the variable no longer points into folders
    // when they go.
    ~DownloadsTest() override
    {
        if (previousTmp.empty())
            unsetenv ("TMPDIR");
        else
            setenv ("TMPDIR", previousTmp.c_str(), 1);
    }

    void serveZip (const std::string& path, const std::vector<Entry>& entries)
    {
        server.setRoute (path, Response::ok (ZipFixture::build (entries)));
    }

    // The error text of a call expected to fail, or "<no error>".
    std::string errorOf (const std::string& url, const std::string& path)
    {
        try
        {
            downloadAndUnzip (connection, url, path);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (connection.getLastError(), e.what()) << "the text is recorded too";
            return e.what();
        }
        // Reached only when the call returns normally, so an unexpected success shows as a
        // readable mismatch. Exceptions that are not runtime errors pass through to GoogleTest.
        return "<no error>";
    }

    std::string path (const juce::File& file) const { return file.getFullPathName().toStdString(); }

    LoopbackHttpServer server;
    ScopedUserFolders folders;
    ServerConnection connection;
    // Initialised from folders, so it must stay declared after it. Only the path is set here; the
    // constructor's body creates the folder.
    juce::File target = folders.root().getChildFile ("target");
    juce::File temporaries = folders.root().getChildFile ("tmp");
    std::string previousTmp;
};

//==============================================================================
// What gets written where

TEST_F (DownloadsTest, HandMadeArchiveIsUnpacked)
{
    // The bytes are written out by hand, so this check does not depend on ZipFixture building a
    // correct archive.
    server.setRoute ("/a.zip", Response::ok (hexBytes (handMadeZip)));
    const auto file = target.getChildFile ("out.txt");

    const auto written = downloadAndUnzip (connection, server.url ("/a.zip"), path (file));

    EXPECT_EQ (written, juce::StringArray (file.getFullPathName()));
    EXPECT_EQ (contentOf (file), "abc");
}

TEST_F (DownloadsTest, SingleEntryGoesToThePathWhateverItsName)
{
    // With one entry and a path that is no folder, the path names the file itself. Neither the
    // folders nor the name from the archive appear in the result.
    serveZip ("/m.zip", { { "deep/er/Module_A.vf2", "module bytes" } });
    const auto file = target.getChildFile ("sub/Other_102.vf2");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("old copy"));

    const auto written = downloadAndUnzip (connection, server.url ("/m.zip"), path (file));

    EXPECT_EQ (written, juce::StringArray (file.getFullPathName()));
    EXPECT_EQ (contentOf (file), "module bytes");
    EXPECT_EQ (filesBelow (target), std::vector<juce::String>{ "sub/Other_102.vf2" });
}

TEST_F (DownloadsTest, SingleEntryIntoAnExistingFolderKeepsTheFolder)
{
    // Here the path is an existing folder, so the single entry goes inside it under its bare name,
    // One.vpch, and does not take the folder's place.
    serveZip ("/p.zip", { { "patches/One.vpch", "patch" } });

    const auto written = downloadAndUnzip (connection, server.url ("/p.zip"), path (target));

    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (written, juce::StringArray (target.getChildFile ("One.vpch").getFullPathName()));
    EXPECT_EQ (contentOf (target.getChildFile ("One.vpch")), "patch");
}

TEST_F (DownloadsTest, SeveralEntriesGoIntoTheFolderByBareName)
{
    // The entry "folder/" has no file to write and must add nothing to the result. The 0 makes
    // Second.svg a stored entry, so both ways of packing are read.
    serveZip ("/s.zip",
              { { "folder/", "" }, { "folder/First.svg", "first" }, { "folder/Second.svg", "second", 0 } });

    // The second round has a slash at the end of the path and finds the files of the first in
    // place, so it also shows that they are replaced without leaving copies.
    for (const auto& folderPath : { path (target), path (target) + "/" })
    {
        SCOPED_TRACE (folderPath);
        const auto written = downloadAndUnzip (connection, server.url ("/s.zip"), folderPath);

        EXPECT_EQ (written, juce::StringArray (target.getChildFile ("First.svg").getFullPathName(),
                                               target.getChildFile ("Second.svg").getFullPathName()));
        EXPECT_EQ (contentOf (target.getChildFile ("First.svg")), "first");
        EXPECT_EQ (contentOf (target.getChildFile ("Second.svg")), "second");
        EXPECT_EQ (filesBelow (target), (std::vector<juce::String>{ "First.svg", "Second.svg" }));
    }
}

TEST_F (DownloadsTest, HiddenAndEmptyEntriesAreSkipped)
{
    // The first two have bare names that begin with a dot, and empty.txt has no data. The returned
    // list must name only what was written, not every entry in the archive.
    serveZip ("/h.zip", { { "__MACOSX/._Icon.svg", "fork" },
                          { ".DS_Store", "finder" },
                          { "Icon.svg", "icon" },
                          { "empty.txt", "" } });

    const auto written = downloadAndUnzip (connection, server.url ("/h.zip"), path (target));

    EXPECT_EQ (written, juce::StringArray (target.getChildFile ("Icon.svg").getFullPathName()));
    EXPECT_EQ (filesBelow (target), std::vector<juce::String>{ "Icon.svg" });
}

TEST_F (DownloadsTest, OnlyAHiddenEntryWritesNothingAndIsNoError)
{
    serveZip ("/only.zip", { { "__MACOSX/._x.vf2", "fork" } });
    const auto file = target.getChildFile ("x.vf2");

    EXPECT_TRUE (downloadAndUnzip (connection, server.url ("/only.zip"), path (file)).isEmpty());
    EXPECT_FALSE (file.exists());
    // "-" is what getLastError gives while no error is recorded, so skipping the only entry does
    // not count as a failure.
    EXPECT_EQ (connection.getLastError(), "-");
}

TEST_F (DownloadsTest, EntriesNeverLeaveTheFolder)
{
    // What is written keeps only the part after the last slash, so "../../evil1.txt" becomes
    // evil1.txt. The last three write nothing: ".." and "." name no file, and the name with
    // backslashes has no slash to cut at and is skipped whole.
    serveZip ("/evil.zip", { { "../../evil1.txt", "1" },
                             { "/abs/evil2.txt", "2" },
                             { "a/../../evil3.txt", "3" },
                             { "..\\..\\evil4.txt", "4" },
                             { "sub/..", "5" },
                             { "sub/.", "6" } });

    const auto written = downloadAndUnzip (connection, server.url ("/evil.zip"), path (target));

    EXPECT_EQ (written.size(), 3);
    EXPECT_EQ (filesBelow (target), (std::vector<juce::String>{ "evil1.txt", "evil2.txt", "evil3.txt" }));
    // Followed as a path, "a/../../evil3.txt" would land beside target, directly in the root,
    // where this listing would show it. The temporary folder lies below the root too, so a
    // download left there would also appear.
    EXPECT_EQ (filesBelow (folders.root()),
               (std::vector<juce::String>{ "target/evil1.txt", "target/evil2.txt", "target/evil3.txt" }))
        << "nothing outside the target folder";
}

//==============================================================================
// Failures and their texts

TEST_F (DownloadsTest, FailuresAndTheirTexts)
{
    // Shorter than the fixture's 3000 ms, because /stalled.zip only fails once this limit has
    // passed.
    Timing::get().httpStallLimitMs = 200;
    server.setRoute ("/text.zip", Response::ok ("this is not an archive"));
    server.setRoute ("/empty.zip", Response::empty());
    server.setRoute ("/dropped.zip", Response::dropped());
    server.setRoute ("/cut.zip", Response::cutShort (hexBytes (handMadeZip), 50));
    server.setRoute ("/stalled.zip", Response::stallInBody (hexBytes (handMadeZip), 50));
    server.setRoute ("/crc.zip", Response::ok (hexBytes (wrongCrcZip)));
    server.setRoute ("/size.zip", Response::ok (hexBytes (wrongSizeZip)));
    serveZip ("/three.zip", { { "a", "1" }, { "b", "2" }, { "c", "3" } });

    const auto file = target.getChildFile ("file.bin");
    const auto refused = LoopbackHttpServer::refusedUrl() + "x.zip";
    const auto url = [this] (const char* p) { return server.url (p); };

    // The text tells how far a call got. No answer at all gives "no connection", a body that
    // breaks off "Unable to download file", a whole body that is no archive "Unknown format", and
    // an entry that does not match its header "Unable to uncompress". /missing.zip has no route,
    // and whatever the server answers instead is treated like any other body that is no archive.
    // /three.zip is a good archive, but three entries need a folder and the path is a file.
    const struct
    {
        std::string url;
        std::string error;
    } cases[] = {
        { url ("/text.zip"), "Unknown format of " + url ("/text.zip") + " - 0 zip file entries: 0" },
        { url ("/empty.zip"), "Unknown format of " + url ("/empty.zip") + " - 0 zip file entries: 0" },
        { url ("/missing.zip"), "Unknown format of " + url ("/missing.zip") + " - 0 zip file entries: 0" },
        { refused, "Unable to download - no connection" },
        { url ("/dropped.zip"), "Unable to download - no connection" },
        { "http://archive.vorn-audio.invalid/x.zip", "Unable to download - no connection" },
        { url ("/cut.zip"), "Unable to download file: " + url ("/cut.zip") },
        { url ("/stalled.zip"), "Unable to download file: " + url ("/stalled.zip") },
        { url ("/crc.zip"), "Unable to uncompress " + url ("/crc.zip") },
        { url ("/size.zip"), "Unable to uncompress " + url ("/size.zip") },
        { url ("/three.zip"), "Multiple (3) entries in " + url ("/three.zip") + ". But input path (" +
                                  path (file) + ") isn't a directory!" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        // Written again for each row, so a row that damaged the file could not affect the next
        // one.
        ASSERT_TRUE (file.replaceWithText ("previous copy"));
        EXPECT_EQ (errorOf (c.url, path (file)), c.error);
        EXPECT_EQ (contentOf (file), "previous copy");
        EXPECT_EQ (filesBelow (target), std::vector<juce::String>{ "file.bin" }) << "no part left behind";
    }
}

TEST_F (DownloadsTest, ServerInErrorStateRefusesAtOnce)
{
    serveZip ("/m.zip", { { "m.vf2", "m" } });
    connection.setStatus (ServerStatus::Failed);

    EXPECT_EQ (errorOf (server.url ("/m.zip"), path (target.getChildFile ("m.vf2"))),
               "Unable to download - server is in an error state");
    // No request arrived, so the status is checked before the server is contacted.
    EXPECT_TRUE (server.servedPaths().empty());

    // Any other status lets the download go ahead, an unreachable server included.
    connection.setStatus (ServerStatus::Unreachable);
    EXPECT_EQ (
        downloadAndUnzip (connection, server.url ("/m.zip"), path (target.getChildFile ("m.vf2"))).size(), 1);
}

TEST_F (DownloadsTest, BadEntryLeavesEveryTargetAsItWas)
{
    // A good entry, then one whose CRC is wrong: the good one must not be written either.
    auto archive = ZipFixture::build ({ { "good.svg", "new good" }, { "bad.svg", "new bad", 0 } });
    // The entry is stored uncompressed, so its text can be found in the archive as it is. Changing
    // one letter leaves the CRC in the headers untouched, and the two no longer agree.
    const auto at = archive.rfind ("new bad");
    ASSERT_NE (at, std::string::npos);
    archive[at] = 'N';
    server.setRoute ("/pair.zip", Response::ok (archive));

    ASSERT_TRUE (target.getChildFile ("good.svg").replaceWithText ("old good"));
    ASSERT_TRUE (target.getChildFile ("bad.svg").replaceWithText ("old bad"));

    EXPECT_EQ (errorOf (server.url ("/pair.zip"), path (target)),
               "Unable to uncompress " + server.url ("/pair.zip"));
    EXPECT_EQ (contentOf (target.getChildFile ("good.svg")), "old good");
    EXPECT_EQ (contentOf (target.getChildFile ("bad.svg")), "old bad");
    // Data unpacked for good.svg before the bad entry was met must not stay beside the targets
    // either.
    EXPECT_EQ (filesBelow (target), (std::vector<juce::String>{ "bad.svg", "good.svg" }));
}

TEST_F (DownloadsTest, ACommitThatFailsPartWayPutsBackTheFilesBeforeIt)
{
    // The last target is a folder, so its rename fails after the two before it were made.
    serveZip ("/three.zip",
              { { "fresh.svg", "new fresh" }, { "old.svg", "new old" }, { "folder.svg", "x" } });
    // Each entry needs a different way back: fresh.svg had no earlier copy and must be deleted,
    // old.svg must get its previous text again, and folder.svg is never replaced because a folder
    // with a file in it stands there.
    ASSERT_TRUE (target.getChildFile ("old.svg").replaceWithText ("previous"));
    ASSERT_TRUE (target.getChildFile ("folder.svg/inside").create().wasOk());

    EXPECT_EQ (errorOf (server.url ("/three.zip"), path (target)),
               "Unable to save uncompressed data to file: " + path (target) + "/folder.svg");
    EXPECT_EQ (contentOf (target.getChildFile ("old.svg")), "previous");
    EXPECT_EQ (filesBelow (target), (std::vector<juce::String>{ "folder.svg/inside", "old.svg" }))
        << "the new file is gone again, and nothing kept for the way back stays behind";

    // The same archive once the folder is out of the way: every file is replaced.
    target.getChildFile ("folder.svg").deleteRecursively();
    // Success with the same archive shows that the failed call left nothing behind that blocks a
    // later one.
    EXPECT_EQ (downloadAndUnzip (connection, server.url ("/three.zip"), path (target)).size(), 3);
    EXPECT_EQ (contentOf (target.getChildFile ("old.svg")), "new old");
    EXPECT_EQ (filesBelow (target), (std::vector<juce::String>{ "folder.svg", "fresh.svg", "old.svg" }));
}

TEST_F (DownloadsTest, AnArchiveThatStatesTooMuchIsRefusedBeforeUnpacking)
{
    // Stored entries of a few bytes each, whose central headers state sizes (at offset 24) that
    // together pass the limit; the local headers are left as they are.
    const auto statingSizes = [] (std::vector<Entry> entries, std::vector<uint32_t> sizes)
    {
        // Entries and sizes are matched by position: the first size goes into the first central
        // header, and so on.
        auto archive = ZipFixture::build (entries);
        size_t at = 0;
        for (const auto size : sizes)
        {
            // PK 01 02 starts a central header. Moving on by 4 after each one makes the next
            // search find the following header and not the same one again.
            at = archive.find ("PK\x01\x02", at);
            // A lambda that returns a value cannot use ASSERT_NE, which returns without one, so
            // this check reports a failure but does not stop.
            EXPECT_NE (at, std::string::npos);
            for (int b = 0; b < 4; ++b)
                archive[at + 24 + (size_t) b] = (char) (size >> (8 * b));
            at += 4;
        }
        return archive;
    };
    // The limit is 1073741824, so half is 536870912. Two halves meet it exactly, and half + 1
    // passes it by one byte. Neither entry of /two.zip is too large alone, so the refusal shows
    // that the sizes are added up.
    const auto half = (uint32_t) (maxUnpackedArchiveBytes / 2);
    server.setRoute ("/one.zip", Response::ok (statingSizes ({ { "a.bin", "abc", 0 } }, { 0xFFFFFFFFu })));
    server.setRoute ("/two.zip", Response::ok (statingSizes ({ { "a.bin", "abc", 0 }, { "b.bin", "def", 0 } },
                                                             { half, half + 1 })));

    for (const auto* name : { "/one.zip", "/two.zip" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (errorOf (server.url (name), path (target)),
                   "Unable to uncompress " + server.url (name) +
                       " - it states more than 1073741824 bytes unpacked");
        EXPECT_EQ (filesBelow (target), std::vector<juce::String>())
            << "nothing was unpacked, not even beside";
    }

    // Up to the limit an archive is unpacked (and these then fail on their real sizes).
    server.setRoute ("/limit.zip", Response::ok (statingSizes (
                                       { { "a.bin", "abc", 0 }, { "b.bin", "def", 0 } }, { half, half })));
    // The missing "it states more than" ending shows that the size check let the archive through
    // and that unpacking failed, since each entry holds 3 bytes and not half the limit.
    EXPECT_EQ (errorOf (server.url ("/limit.zip"), path (target)),
               "Unable to uncompress " + server.url ("/limit.zip"));
}

TEST_F (DownloadsTest, LargeCompressedEntryArrivesWhole)
{
    std::string big;
    // Gives about 780000 digits, so a lost or doubled chunk changes the text. The largest product,
    // 199999 * 7919 = 1583792081, still fits in an int.
    for (int i = 0; i < 200000; ++i)
        big += std::to_string (i * 7919 % 10007);
    serveZip ("/fw.zip", { { "RKV-9.VFW", big } });
    const auto file = target.getChildFile ("RKV-9.VFW");

    downloadAndUnzip (connection, server.url ("/fw.zip"), path (file));
    EXPECT_EQ (contentOf (file), big);
}

//==============================================================================
// The temporary file

TEST (TemporaryDownloadSuffix, IsDlAndTheCounterInHex)
{
    // The digits are lower case and not padded: 25 is 0x19 and gives "dl19", and the largest
    // 32-bit value takes eight digits.
    EXPECT_EQ (temporaryDownloadSuffix (0), "dl0");
    EXPECT_EQ (temporaryDownloadSuffix (25), "dl19");
    EXPECT_EQ (temporaryDownloadSuffix (0xABCDEF), "dlabcdef");
    EXPECT_EQ (temporaryDownloadSuffix (0xFFFFFFFFu), "dlffffffff");
}

TEST_F (DownloadsTest, EachCallHasItsOwnTemporaryFileAndRemovesIt)
{
    // A full minute, so that the stalled download is still running when the temporary folder is
    // listed and ends through releaseStalls, not through the limit.
    Timing::get().httpStallLimitMs = 60000;
    server.setRoute ("/slow.zip", Response::stallInBody (hexBytes (handMadeZip), 20));
    const auto before = temporaryDownloads();

    std::vector<juce::String> seen;
    for (int call = 0; call < 2; ++call)
    {
        // Without this, the request of the first round could satisfy the wait in the second, and
        // the folder would be listed before the new download had begun.
        server.clearLog();
        std::string error;
        std::thread download (
            [&] { error = errorOf (server.url ("/slow.zip"), path (target.getChildFile ("a"))); });
        ASSERT_TRUE (server.waitForRequests (1));

        // The call is now inside its download: its temporary file exists.
        std::vector<juce::String> now = temporaryDownloads();
        std::vector<juce::String> added;
        std::set_difference (now.begin(), now.end(), before.begin(), before.end(),
                             std::back_inserter (added));
        // Exactly one new name: the call keeps one temporary file while it downloads.
        ASSERT_EQ (added.size(), 1u);
        seen.push_back (added[0]);

        // Must come before the join, because the call waits inside the stalled body until it is
        // released.
        server.releaseStalls();
        download.join();
        // The thread writes error, so it is read only after the join. A released stall still
        // counts as a broken download.
        EXPECT_EQ (error, "Unable to download file: " + server.url ("/slow.zip"));
    }

    EXPECT_EQ (temporaryDownloads(), before) << "no temporary file stays behind";

    // Consecutive calls count up by one.
    const auto counterOf = [] (const juce::String& name)
    { return (uint32_t) name.fromLastOccurrenceOf ("dl", false, false).getHexValue32(); };
    // The digits after the last "dl" are read back as hex, so a name ending in "dl19" gives 25.
    // Hex digits contain no l, so the last "dl" is the one from the suffix.
    EXPECT_EQ (counterOf (seen[1]), counterOf (seen[0]) + 1);
    EXPECT_TRUE (seen[0].endsWith (temporaryDownloadSuffix (counterOf (seen[0]))));
}

TEST_F (DownloadsTest, WrittenFilesAreLogged)
{
    std::vector<std::string> lines;
    // Guards lines, so the sink may be called from whichever thread logs.
    std::mutex lock;
    setDebugLogSink (
        [&] (const std::string& line)
        {
            std::lock_guard<std::mutex> guard (lock);
            lines.push_back (line);
        });
    serveZip ("/two.zip", { { "x.svg", "x" }, { "y.svg", "y" } });
    downloadAndUnzip (connection, server.url ("/two.zip"), path (target));
    // The sink refers to lines and lock, which are local to this test, so it must be removed
    // before they go out of scope.
    setDebugLogSink (nullptr);

    // The whole list is compared, so the lines must come in the order of the entries, and anything
    // else logged during the call would fail the test.
    EXPECT_EQ (lines,
               (std::vector<std::string>{ "Wrote local file: " + path (target.getChildFile ("x.svg")),
                                          "Wrote local file: " + path (target.getChildFile ("y.svg")) }));
}
} // namespace
