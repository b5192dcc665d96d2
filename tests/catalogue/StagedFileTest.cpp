/*
 * Checks that a file is replaced either as a whole or not at all. A StagedFile writes to a
 * temporary next to its target, and the calls must come in the order open, write, finish with the
 * expected byte count, commit. Until the commit the target keeps its old content, and a temporary
 * that was not committed goes with its object. The tests therefore look at two things: the
 * target's content and the names left in its folder, also with several writers at once and after a
 * rollback.
 */
#include "platform/StagedFile.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace
{
// Hidden files are listed too, which matters because the temporaries' names begin with a dot. The
// names are sorted since a directory is read in no fixed order.
std::vector<juce::String> namesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        names.push_back (entry.getFile().getFileName());
    std::sort (names.begin(), names.end());
    return names;
}

class StagedFileTest : public ::testing::Test
{
protected:
    ScopedUserFolders folders;
    // Only the path is made here. The folder "data" does not exist until a test or a StagedFile
    // creates it.
    juce::File target = folders.root().getChildFile ("data/list.lst");
};

TEST_F (StagedFileTest, WholeWriteReplacesTheTarget)
{
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithText ("old"));

    StagedFile staged (target);
    auto* out = staged.open();
    ASSERT_NE (out, nullptr);
    out->writeText ("new text", false, false, nullptr);

    EXPECT_EQ (target.loadFileAsString(), "old") << "nothing changes before the commit";
    // "new text" has 8 bytes, and finish compares this count with what was written.
    EXPECT_TRUE (staged.finish (8));
    EXPECT_TRUE (staged.commit());
    EXPECT_EQ (target.loadFileAsString(), "new text");
    EXPECT_EQ (namesIn (target.getParentDirectory()), std::vector<juce::String>{ "list.lst" });
}

TEST_F (StagedFileTest, ShortOrUnfinishedWriteKeepsTheOldCopy)
{
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithText ("old"));

    {
        // The inner scopes destroy each StagedFile before the folder is listed, because its
        // temporary is removed with the object.
        StagedFile staged (target);
        staged.open()->writeText ("new", false, false, nullptr);
        // "new" has 3 bytes and 4 are announced, so finish fails, and the commit after it must
        // refuse as well.
        EXPECT_FALSE (staged.finish (4)) << "one byte missing";
        EXPECT_FALSE (staged.commit());
    }
    {
        StagedFile staged (target);
        staged.open()->writeText ("new", false, false, nullptr);
        EXPECT_FALSE (staged.commit()) << "not finished";
    }

    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (namesIn (target.getParentDirectory()), std::vector<juce::String>{ "list.lst" })
        << "the temporaries are gone";
}

TEST_F (StagedFileTest, MissingFoldersAreMadeAndAFolderIsNeverReplaced)
{
    const auto deep = folders.root().getChildFile ("a/b/c.bin");
    {
        StagedFile staged (deep);
        staged.open()->writeByte (7);
        EXPECT_TRUE (staged.finish (1));
        EXPECT_TRUE (staged.commit());
    }
    EXPECT_EQ (deep.getSize(), 1);

    const auto folder = folders.root().getChildFile ("a/b");
    // The target is an existing folder. Writing and finishing work, since they touch only the
    // temporary; it is the commit that must refuse, leaving the folder and the file inside it.
    StagedFile staged (folder);
    staged.open()->writeByte (7);
    EXPECT_TRUE (staged.finish (1));
    EXPECT_FALSE (staged.commit());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (deep.existsAsFile());
}
TEST_F (StagedFileTest, TemporariesAreNamedByProcessThreadAndCall)
{
    // A random name is only probably unique, and a check for it before its creation can be beaten by
    // another writer: the name is made unique instead, and the file made only when it is new.
    target.getParentDirectory().createDirectory();
    // Two objects with one target on one thread: process and thread are the same for both, so only
    // the part counted per call keeps their names apart.
    StagedFile here (target), again (target);
    ASSERT_NE (here.open(), nullptr);
    ASSERT_NE (again.open(), nullptr);
    std::thread other (
        [&]
        {
            StagedFile there (target);
            ASSERT_NE (there.open(), nullptr);

            // The two outer objects are still open while this thread runs, so together with its
            // own there are three temporaries.
            const auto names = namesIn (target.getParentDirectory());
            ASSERT_EQ (names.size(), 3u);
            const auto start = ".list.lst.tmp-" + juce::String ((juce::int64) getpid()) + "-";
            std::set<juce::String> threads;
            for (const auto& name : names)
            {
                EXPECT_TRUE (name.startsWith (start)) << name;
                // What follows the process id, up to the next "-", is the thread's part of the
                // name. The set keeps each value once.
                threads.insert (name.substring (start.length()).upToFirstOccurrenceOf ("-", false, false));
            }
            EXPECT_EQ (threads.size(), 2u) << "two writers on one thread, one on another";
        });
    other.join();
}

