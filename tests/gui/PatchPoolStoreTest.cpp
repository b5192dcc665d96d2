// The Patch Pool's store: its index "PatchPool.db" and the files in "Patches", adding, importing,
// deleting and undoing, file names made from patch names, a damaged index, files a crash left in
// Temp, the older version's folders, the drag out, and the writes to the device against the fakes.

#include "app/dialogs/TWDialogComponent.h"
#include "catalogue/formats/PatchData.h"
#include "constants/DataFolders.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "libraries/undo/UndoHistory.h"
#include "support/FakeDeviceController.h"
#include "support/FakePatchCompatibility.h"
#include "support/FakePatchStorage.h"
#include "support/MessageLoop.h"
#include "support/PatchBuilder.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// juce::Time counts months from zero, so 11 is December and backup names contain 20261227_03_04.
// The milliseconds matter as well, since they become part of the patch file names.
const juce::Time fixedTime (2026, 11, 27, 3, 4, 5, 678, true);

juce::File patchesFolder()
{
    return PatchPoolComponent::getPatchesDirectory();
}

// The index lies in the same folder as the patch files, so a test that deletes the folder also
// starts without an index.
juce::File indexFile()
{
    return patchesFolder().getChildFile ("PatchPool.db");
}

// The patch is parsed from built data, not filled in by hand, so the file the pool writes from it
// can be read back.
DevicePatch patchNamed (const std::string& name, uint32_t slot = 0)
{
    DevicePatch patch;
    EXPECT_TRUE (parsePatchData (PatchBuilder().name (name).block(), patch));
    patch.index = slot;
    return patch;
}

/** A patch whose file cannot be read back: its data is no patch. */
DevicePatch brokenPatch (uint32_t slot)
{
    DevicePatch patch;
    patch.name = "BROKEN";
    patch.index = slot;
    patch.rawData = std::make_shared<juce::MemoryBlock> ("not a patch", 11);
    return patch;
}

// Reads the file anew at each call, so a test sees what was really written and not the pool's tree
// in memory. A missing file gives an invalid tree, which has no children and an empty shape.
juce::ValueTree indexOnDisk()
{
    juce::FileInputStream in (indexFile());
    return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
}

/** The tree as "name" lists: a group as "name[child child]". */
std::string shape (const juce::ValueTree& node)
{
    // Siblings keep their order and are parted by one space. A group G of a and b followed by a
    // patch p gives "G[a b] p", and a group without children would still show its brackets.
    std::string out;
    for (const auto& child : node)
    {
        if (!out.empty())
            out += " ";
        out += child["name"].toString().toStdString();
        if (child.getType() == juce::Identifier ("PatchGroup"))
            out += "[" + shape (child) + "]";
    }
    return out;
}

// These tests run the pool on real files in the test's own user folders, with fakes in place of
// the device. An operation is checked in up to three places that must agree: the tree in memory
// from root(), the index read back by indexOnDisk(), and the files in the pool folder. Calling
// makePool() again over the same folders plays the part of a restart.
class PatchPoolStoreTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        getUndoManager()->clearUndoHistory();
        status.state = DeviceState::Connected;
        // Ten patches mean slots 0 to 9; the slots expected in the copy and restore tests below
        // depend on this number.
        storage.fill (10);
    }

    void TearDown() override
    {
        // Messages close while the pool exists, and the undo history is emptied once it is gone,
        // so no step from this test remains for the next.
        closeMessages();
        pool.reset();
        getUndoManager()->clearUndoHistory();
        MessageThreadTest::TearDown();
    }

    PatchPoolComponent& makePool()
    {
        closeMessages();
        // The old pool must be gone before the new one is made. Assigning directly would build the
        // second while the first is still alive, with both working on the same index and Temp
        // folder.
        pool.reset();
        pool = std::make_unique<PatchPoolComponent> (status, storage, compatibility, compatibility);
        // The clock is set after construction, so names made while the pool loads its store do not
        // use fixedTime.
        pool->setClock ([] { return fixedTime; });
        return *pool;
    }

    void closeMessages()
    {
        if (pool == nullptr)
            return;
        for (auto* window : { pool->getRestoreMessage(), pool->getFailureMessage() })
            if (window != nullptr)
                window->exitModalState (0);
        // The windows finish closing in the message loop, so it runs briefly before the caller
        // goes on.
        pumpFor (20);
    }

    // A ValueTree is a handle to shared data: changes made through it reach the pool's own tree,
    // and a test that needs the earlier state must take createCopy().
    juce::ValueTree root() { return pool->getRootNode(); }

    /** The row of the node, its group opened first. */
    PatchPoolItem* itemOf (const juce::ValueTree& node)
    {
        auto* parentItem = static_cast<juce::TreeViewItem*> (pool->getRootItem());
        if (node.getParent() != root())
        {
            // Rows inside a closed group may not exist yet, so the parent's row is found and
            // opened first, one call for each level up to the root.
            auto* groupItem = itemOf (node.getParent());
            groupItem->setOpen (true);
            // A closed group's rows made by a change inside it are dropped as it opens.
            if (groupItem->getNumSubItems() != node.getParent().getNumChildren())
                groupItem->refreshSubItems();
            parentItem = groupItem;
        }
        // Comparing two ValueTrees with == asks whether they are the same node, not whether their
        // contents match, so two patches of one name are told apart.
        for (int i = 0; i < parentItem->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PatchPoolItem*> (parentItem->getSubItem (i));
                item->getNode() == node)
                return item;
        return nullptr;
    }

    void select (const std::vector<juce::ValueTree>& nodes)
    {
        // The selection is cleared once and each row is then added to it, which allows groups and
        // single patches to be selected together. A row that is not found ends this helper early
        // but not the test.
        pool->getTreeView().clearSelectedItems();
        for (const auto& node : nodes)
        {
            auto* item = itemOf (node);
            ASSERT_NE (item, nullptr);
            item->setSelected (true, false);
        }
    }

    /** A group of the names added with nothing selected. */
    juce::ValueTree addGroup (const std::vector<std::string>& names, juce::String groupName = {},
                              bool backup = false)
    {
        std::vector<DevicePatch> patches;
        // The position becomes the slot, so a backup made of "A" and "B" records slots 0 and 1.
        for (size_t i = 0; i < names.size(); ++i)
            patches.push_back (patchNamed (names[i], (uint32_t) i));
        pool->getTreeView().clearSelectedItems();
        // `groupName` is taken by value because this call also writes to it: an empty name comes
        // back as the one the pool chose. At least two names are needed for a group, as a lone
        // patch is added without one.
        pool->addPatchGroup (patches, -1, backup, groupName);
        return root().getChild (root().getNumChildren() - 1);
    }

    juce::File writeVpch (const juce::File& folder, const juce::String& fileName, const std::string& name)
    {
        const auto file = folder.getChildFile (fileName);
        // createDirectory also succeeds for a folder that exists, so several files can be written
        // to one folder in turn.
        EXPECT_TRUE (folder.createDirectory());
        EXPECT_TRUE (PatchBuilder().name (name).writeTo (file));
        return file;
    }

    // Members are destroyed in reverse order, so the folders and the fakes declared before the
    // pool outlive it even if TearDown did not reset it.
    ScopedUserFolders folders;
    FakeDeviceController status;
    FakePatchStorage storage;
    FakePatchCompatibility compatibility;
    std::unique_ptr<PatchPoolComponent> pool;
};
} // namespace

