// The libraries' index store: whole writes in the framework's stream form, checked reads, and a
// damaged index set aside and rebuilt from the folder's files.

#include "libraries/store/PoolIndexStore.h"
#include "support/DebugLogCapture.h"
#include "support/FixtureBytes.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

namespace
{
// A library shaped like the patch pool's: groups below the root, entries below both.
PoolIndexStore::Schema poolSchema()
{
    using K = PoolIndexStore::Kind;
    // Each row of nodes gives a type, the parents it may have and the properties it must have.
    // Group names PoolRoot alone as a parent, so groups cannot nest, while an Entry may sit in the
    // root or in a group. The required lists are not exhaustive: sampleTree's root also carries
    // GroupCount, which is not named here, and still saves and loads.
    PoolIndexStore::Schema s;
    s.rootType = "PoolRoot";
    s.rootRequired = { { "name", K::text } };
    s.nodes = { { "Group", { "PoolRoot" }, { { "name", K::text } } },
                { "Entry", { "PoolRoot", "Group" }, { { "name", K::text }, { "filename", K::text } } } };
    return s;
}

juce::ValueTree entry (const juce::String& name)
{
    juce::ValueTree e ("Entry");
    e.setProperty ("name", name, nullptr);
    e.setProperty ("filename", name + ".bin", nullptr);
    return e;
}

// Order matters to the damage cases below, which reach in by position: child 0 is entry "a" and
// child 1 is the group that holds entry "b". Each call builds a new tree, so a test may alter its
// own freely.
juce::ValueTree sampleTree()
{
    juce::ValueTree root ("PoolRoot");
    root.setProperty ("name", "root", nullptr);
    root.setProperty ("GroupCount", 3, nullptr);
    juce::ValueTree group ("Group");
    group.setProperty ("name", "Live", nullptr);
    group.appendChild (entry ("b"), nullptr);
    root.appendChild (entry ("a"), nullptr);
    root.appendChild (group, nullptr);
    return root;
}

// Has no children, which tells it apart from the rebuilt tree of makeStore with its one entry.
juce::ValueTree defaultTree()
{
    juce::ValueTree root ("PoolRoot");
    root.setProperty ("name", "root", nullptr);
    return root;
}

// The expected bytes come from JUCE's own writer, so comparing with them ties the store's file to
// that format rather than to a copy of it kept here.
Bytes streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return toBytes (out.getMemoryBlock());
}

Bytes fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return toBytes (block);
}

class PoolIndexStoreTest : public ::testing::Test
{
protected:
    juce::File folder() const { return folders.root().getChildFile ("Library"); }
    juce::File index() const { return folder().getChildFile ("Pool.db"); }

    // The rebuild callback counts its calls in the fixture, so the store must not outlive it. Its
    // tree has one entry, "from files", which no other tree here holds, so a test can tell rebuilt
    // content from the default or the damaged index.
    PoolIndexStore makeStore()
    {
        return PoolIndexStore (index(), poolSchema(),
                               [this]
                               {
                                   ++rebuilds;
                                   auto root = defaultTree();
                                   root.appendChild (entry ("from files"), nullptr);
                                   return root;
                               });
    }

    juce::Array<juce::File> setAsideFiles() const
    {
        return folder().findChildFiles (juce::File::findFiles, false, "Pool.db.corrupt-*");
    }

    ScopedUserFolders folders;
    int rebuilds = 0;
};
} // namespace

