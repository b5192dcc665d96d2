#include "platform/StagedFile.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::String> namesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        names.push_back (entry.getFile().getFileName());
    return names;
}

class StagedFileTest : public ::testing::Test
{
protected:
    ScopedUserFolders folders;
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
        StagedFile staged (target);
        staged.open()->writeText ("new", false, false, nullptr);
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
    StagedFile staged (folder);
    staged.open()->writeByte (7);
    EXPECT_TRUE (staged.finish (1));
    EXPECT_FALSE (staged.commit());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (deep.existsAsFile());
}
} // namespace