TEST_F (PatchPoolStoreTest, AFirstStartShowsTheDefaultTreeAndWritesNothing)
{
    makePool();
    EXPECT_EQ (root().getType(), juce::Identifier ("PoolRoot"));
    EXPECT_EQ (root()["name"].toString(), "root");
    // GroupCount is the number the next automatic group name will take, so the first group of a
    // fresh pool is number 1.
    EXPECT_EQ ((int) root()["GroupCount"], 1);
    EXPECT_EQ (root().getNumChildren(), 0);
    EXPECT_TRUE (patchesFolder().isDirectory());
    // Starting creates the folder alone; the index is written with the first change.
    EXPECT_FALSE (indexFile().exists());
}

TEST_F (PatchPoolStoreTest, TheIndexComesBackAsItWasWritten)
{
    makePool();
    addGroup ({ "A", "B" });
    addGroup ({ "X", "Y", "Z" }, {}, true);
    pool->getTreeView().clearSelectedItems();
    juce::String name;
    pool->addPatchGroup ({ patchNamed ("Solo") }, -1, false, name);
    // A deep copy is needed, because root() alone would still point to the tree the first pool
    // worked on.
    const auto written = root().createCopy();

    makePool();
    EXPECT_TRUE (root().isEquivalentTo (written)) << root().toXmlString();
    EXPECT_TRUE (indexOnDisk().isEquivalentTo (written));
    // The backup's name is put together from the model name, which the fake gives as "---", and
    // the date, hour and minute of the fixed clock.
    EXPECT_EQ (shape (root()), "New Patch Group 1[A B] Backup_---_20261227_03_04[X Y Z] Solo");
    // "Solo" has no children, so the inner loop passes over it and checks the five patches inside
    // the groups.
    for (const auto& group : root())
        for (const auto& patch : group)
            EXPECT_TRUE (patchesFolder().getChildFile (patch["filename"].toString()).existsAsFile());
}