TEST_F (StagedFileTest, WritersOfOneTargetAtOnceEachCommitWhole)
{
    // The writers of a round open at once. Each writer's file has a length of its own, so a temporary
    // written by two is never whole.
    target.getParentDirectory().createDirectory();
    constexpr int writers = 8, rounds = 50;
    std::mutex lock;
    std::condition_variable changed;
    // round is the latest round released, with -1 for none yet, and done counts the finished
    // writes of all rounds. Both are guarded by the lock.
    int round = -1, done = 0;
    std::atomic<int> failed{ 0 };

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back (
            [&, w]
            {
                // Writer 0 writes 1000 times "a" and writer 7 writes 8000 times "h", so both the
                // letter and the length show whose file it is.
                const auto text = juce::String::repeatedString (
                    juce::String::charToString ((juce::juce_wchar) ('a' + w)), 1000 * (w + 1));
                for (int r = 0; r < rounds; ++r)
                {
                    {
                        std::unique_lock<std::mutex> guard (lock);
                        changed.wait (guard, [&] { return round >= r; });
                    }
                    {
                        StagedFile staged (target);
                        auto* out = staged.open();
                        if (out == nullptr)
                            ++failed;
                        else if (!out->writeText (text, false, false, nullptr) ||
                                 !staged.finish (text.length()) || !staged.commit())
                            ++failed;
                    }
                    std::lock_guard<std::mutex> guard (lock);
                    // Counted after a failure as well, or the main thread would wait forever. The
                    // StagedFile is already destroyed here, so its temporary no longer exists.
                    ++done;
                    changed.notify_all();
                }
            });

    for (int r = 0; r < rounds; ++r)
    {
        std::unique_lock<std::mutex> guard (lock);
        round = r;
        changed.notify_all();
        // A round is over when all 8 writers have reported: done is 8 after the first round and
        // 400 after the last. Only then is the next one released.
        changed.wait (guard, [&] { return done == writers * (r + 1); });
    }
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failed.load(), 0);
    const auto content = target.loadFileAsString();
    // Whichever writer committed last, the file must consist of a single letter. A mix of letters
    // would mean that two writers shared a temporary.
    EXPECT_EQ (content, juce::String::repeatedString (content.substring (0, 1), content.length()));
    EXPECT_EQ (content.length() % 1000, 0);
    EXPECT_EQ (namesIn (target.getParentDirectory()), std::vector<juce::String>{ "list.lst" });
}

TEST_F (StagedFileTest, RollBackPutsThePreviousCopyBack)
{
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto fresh = target.getSiblingFile ("fresh.lst");

    // Runs the steps up to finish and leaves the commit to the caller. strlen gives the byte
    // count, which fits because the texts are plain ASCII.
    const auto write = [] (StagedFile& staged, const char* text)
    {
        staged.open()->writeText (text, false, false, nullptr);
        return staged.finish ((juce::int64) strlen (text));
    };

    {
        // The three cases are a target that exists, one that does not, and one committed without
        // asking for the previous copy to be kept.
        StagedFile replacing (target), creating (fresh), plain (target.getSiblingFile ("plain.lst"));
        ASSERT_TRUE (write (replacing, "new"));
        ASSERT_TRUE (write (creating, "made"));
        ASSERT_TRUE (write (plain, "plain"));
        EXPECT_FALSE (replacing.rollBack()) << "nothing committed yet";

        // The argument true keeps what was there before, and rollBack depends on it. For a target
        // that did not exist, undoing means deleting the new file.
        ASSERT_TRUE (replacing.commit (true));
        ASSERT_TRUE (creating.commit (true));
        ASSERT_TRUE (plain.commit());
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (fresh.loadFileAsString(), "made");

        EXPECT_TRUE (replacing.rollBack());
        EXPECT_TRUE (creating.rollBack());
        EXPECT_FALSE (plain.rollBack()) << "committed without keeping the previous copy";
        EXPECT_FALSE (replacing.rollBack()) << "undone once";
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_FALSE (fresh.exists()) << "there was none before";
    }
    // Listed after the objects are gone, so a leftover temporary or kept copy would show up here.
    EXPECT_EQ (namesIn (target.getParentDirectory()), (std::vector<juce::String>{ "list.lst", "plain.lst" }));

    // A kept copy that is not needed goes with the object.
    {
        StagedFile replacing (target);
        ASSERT_TRUE (write (replacing, "newer"));
        ASSERT_TRUE (replacing.commit (true));
    }
    EXPECT_EQ (target.loadFileAsString(), "newer");
    EXPECT_EQ (namesIn (target.getParentDirectory()), (std::vector<juce::String>{ "list.lst", "plain.lst" }));
}
} // namespace