TEST_F (PoolIndexStoreTest, WritesTheFrameworksStreamFormAndReadsItBack)
{
    auto store = makeStore();
    ASSERT_TRUE (store.save (sampleTree()));
    EXPECT_EQ (toHex (fileBytes (index())), toHex (streamOf (sampleTree())));

    PoolIndexStore::Outcome outcome{};
    const auto read = store.load (defaultTree, true, &outcome);
    EXPECT_EQ (outcome, PoolIndexStore::Outcome::read);
    EXPECT_TRUE (read.isEquivalentTo (sampleTree()));
    EXPECT_EQ (rebuilds, 0);
    // Only the index itself in the folder: the temporary went into it.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PoolIndexStoreTest, AMissingIndexGivesTheDefaultWrittenOnlyWhenAsked)
{
    for (const bool write : { false, true })
    {
        SCOPED_TRACE (write ? "written" : "not written");
        // With no file at the start, existsAsFile below can only be true if load wrote the index.
        index().deleteFile();
        auto store = makeStore();
        PoolIndexStore::Outcome outcome{};
        const auto tree = store.load (defaultTree, write, &outcome);
        EXPECT_EQ (outcome, PoolIndexStore::Outcome::missing);
        EXPECT_TRUE (tree.isEquivalentTo (defaultTree()));
        EXPECT_EQ (index().existsAsFile(), write);
        if (write)
        {
            EXPECT_EQ (toHex (fileBytes (index())), toHex (streamOf (defaultTree())));
        }
    }
    // A missing index is not a damaged one, so neither pass may call the rebuild.
    EXPECT_EQ (rebuilds, 0);
}

TEST_F (PoolIndexStoreTest, AnIndexThatFailsItsChecksIsSetAsideAndRebuilt)
{
    const auto whole = streamOf (sampleTree());
    // The root gets a valid name, so its type is the one thing the check can object to.
    const auto withRoot = [] (const char* type)
    {
        juce::ValueTree root (type);
        root.setProperty ("name", "root", nullptr);
        return streamOf (root);
    };
    auto foreignChild = sampleTree();
    foreignChild.appendChild (juce::ValueTree ("Patch"), nullptr);
    auto nestedGroup = sampleTree();
    // getChild returns a handle to the same node, so this changes nestedGroup itself. The inner
    // group has its name, which leaves the nesting as the only breach.
    nestedGroup.getChild (1).appendChild (juce::ValueTree ("Group").setProperty ("name", "x", nullptr),
                                          nullptr);
    auto withoutFilename = sampleTree();
    withoutFilename.getChild (0).removeProperty ("filename", nullptr);
    auto numberAsName = sampleTree();
    // Replaces the text "a.bin" with an integer: the property is present but of the wrong kind.
    numberAsName.getChild (0).setProperty ("filename", 12, nullptr);
    auto withArray = sampleTree();
    // No rule in the schema names "list", so it is the array value itself that must be refused.
    withArray.setProperty ("list", juce::Array<juce::var>{ 1, 2 }, nullptr);
    auto trailing = whole;
    trailing.push_back (0);

    // "PoolRoot", no properties, then a child count the 5 bytes left cannot hold.
    Bytes hugeCount = hexBytes ("506F6F6C526F6F7400 00 04FFFFFF7F");
    // A property value that claims more bytes than there are.
    Bytes longValue = hexBytes ("506F6F6C526F6F7400 01 6E616D6500 04FFFFFF7F 05 41");

    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        { "garbage", hexBytes ("DE AD BE EF 00 13 37 42 42 42") },
        { "cut short", Bytes (whole.begin(), whole.begin() + (std::ptrdiff_t) whole.size() / 2) },
        { "cut before its last byte", Bytes (whole.begin(), whole.end() - 1) },
        { "bytes after the tree", trailing },
        { "a foreign root", withRoot ("root") },
        { "a foreign child", streamOf (foreignChild) },
        { "a group inside a group", streamOf (nestedGroup) },
        { "an entry without its file name", streamOf (withoutFilename) },
        { "a file name that is a number", streamOf (numberAsName) },
        { "an array value", streamOf (withArray) },
        { "a child count beyond the data", hugeCount },
        { "a value longer than the data", longValue },
        { "empty", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty folder for each case keeps files set aside by earlier cases out of the count
        // below.
        folder().deleteRecursively();
        ASSERT_TRUE (folder().createDirectory());
        // The empty case still needs a file on disk: with none, load would report missing instead
        // of rebuilt.
        ASSERT_TRUE (c.bytes.empty() ? index().create().wasOk() : writeBytesToFile (index(), c.bytes));
        ASSERT_TRUE (index().existsAsFile());
        rebuilds = 0;

        DebugLogCapture log;
        auto store = makeStore();
        PoolIndexStore::Outcome outcome{};
        // The write flag is false, yet the index is rewritten below: the flag governs the default
        // for a missing index, not the repair of a damaged one.
        const auto tree = store.load (defaultTree, false, &outcome);

        EXPECT_EQ (outcome, PoolIndexStore::Outcome::rebuilt);
        EXPECT_EQ (rebuilds, 1);
        ASSERT_EQ (tree.getNumChildren(), 1);
        EXPECT_EQ (tree.getChild (0)["name"].toString(), "from files");
        EXPECT_TRUE (log.contains ("ERROR reading index"));

        // The damaged bytes are kept aside, whole; the rebuilt index replaces them at once.
        const auto aside = setAsideFiles();
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (store.getSetAsideFile(), aside[0]);
        EXPECT_EQ (toHex (fileBytes (aside[0])), toHex (c.bytes));
        EXPECT_EQ (toHex (fileBytes (index())), toHex (streamOf (tree)));
    }
}

TEST_F (PoolIndexStoreTest, ARebuildThatBreaksTheSchemaGivesTheDefault)
{
    ASSERT_TRUE (folder().createDirectory());
    ASSERT_TRUE (writeBytesToFile (index(), hexBytes ("01 02 03")));
    // This rebuild returns a root type the schema does not know, so its result is refused just as
    // a bad index is. The default takes its place and is written although the flag is false.
    PoolIndexStore store (index(), poolSchema(), [] { return juce::ValueTree ("Other"); });
    const auto tree = store.load (defaultTree, false);
    EXPECT_TRUE (tree.isEquivalentTo (defaultTree()));
    EXPECT_EQ (toHex (fileBytes (index())), toHex (streamOf (defaultTree())));
}

TEST_F (PoolIndexStoreTest, ATreeThatBreaksTheSchemaIsNotWritten)
{
    auto store = makeStore();
    // A good index has to be there first, so that the last check can show the refused saves left
    // its bytes alone.
    ASSERT_TRUE (store.save (sampleTree()));
    DebugLogCapture log;
    auto broken = sampleTree();
    broken.appendChild (juce::ValueTree ("Stray"), nullptr);
    EXPECT_FALSE (store.save (broken));
    EXPECT_FALSE (store.save (juce::ValueTree()));
    EXPECT_TRUE (log.contains ("ERROR writing index"));
    EXPECT_EQ (toHex (fileBytes (index())), toHex (streamOf (sampleTree())));
}