TEST_F (PatchPoolStoreTest, AutomaticGroupNamesCountFromTheIndex)
{
    struct Case
    {
        const char* what;
        bool writeIndexWithoutCount;
        std::vector<std::string> names;
        int countAfter;
    };
    const Case cases[] = {
        { "default tree", false, { "New Patch Group 1", "New Patch Group 2" }, 3 },
        { "no GroupCount", true, { "New Patch Group 0", "New Patch Group 1" }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        pool.reset();
        // FileOutputStream appends to a file that exists, so the index of the previous case has to
        // go before a bare one is written.
        indexFile().deleteFile();
        if (c.writeIndexWithoutCount)
        {
            // An index without GroupCount reads as zero, so its first group is number 0 and the
            // count after two groups is 2, where the default tree ends at 3. The stream is closed
            // at the end of this block, before the pool reads the file.
            juce::ValueTree bare ("PoolRoot");
            bare.setProperty ("name", "root", nullptr);
            patchesFolder().createDirectory();
            juce::FileOutputStream out (indexFile());
            bare.writeToStream (out);
        }
        makePool();
        std::vector<std::string> names;
        for (int i = 0; i < 2; ++i)
            names.push_back (addGroup ({ "A", "B" })["name"].toString().toStdString());
        EXPECT_EQ (names, c.names);
        EXPECT_EQ ((int) root()["GroupCount"], c.countAfter);
        EXPECT_EQ ((int) indexOnDisk()["GroupCount"], c.countAfter);
    }
}

TEST_F (PatchPoolStoreTest, NewPatchesArePlacedBesideTheSelection)
{
    struct Case
    {
        const char* what;
        int selectGroupChild; // -1: nothing; else the child of group G selected
        std::vector<std::string> patches;
        bool backup;
        std::string model;
        std::string expected;
    };
    // A single patch takes the index of the selected one, so with b selected N goes between a and
    // b. Several patches become a group that takes the place of the selected patch's group in the
    // root and pushes G back. A backup ignores the selection and goes to the end.
    const Case cases[] = {
        { "one, nothing selected", -1, { "N" }, false, "---", "G[a b c] p N" },
        { "one, a patch in a group", 1, { "N" }, false, "---", "G[a N b c] p" },
        { "several, nothing selected", -1, { "N", "M" }, false, "---", "G[a b c] p New Patch Group 1[N M]" },
        { "several, a patch in a group", 1, { "N", "M" }, false, "---", "New Patch Group 1[N M] G[a b c] p" },
        { "a backup with a patch selected",
          1,
          { "N", "M" },
          true,
          "RKV-9",
          "G[a b c] p Backup_RKV-9_20261227_03_04[N M]" },
        { "a backup with no model known",
          -1,
          { "N", "M" },
          true,
          "---",
          "G[a b c] p Backup_---_20261227_03_04[N M]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        pool.reset();
        // This removes the index along with the patch files, so each case counts its groups from 1
        // again.
        patchesFolder().deleteRecursively();
        compatibility.setModelName (c.model);
        makePool();
        addGroup ({ "a", "b", "c" }, "G");
        juce::String unused;
        pool->addPatchGroup ({ patchNamed ("p") }, -1, false, unused);
        if (c.selectGroupChild >= 0)
            select ({ root().getChild (0).getChild (c.selectGroupChild) });

        std::vector<DevicePatch> patches;
        for (const auto& name : c.patches)
            patches.push_back (patchNamed (name));
        juce::String groupName;
        pool->addPatchGroup (patches, -1, c.backup, groupName);
        EXPECT_EQ (shape (root()), c.expected);
        EXPECT_EQ (shape (indexOnDisk()), c.expected);
        // The name handed back must be the one in the tree. The bracket added to it makes sure
        // that a group was found and not a patch of that name.
        if (c.patches.size() > 1)
        {
            EXPECT_NE (c.expected.find (groupName.toStdString() + "["), std::string::npos);
        }
    }
}

TEST_F (PatchPoolStoreTest, OneFileImportedBesideASelectionGoesToTheEndOfThatGroup)
{
    // The root holds fewer children than the group: an index counted in the root would put the
    // patch in the middle of the group.
    makePool();
    addGroup ({ "a", "b", "c", "d", "e" }, "G");
    // The first child is selected, yet the import goes behind the last one, unlike addPatchGroup,
    // which would insert at the selected position. The root's single child would give index 1,
    // between a and b.
    select ({ root().getChild (0).getChild (0) });
    const auto file = writeVpch (folders.root().getChildFile ("in"), "one.vpch", "NEW");
    pool->importPatchFiles (juce::StringArray (file.getFullPathName()), {}, false);
    EXPECT_EQ (shape (root()), "G[a b c d e NEW]");
}

TEST_F (PatchPoolStoreTest, TwoPatchesOfOneNameInOneMillisecondGetTwoFiles)
{
    makePool();
    auto group = addGroup ({ "Same", "Same" });
    // The clock stands still, so both patches ask for the same file name and the second has to
    // take the suffix _2.
    const auto ms = juce::String (fixedTime.toMilliseconds());
    EXPECT_EQ (group.getChild (0)["filename"].toString(), "Same-" + ms + ".vpch");
    EXPECT_EQ (group.getChild (1)["filename"].toString(), "Same-" + ms + "_2.vpch");
}

TEST_F (PatchPoolStoreTest, ImportsTakeTheReadableFilesInNaturalOrder)
{
    makePool();
    const auto in = folders.root().getChildFile ("in");
    juce::StringArray paths;
    // The paths are given in the order p10, p2, p1. Plain text order would give p1, p10, p2;
    // natural order compares the numbers and puts p2 before p10.
    for (const auto* name : { "p10", "p2", "p1" })
        paths.add (writeVpch (in, juce::String (name) + ".vpch", name).getFullPathName());
    // This file holds a readable patch, so its extension alone keeps it out. The next one has the
    // right extension and unreadable contents.
    paths.add (writeVpch (in, "other.txt", "TXT").getFullPathName());
    in.getChildFile ("bad.vpch").replaceWithText ("not a patch");
    paths.add (in.getChildFile ("bad.vpch").getFullPathName());

    pool->importPatchFiles (paths, "Collection", false);
    EXPECT_EQ (shape (root()), "Collection[p1 p2 p10]");
    EXPECT_EQ ((int) root()["GroupCount"], 1) << "a named group takes no number";

    // A single readable file is a single patch, not a group.
    pool->getTreeView().clearSelectedItems();
    // paths[0] is still p10, since the import sorts without touching the caller's list. That it
    // can be imported a second time also shows that the source file is left in place.
    pool->importPatchFiles (juce::StringArray (paths[0]), "Collection", false);
    EXPECT_EQ (shape (root()), "Collection[p1 p2 p10] p10");
}

TEST_F (PatchPoolStoreTest, OnlyUnreadableFilesChangeNothing)
{
    makePool();
    addGroup ({ "A", "B" });
    const auto before = indexOnDisk().createCopy();
    // The history is emptied after the group was added, so canUndo() below speaks of the failed
    // import alone.
    getUndoManager()->clearUndoHistory();

    const auto in = folders.root().getChildFile ("in");
    in.createDirectory();
    in.getChildFile ("bad.vpch").replaceWithText ("not a patch");
    in.getChildFile ("empty.vpch").create();
    // Three ways to fail in one call: contents that are no patch, a file of zero bytes and a path
    // that does not exist.
    pool->importPatchFiles ({ in.getChildFile ("bad.vpch").getFullPathName(),
                              in.getChildFile ("empty.vpch").getFullPathName(),
                              in.getChildFile ("missing.vpch").getFullPathName() },
                            {}, false);
    EXPECT_TRUE (indexOnDisk().isEquivalentTo (before));
    EXPECT_EQ (root().getNumChildren(), 1);
    EXPECT_FALSE (getUndoManager()->canUndo());
}

TEST_F (PatchPoolStoreTest, AGroupIsAddedOnlyWithPatchesInIt)
{
    makePool();
    juce::String name;
    pool->addPatchGroup ({ brokenPatch (0), brokenPatch (1) }, -1, false, name);
    EXPECT_EQ (root().getNumChildren(), 0);
    // A group that fails as a whole uses up no number, so the next automatic name is still number
    // 1.
    EXPECT_EQ ((int) root()["GroupCount"], 1);
    EXPECT_TRUE (name.isEmpty());
    EXPECT_EQ (patchesFolder().findChildFiles (juce::File::findFiles, false, "*.vpch").size(), 0)
        << "a file that does not read back does not stay";
}

TEST_F (PatchPoolStoreTest, NamesBecomeOnePlainFileInThePoolFolder)
{
    struct Case
    {
        std::string name;
        std::string filePrefix;
    };
    // Slashes, backslashes and control characters become underscores, a leading dot or tilde gets
    // an underscore in front, and an empty name becomes "Patch". The string with \x01 is joined
    // from two parts because the escape would otherwise take the following b as another hex digit.
    const Case cases[] = {
        { "AC/DC", "AC_DC-" }, { "~x", "_~x-" }, { "..", "_..-" },
        { ".x", "_.x-" },      { "", "Patch-" }, { std::string ("a\x01") + "b", "a_b-" },
        { "a\\b", "a_b-" },
    };
    makePool();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DevicePatch patch = patchNamed ("tmp");
        // The name is replaced after parsing, so the data stays readable whatever the name
        // contains.
        patch.name = c.name;
        juce::String unused;
        pool->getTreeView().clearSelectedItems();
        pool->addPatchGroup ({ patch }, -1, false, unused);
        const auto node = root().getChild (root().getNumChildren() - 1);
        const auto fileName = node["filename"].toString();
        EXPECT_TRUE (fileName.startsWith (c.filePrefix)) << fileName;
        EXPECT_TRUE (fileName.endsWith (".vpch"));
        const auto file = patchesFolder().getChildFile (fileName);
        // getChildFile follows ".." and may take a leading tilde as an absolute path, so a name
        // passed on unchanged could end up outside the folder.
        EXPECT_EQ (file.getParentDirectory(), patchesFolder());
        EXPECT_TRUE (file.existsAsFile());
    }
    // Only the pool's files and its index, nothing beside or below.
    EXPECT_EQ (patchesFolder().findChildFiles (juce::File::findDirectories, true, "*").size(), 0);
    // The one entry allowed in the parent folder is the pool folder itself.
    EXPECT_EQ (patchesFolder()
                   .getParentDirectory()
                   .findChildFiles (juce::File::findFilesAndDirectories, false, "*")
                   .size(),
               1);
}

TEST_F (PatchPoolStoreTest, TheNodeKeepsThePatchNameWhileTheFileNameIsPlain)
{
    makePool();
    PatchBuilder builder;
    // Here the name is part of the patch data itself, not set on the patch afterwards as in the
    // test above.
    builder.name ("AC/DC");
    DevicePatch patch;
    ASSERT_TRUE (parsePatchData (builder.block(), patch));
    juce::String unused;
    pool->addPatchGroup ({ patch }, -1, false, unused);
    EXPECT_EQ (root().getChild (0)["name"].toString(), "AC/DC");
    EXPECT_TRUE (root().getChild (0)["filename"].toString().startsWith ("AC_DC-"));
}

TEST_F (PatchPoolStoreTest, ADamagedIndexIsSetAsideAndRebuiltFromThePatchFiles)
{
    makePool();
    addGroup ({ "A", "B" });
    // The pool is closed before its files are changed, so the next one meets the damage while it
    // loads.
    pool.reset();
    // Unreadable and foreign files are left out of the rebuilt index.
    patchesFolder().getChildFile ("junk-5.vpch").replaceWithText ("no patch");
    patchesFolder().getChildFile ("notes.txt").replaceWithText ("x");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (indexFile().loadFileAsData (bytes));
    // Half of the bytes leaves an index that breaks off in the middle.
    bytes.setSize (bytes.getSize() / 2);
    ASSERT_TRUE (indexFile().replaceWithData (bytes.getData(), bytes.getSize()));

    makePool();
    // The groups were known to the index alone, so the rebuilt tree lists A and B directly under
    // the root.
    EXPECT_EQ (shape (root()), "A B");
    for (const auto& node : root())
        EXPECT_EQ (node.getType(), juce::Identifier ("Patch"));
    EXPECT_TRUE (pool->getIndexStore().getSetAsideFile().existsAsFile());
    // The size matches the cut index, so the damaged file was kept as it was found.
    EXPECT_EQ (pool->getIndexStore().getSetAsideFile().getSize(), (juce::int64) bytes.getSize());
    // The rebuilt index is written during the start, without waiting for a change.
    EXPECT_TRUE (indexOnDisk().isEquivalentTo (root()));
}

TEST_F (PatchPoolStoreTest, FilesACrashLeftInTempComeBack)
{
    makePool();
    auto group = addGroup ({ "A", "B", "C" });
    // A and C are moved to Temp and B stays, so the start has to bring back single files and not a
    // whole group.
    const auto names = { group.getChild (0)["filename"].toString(),
                         group.getChild (2)["filename"].toString() };
    pool.reset();

    // The files were moved into Temp and the process ended before the index was written.
    const auto temp = DataFolders::libraries().getChildFile ("Temp").getChildFile ("Patches");
    ASSERT_TRUE (temp.createDirectory());
    for (const auto& name : names)
        ASSERT_TRUE (patchesFolder().getChildFile (name).moveFileTo (temp.getChildFile (name)));
    // No index entry names this file, so it counts as deleted: it is not brought back, and it goes
    // when the pool is destroyed.
    temp.getChildFile ("unlisted.vpch").replaceWithText ("deleted for good");

    makePool();
    for (const auto& name : names)
    {
        EXPECT_TRUE (patchesFolder().getChildFile (name).existsAsFile()) << name;
        EXPECT_FALSE (temp.getChildFile (name).exists()) << name;
    }
    EXPECT_FALSE (patchesFolder().getChildFile ("unlisted.vpch").exists());
    pool.reset();
    // Temp is removed with the pool, so listed files must have been moved out before; the loop
    // below makes sure they did not go with it.
    EXPECT_FALSE (temp.exists()) << "what is not listed goes with the pool";
    for (const auto& name : names)
        EXPECT_TRUE (patchesFolder().getChildFile (name).existsAsFile()) << name;
}

TEST_F (PatchPoolStoreTest, DeletingMovesFilesToTempAndRemovesEmptyGroups)
{
    makePool();
    auto kept = addGroup ({ "K1", "K2" });
    auto doomed = addGroup ({ "D1", "D2", "D3" });
    auto lonely = addGroup ({ "L1", "L2" });
    std::vector<juce::String> doomedFiles;
    // The file names are collected first, because the nodes leave the tree when they are deleted.
    for (const auto& child : doomed)
        doomedFiles.push_back (child["filename"].toString());
    doomedFiles.push_back (lonely.getChild (0)["filename"].toString());
    const auto temp = pool->getTempFolder().getTempFolder();

    // A whole group, and one patch of another.
    select ({ doomed, lonely.getChild (0) });
    pool->deleteSelectedItems();
    // The group that lost one of its two patches stays with L2, and the remaining groups keep
    // their numbers.
    EXPECT_EQ (shape (root()), "New Patch Group 1[K1 K2] New Patch Group 3[L2]");
    EXPECT_EQ (shape (indexOnDisk()), shape (root()));
    for (const auto& name : doomedFiles)
    {
        EXPECT_FALSE (patchesFolder().getChildFile (name).exists()) << name;
        EXPECT_TRUE (temp.getChildFile (name).existsAsFile()) << name;
    }

    // One step brings back both deletions at their old places: group 2 returns between 1 and 3,
    // and L1 returns in front of L2.
    ASSERT_TRUE (getUndoManager()->undo());
    EXPECT_EQ (shape (root()),
               "New Patch Group 1[K1 K2] New Patch Group 2[D1 D2 D3] New Patch Group 3[L1 L2]");
    EXPECT_EQ (shape (indexOnDisk()), shape (root()));
    for (const auto& name : doomedFiles)
        EXPECT_TRUE (patchesFolder().getChildFile (name).existsAsFile()) << name;

    // The last patch of a group takes the group with it.
    select ({ root().getChild (2).getChild (0), root().getChild (2).getChild (1) });
    pool->deleteSelectedItems();
    EXPECT_EQ (shape (indexOnDisk()), "New Patch Group 1[K1 K2] New Patch Group 2[D1 D2 D3]");
}

TEST_F (PatchPoolStoreTest, EveryUndoFromTheApplicationRewritesTheIndex)
{
    struct Case
    {
        const char* what;
        // The operations are run later, once the pool of their case exists, so root() inside them
        // refers to that pool and its group of A and B.
        std::function<void()> operation;
    };
    const auto in = folders.root().getChildFile ("in");
    const Case cases[] = {
        { "one patch added",
          [this]
          {
              juce::String n;
              pool->addPatchGroup ({ patchNamed ("ONE") }, -1, false, n);
          } },
        { "a group added",
          [this] {
              addGroup ({ "G1", "G2" });
          } },
        { "a backup made",
          [this] {
              addGroup ({ "B1", "B2" }, {}, true);
          } },
        { "files imported",
          [this, in]
          {
              pool->importPatchFiles ({ writeVpch (in, "i1.vpch", "I1").getFullPathName(),
                                        writeVpch (in, "i2.vpch", "I2").getFullPathName() },
                                      "Imported", false);
          } },
        { "a patch deleted",
          [this]
          {
              select ({ root().getChild (0).getChild (0) });
              pool->deleteSelectedItems();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        pool.reset();
        patchesFolder().deleteRecursively();
        makePool();
        addGroup ({ "A", "B" });
        auto before = root().createCopy();
        c.operation();
        ASSERT_FALSE (root().isEquivalentTo (before));
        // A single undo must take back the whole operation, even when it added several patches.
        ASSERT_TRUE (getUndoManager()->undo());
        // The group counter is not part of the history: a name once given is not given again.
        before.setProperty ("GroupCount", root()["GroupCount"], nullptr);
        EXPECT_TRUE (root().isEquivalentTo (before));
        EXPECT_TRUE (indexOnDisk().isEquivalentTo (before)) << indexOnDisk().toXmlString();
        for (const auto& node : root().getChild (0))
            EXPECT_TRUE (patchesFolder().getChildFile (node["filename"].toString()).existsAsFile());
        // Exactly the files of A and B remain: files of added patches have left the folder again,
        // and the deleted one is back.
        EXPECT_EQ (patchesFolder().findChildFiles (juce::File::findFiles, false, "*.vpch").size(), 2);
    }
}

TEST_F (PatchPoolStoreTest, ABackupRecordsEachSlotAndSaysWhatItLeftOut)
{
    makePool();
    juce::String name;
    pool->addPatchGroup ({ patchNamed ("S0", 0), brokenPatch (1), patchNamed ("S2", 2) }, -1, true, name);
    // The failure message appears through the message loop, so the loop runs before it is looked
    // for.
    pumpFor (50);
    const auto backup = root().getChild (0);
    ASSERT_EQ (backup.getNumChildren(), 2);
    EXPECT_EQ ((int) backup.getChild (0)["slot"], 0);
    // The second child records slot 2, not its position 1, so the gap left by the broken patch is
    // kept.
    EXPECT_EQ ((int) backup.getChild (1)["slot"], 2);
    EXPECT_EQ (pool->getLastBackupFailures(), std::vector<uint32_t> ({ 1 }));
    ASSERT_NE (pool->getFailureMessage(), nullptr);
    auto* message = dynamic_cast<TWDialogComponent*> (pool->getFailureMessage()->getContentComponent());
    ASSERT_NE (message, nullptr);
    // The list of failures counts slots from zero and the message from one, so slot 1 is shown as
    // 2.
    EXPECT_TRUE (message->getMessage().endsWith (": 2")) << message->getMessage();
}

TEST_F (PatchPoolStoreTest, TheDragOutOffersOnlyTheCopiesThatExist)
{
    makePool();
    // "One" occurs twice and two names contain a slash, so the copies need numbers to stay apart
    // and underscores to be valid file names.
    auto group = addGroup ({ "One", "Two", "One", "AC/DC" }, "My/Group");
    juce::String n;
    pool->addPatchGroup ({ patchNamed ("Solo") }, -1, false, n);
    // The second patch's file is gone.
    patchesFolder().getChildFile (group.getChild (1)["filename"].toString()).deleteFile();
    // The copies for a drag go to a Temp folder inside the pool folder, which is not the Temp that
    // holds deleted patches.
    const auto dragFolder = patchesFolder().getChildFile ("Temp");

    struct Case
    {
        const char* what;
        std::function<std::vector<juce::ValueTree>()> selection;
        std::vector<std::string> offered; // relative to the drag folder
        std::vector<std::string> inFolder;
    };
    // A single patch is offered as a file under its own name, a group as one folder of numbered
    // files. The numbers are positions in the group, so the missing second patch leaves a gap: 1,
    // 3, 4. If no copy could be made, the drag is refused.
    const Case cases[] = {
        { "one patch",
          [&] { return std::vector<juce::ValueTree>{ root().getChild (1) }; },
          { "Solo.vpch" },
          {} },
        { "one group",
          [&] { return std::vector<juce::ValueTree>{ root().getChild (0) }; },
          { "My_Group" },
          { "1 - One.vpch", "3 - One.vpch", "4 - AC_DC.vpch" } },
        { "a missing patch alone",
          [&] { return std::vector<juce::ValueTree>{ root().getChild (0).getChild (1) }; },
          {},
          {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        select (c.selection());
        juce::StringArray files;
        bool canMove = false;
        const bool offered = pool->shouldDropFilesWhenDraggedExternally (
            juce::DragAndDropTarget::SourceDetails (juce::var(), nullptr, {}), files, canMove);
        EXPECT_EQ (offered, !c.offered.empty());
        std::vector<std::string> names;
        for (const auto& f : files)
        {
            EXPECT_TRUE (juce::File (f).exists()) << f;
            EXPECT_EQ (juce::File (f).getParentDirectory(), dragFolder);
            names.push_back (juce::File (f).getFileName().toStdString());
        }
        EXPECT_EQ (names, c.offered);
        if (!c.inFolder.empty() && files.size() == 1)
        {
            std::vector<std::string> inside;
            for (const auto& f : juce::File (files[0]).findChildFiles (juce::File::findFiles, false, "*"))
                inside.push_back (f.getFileName().toStdString());
            // findChildFiles promises no order, so the names are sorted before they are compared.
            std::sort (inside.begin(), inside.end());
            EXPECT_EQ (inside, c.inFolder);
        }
    }
}

TEST_F (PatchPoolStoreTest, FiveSelectedFromTheSecondToLastSlotWriteTwo)
{
    makePool();
    auto group = addGroup ({ "A", "B", "C", "D", "E" });
    select ({ group });
    // takeCalls() also empties the record, so the next call returns just what the copy below
    // caused.
    storage.takeCalls();
    pool->copySelectedToDevice (8);
    // The slots are sent in one write, and it stops at slot 9, the last of ten, although five
    // patches are selected.
    EXPECT_EQ (storage.takeCalls(), std::vector<std::string> ({ "WritePatch files 8 9" }));
    // The stored name is the file name without ".vpch", which is five characters long.
    EXPECT_EQ (storage.names()[8],
               group.getChild (0)["filename"].toString().dropLastCharacters (5).toStdString());

    // These are the positions just outside the slots 0 to 9; neither may start a write.
    for (const int outside : { -1, 10 })
    {
        pool->copySelectedToDevice (outside);
        EXPECT_TRUE (storage.takeCalls().empty()) << outside;
    }
}

TEST_F (PatchPoolStoreTest, ABackupGoesBackToTheSlotsItWasReadFrom)
{
    makePool();
    // The slots are out of order, and 12 lies past the ten slots of the device, so the test can
    // tell restoring by slot from restoring by position.
    std::vector<DevicePatch> patches{ patchNamed ("S1", 1), patchNamed ("S4", 4), patchNamed ("S12", 12),
                                      patchNamed ("S7", 7) };
    juce::String name;
    pool->addPatchGroup (patches, -1, true, name);
    auto backup = root().getChild (0);

    // An older backup: no slots, numbered by position.
    juce::ValueTree older ("PatchGroup");
    older.setProperty ("name", "Old", nullptr);
    older.setProperty ("isBackup", 1, nullptr);
    for (const auto& child : backup)
    {
        auto copy = child.createCopy();
        copy.removeProperty ("slot", nullptr);
        older.appendChild (copy, nullptr);
    }
    // The group is added through the handle, straight into the pool's tree and without an undo
    // step. Its nodes are copies that name the same patch files as the first backup.
    root().appendChild (older, nullptr);

    struct Case
    {
        const char* what;
        int group;
        std::string calls;
    };
    // Recorded slots 1, 4, 12 and 7 lose the 12 and are written in ascending order. Without slots
    // the four patches go to 0, 1, 2 and 3.
    const Case cases[] = {
        { "recorded slots, the one past the device left out", 0, "WritePatch files 1 4 7" },
        { "an older backup", 1, "WritePatch files 0 1 2 3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        select ({ root().getChild (c.group) });
        ASSERT_TRUE (pool->canRestoreBackup());
        storage.takeCalls();
        pool->restoreBackup();
        EXPECT_EQ (storage.takeCalls(), std::vector<std::string> ({ c.calls }));
        // The flag is set as soon as restoreBackup() returns, while the message may need the loop
        // to run before it appears.
        EXPECT_TRUE (pool->isRestoringBackup());
        ASSERT_TRUE (pumpUntil ([this] { return pool->getRestoreMessage() != nullptr; }));
        // The fake storage does not end the pass by itself; the pool takes this notification as
        // the device's answer and closes the message.
        status.broadcast ([] (TonewrightDeviceDelegate* d) { d->patchListChanged(); });
        ASSERT_TRUE (pumpUntil ([this] { return pool->getRestoreMessage() == nullptr; }));
        EXPECT_FALSE (pool->isRestoringBackup());
        EXPECT_TRUE (pool->getLastRestoreFailures().empty());
        EXPECT_EQ (pool->getFailureMessage(), nullptr);
    }

    // Only one backup group, with patches, restores.
    select ({ root().getChild (0), root().getChild (1) });
    EXPECT_FALSE (pool->canRestoreBackup());
    select ({ root().getChild (0).getChild (0) });
    EXPECT_FALSE (pool->canRestoreBackup());
    storage.takeCalls();
    pool->restoreBackup();
    EXPECT_TRUE (storage.takeCalls().empty());
}

TEST_F (PatchPoolStoreTest, TheRestoreMessageClosesWhenTheDeviceLeavesConnected)
{
    makePool();
    auto backup = addGroup ({ "A", "B" }, {}, true);
    select ({ backup });
    pool->restoreBackup();
    ASSERT_TRUE (pumpUntil ([this] { return pool->getRestoreMessage() != nullptr; }));
    // Time alone must not close the message; without an answer from the device it stays open.
    pumpFor (20);
    EXPECT_NE (pool->getRestoreMessage(), nullptr) << "open until the device answers";

    // No answer about the patches arrives here, so the change of state alone has to end the
    // restore.
    status.changeState (DeviceState::Disconnected);
    ASSERT_TRUE (pumpUntil ([this] { return pool->getRestoreMessage() == nullptr; }));
    EXPECT_FALSE (pool->isRestoringBackup());
}

TEST_F (PatchPoolStoreTest, ARestoreThatCannotStartSaysSo)
{
    makePool();
    auto backup = addGroup ({ "A", "B" }, {}, true);
    select ({ backup });
    // The status still says Connected and only the storage is disconnected, so the restore is
    // tried and then turned down.
    storage.state = DeviceState::Disconnected;
    pool->restoreBackup();
    pumpFor (20);
    EXPECT_EQ (pool->getRestoreMessage(), nullptr);
    EXPECT_FALSE (pool->isRestoringBackup());
    // Nothing was written, so both slots of the backup are listed as failed, and no restore
    // message is left waiting for an answer.
    EXPECT_EQ (pool->getLastRestoreFailures(), std::vector<uint32_t> ({ 0, 1 }));
    EXPECT_NE (pool->getFailureMessage(), nullptr);
}

TEST_F (PatchPoolStoreTest, TheOlderVersionsPatchesMoveIntoThePool)
{
    const auto old = DataFolders::legacyLibraries().getChildFile ("Patch");
    const auto poolFolder = old.getChildFile ("Pool"), backupFolder = old.getChildFile ("Backup");
    const auto s1a = writeVpch (poolFolder.getChildFile ("S1"), "a.vpch", "S1A");
    // The name a.vpch is used in S1 as well. Both files go into the one pool folder, so neither
    // may replace the other.
    const auto s3a = writeVpch (poolFolder.getChildFile ("S3"), "a.vpch", "S3A");
    const auto s3b = writeVpch (poolFolder.getChildFile ("S3"), "b.vpch", "S3B");
    const auto s3c = poolFolder.getChildFile ("S3").getChildFile ("c.vpch");
    ASSERT_TRUE (s3c.replaceWithText ("unreadable"));
    const auto loose = writeVpch (poolFolder, "loose.vpch", "LOOSE");
    const auto hidden = writeVpch (poolFolder, ".hidden.vpch", "HIDDEN");
    const auto bx = writeVpch (backupFolder.getChildFile ("B"), "x.vpch", "BX");
    const auto by = writeVpch (backupFolder.getChildFile ("B"), "y.vpch", "BY");

    makePool();
    // Loose files come first. S1 holds a single patch and becomes that patch without a group, S3
    // becomes a group of its two readable files, and the folder from Backup becomes a backup
    // group.
    EXPECT_EQ (shape (root()), "LOOSE S1A S3[S3A S3B] B[BX BY]");
    EXPECT_TRUE (itemOf (root().getChild (3))->isBackupGroup());
    // The old folders do not tell which slot a patch came from, so a restore of this group goes by
    // position.
    EXPECT_FALSE (root().getChild (3).getChild (0).hasProperty ("slot"));
    EXPECT_EQ (shape (indexOnDisk()), shape (root()));
    // The move is part of starting up and leaves no step that the user could undo.
    EXPECT_FALSE (getUndoManager()->canUndo());

    for (const auto& stored : { s1a, s3a, s3b, loose, bx, by })
        EXPECT_FALSE (stored.exists()) << stored.getFullPathName();
    EXPECT_TRUE (s3c.existsAsFile()) << "a file that failed stays";
    EXPECT_TRUE (hidden.existsAsFile());
    // Folders that were emptied are removed. The old root stays because it still holds the
    // unreadable and the hidden file.
    EXPECT_FALSE (poolFolder.getChildFile ("S1").exists());
    EXPECT_FALSE (backupFolder.exists());
    EXPECT_TRUE (old.isDirectory());

    // The next start imports nothing twice.
    makePool();
    // The two files left behind are met again at this start and must not add anything to the tree.
    EXPECT_EQ (shape (root()), "LOOSE S1A S3[S3A S3B] B[BX BY]");
}
