// The IR Pool: imports named by the pool's clock, groups, deleting through the pool's Temp and its
// undo, moves, the index kept whole (a damaged one set aside and rebuilt from the files), files
// stranded in Temp brought back, the drag out of the application, the rename dialog and the look.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "libraries/irpool/IRPoolComponent.h"
#include "libraries/irpool/IRPoolItem.h"
#include "libraries/irpool/IRPropertiesComponent.h"
#include "libraries/undo/UndoHistory.h"
#include "support/FakeDeviceController.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// 2026-01-02 03:04:05.678 local time: the pool's clock in every test.
const juce::Time fixedTime (2026, 0, 2, 3, 4, 5, 678, true);
// The same instant as decimal text. It is computed from the local time above because the
// millisecond count differs between time zones, so a number spelled out in the tests would hold in
// one zone alone.
const juce::String fixedMs (fixedTime.toMilliseconds());

/** A WAV file as a recorder writes it: the 44-byte RIFF header, then 16-bit mono samples that
    differ from file to file (seeded by the name). */
juce::MemoryBlock wavBytes (const juce::String& seed, int samples = 64)
{
    juce::MemoryOutputStream out;
    // The RIFF size counts what follows its own first 8 bytes: 44 - 8 = 36 bytes of header plus
    // the samples. With 64 samples that is 36 + 128 = 164, in a file of 172 bytes. The stream
    // writes integers little-endian, as RIFF needs.
    const auto dataBytes = samples * 2;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    // Eight characters cover two fields at once, the form type and the id of the format chunk,
    // whose trailing space counts.
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort (1); // mono
    out.writeInt (44100);
    // Bytes per second: the sample rate times the 2 bytes of one mono 16-bit sample. The next two
    // fields are those 2 bytes and the 16 bits.
    out.writeInt (44100 * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    const auto hash = seed.hashCode();
    // Steps of 977 from the hash of the seed make the samples vary, and the mask keeps each value
    // within 0 to 32767, so the cast to short does not change it. The same seed gives the same
    // bytes again, which lets tests compare copies with their sources.
    for (int i = 0; i < samples; ++i)
        out.writeShort ((short) ((hash + i * 977) & 0x7FFF));
    return out.getMemoryBlock();
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    // The result of the load is ignored, so a file that cannot be read gives an empty block, which
    // then differs from any real WAV content it is compared with.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Every file below the folder as its path relative to the folder, sorted. */
Lines filesBelow (const juce::File& folder)
{
    // Folders themselves are not listed, and a folder that does not exist gives an empty list.
    // Tests rely on that when they expect nothing in Temp.
    Lines lines;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
        lines.push_back (file.getRelativePathFrom (folder).toStdString());
    // The file system promises no order, so the names are sorted before they are compared with
    // literal lists.
    std::sort (lines.begin(), lines.end());
    return lines;
}

/** The tree as lines: groups by name, IRs as "name=filename", children indented. */
void describe (const juce::ValueTree& node, const std::string& indent, Lines& lines)
{
    for (const auto& child : node)
    {
        if (child.hasType ("IRGroup"))
            lines.push_back (indent + "[" + child["name"].toString().toStdString() + "]");
        else
            lines.push_back (indent + child["name"].toString().toStdString() + "=" +
                             child["filename"].toString().toStdString());
        // The recursion runs for IRs as well, which have no children and so add nothing. A group
        // inside a group would show up with a deeper indent instead of being hidden.
        describe (child, indent + "  ", lines);
    }
}

// The root itself gets no line. A group holding A followed by Solo in the root reads "[New IR
// Group 1]", "  A=...", "Solo=...". An invalid tree has no children and gives an empty list.
Lines shapeOf (const juce::ValueTree& root)
{
    Lines lines;
    describe (root, "", lines);
    return lines;
}

// The file name the pool is expected to give a copy: base, dash, the clock's milliseconds, an
// optional suffix for a name already taken, and a lower-case extension even where the source had
// ".WAV". So "Cab" with "_2" ends in "_2.wav" after the number.
std::string stored (const std::string& base, const std::string& suffix = {})
{
    return base + "-" + fixedMs.toStdString() + suffix + ".wav";
}

/** Sends the key along the focus chain from the component outwards, as the window does. */
bool pressKeyFrom (juce::Component& focused, const juce::KeyPress& key)
{
    // Stops at the first component that takes the key, so one that consumes it hides it from its
    // parents. False means that the key went past the outermost component unused.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return false;
}

// Each test works in its own user folders with a pool it builds itself through makePool, so files,
// index and Temp can be prepared before the pool reads them.
class IRPoolTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        // The undo manager is not owned by the fixture, so steps left by an earlier test would
        // still be there, and the checks on what is left to undo would count them.
        getUndoManager()->clearUndoHistory();
        desktop = folders.root().getChildFile ("Desktop");
        desktop.createDirectory();
    }

    void TearDown() override
    {
        // The pool goes while the message loop and the user folders still work, because its end
        // moves files and closes its dialog. The pump then lets messages already posted run before
        // the base class tears down.
        pool.reset();
        getUndoManager()->clearUndoHistory();
        pumpFor (20);
        MessageThreadTest::TearDown();
    }

    IRPoolComponent& makePool()
    {
        // The new pool is built before the assignment destroys the old one. Tests that build
        // several therefore reset the pool first, so that the old one's work on the folders is
        // finished before the next one reads them.
        pool = std::make_unique<IRPoolComponent> (device);
        // The clock is set after construction, so a name the constructor derives from the time
        // does not use fixedTime. The tests accordingly check a set-aside index by the start of
        // its name.
        pool->setClock ([] { return fixedTime; });
        pool->setSize (320, 600);
        return *pool;
    }

    // The folders come from static functions of the component, so tests can fill or delete them
    // while no pool exists.
    juce::File poolFolder() const { return IRPoolComponent::getPoolFolder(); }
    juce::File indexFile() const { return poolFolder().getChildFile ("IRPool.db"); }
    juce::File tempFolder() const { return IRPoolComponent::getTempFolders().getTempFolder(); }

    /** A WAV file on the desktop. */
    juce::File wav (const juce::String& fileName)
    {
        // Not getChildFile: it takes a name starting with "~" for a home folder.
        const auto file = juce::File (desktop.getFullPathName() + "/" + fileName);
        // The content depends on the file name, so A.wav and B.wav differ in their bytes, and
        // writing the same name again leaves the same content. The temporary block lives until the
        // end of the statement, which keeps its pointer valid during the write.
        file.replaceWithData (wavBytes (fileName).getData(), wavBytes (fileName).getSize());
        return file;
    }

    std::vector<juce::File> wavs (std::initializer_list<const char*> names)
    {
        std::vector<juce::File> files;
        for (const auto* name : names)
            files.push_back (wav (name));
        return files;
    }

    // The tests leave the index at -1, and the selection then decides the place: with nothing
    // selected the files are appended, with an IR of a group selected a single file goes in before
    // it.
    void import (const std::vector<juce::File>& files, int index = -1)
    {
        juce::String groupName;
        pool->importIRFiles (files, index, groupName);
    }

    /** The index as the file on disk holds it, checked as the pool reads it. */
    juce::ValueTree indexOnDisk() const { return pool->getStore().parse (bytesOf (indexFile())); }

    /** The row of the node, its group opened first. */
    IRPoolItem* itemFor (const juce::ValueTree& node)
    {
        // Looks through two levels, the root's rows and the rows of one group, which is enough
        // because the index holds no group inside a group. Gives null when the node has no row,
        // for example when nodeAt ran past the end.
        auto* root = pool->getRootItem();
        for (int i = 0; i < root->getNumSubItems(); ++i)
        {
            auto* item = dynamic_cast<IRPoolItem*> (root->getSubItem (i));
            // Comparing value trees asks whether both refer to the same node, not whether their
            // content is equal, so two IRs of the same name are not mixed up.
            if (item->getNode() == node)
                return item;
            if (node.isAChildOf (item->getNode()))
            {
                // Opened before its rows are counted, since a closed group need not have rows yet.
                // The group stays open afterwards, which matters to tests that need a closed one.
                item->setOpen (true);
                for (int k = 0; k < item->getNumSubItems(); ++k)
                    if (auto* sub = dynamic_cast<IRPoolItem*> (item->getSubItem (k)); sub->getNode() == node)
                        return sub;
            }
        }
        return nullptr;
    }

    /** The root's node at the path of child indexes. */
    juce::ValueTree nodeAt (const std::vector<int>& path) const
    {
        // The path { 1, 0 } is the first child of the root's second child, and an empty path is
        // the root itself. An index out of range gives an invalid tree, not a crash. Paths count
        // the tree as it is now, so they shift after a delete or a move.
        auto node = pool->getRootNode();
        for (auto i : path)
            node = node.getChild (i);
        return node;
    }

    // Replaces the whole selection. The assertion leaves this helper alone and not the test that
    // called it, so a test runs on after a row was not found, but is marked as failed.
    void select (const std::vector<std::vector<int>>& paths)
    {
        pool->getTreeView().clearSelectedItems();
        for (const auto& path : paths)
        {
            auto* item = itemFor (nodeAt (path));
            ASSERT_NE (item, nullptr);
            // The second argument keeps the rows selected so far; with true each path would drop
            // the one before it.
            item->setSelected (true, false);
        }
    }

    // Members are destroyed in reverse order, so the pool goes before the device it was built with
    // and before the folders its files live in.
    ScopedUserFolders folders;
    juce::File desktop;
    FakeDeviceController device;
    std::unique_ptr<IRPoolComponent> pool;
};
} // namespace

TEST_F (IRPoolTest, ImportsAreNamedByTheClockAndSeveralFilesMakeNumberedGroups)
{
    makePool();
    EXPECT_FALSE (indexFile().exists()) << "a new pool is written at its first change";
    EXPECT_TRUE (shapeOf (pool->getRootNode()).empty());

    const auto cab = wav ("Cab.wav");
    import ({ cab });
    EXPECT_EQ (shapeOf (pool->getRootNode()), (Lines{ "Cab=" + stored ("Cab") }));
    EXPECT_EQ (bytesOf (poolFolder().getChildFile (stored ("Cab"))), bytesOf (cab)) << "copied byte for byte";
    ASSERT_TRUE (indexFile().existsAsFile());
    EXPECT_EQ (shapeOf (indexOnDisk()), shapeOf (pool->getRootNode()));

    // The steps share one pool and build on each other, so each expected shape contains the
    // results of the steps before it.
    struct Step
    {
        const char* what;
        std::vector<const char*> files;
        Lines shapeAfter;
        int groupCountAfter;
    };
    // GroupCount is the number the next group will get: 2 after "New IR Group 1", 3 after the
    // second, and still 3 after the import that fails. The second Cab gets "_2" because the clock
    // stands still and the first Cab's stored name is already taken in the pool folder.
    const std::vector<Step> steps = {
        { "three files, nothing selected: a group appended",
          { "Hall.wav", "Room.wav", "Plate.wav" },
          { "Cab=" + stored ("Cab"), "[New IR Group 1]", "  Hall=" + stored ("Hall"),
            "  Room=" + stored ("Room"), "  Plate=" + stored ("Plate") },
          2 },
        { "the next group takes the next number; the same name in the same millisecond stays apart",
          { "Cab.wav", "Spring.WAV" },
          { "Cab=" + stored ("Cab"), "[New IR Group 1]", "  Hall=" + stored ("Hall"),
            "  Room=" + stored ("Room"), "  Plate=" + stored ("Plate"), "[New IR Group 2]",
            "  Cab=" + stored ("Cab", "_2"), "  Spring=" + stored ("Spring") },
          3 },
        { "files that cannot be copied make no group and use up no number",
          { "Missing1.wav", "Missing2.wav" },
          { "Cab=" + stored ("Cab"), "[New IR Group 1]", "  Hall=" + stored ("Hall"),
            "  Room=" + stored ("Room"), "  Plate=" + stored ("Plate"), "[New IR Group 2]",
            "  Cab=" + stored ("Cab", "_2"), "  Spring=" + stored ("Spring") },
          3 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        std::vector<juce::File> files;
        // Names starting with "Missing" are paths on the desktop that no file was written to,
        // which makes the copy fail.
        for (const auto* name : step.files)
            files.push_back (juce::String (name).startsWith ("Missing") ? desktop.getChildFile (name)
                                                                        : wav (name));
        import (files);
        EXPECT_EQ (shapeOf (pool->getRootNode()), step.shapeAfter);
        EXPECT_EQ ((int) pool->getRootNode()["GroupCount"], step.groupCountAfter);
        EXPECT_EQ (shapeOf (indexOnDisk()), step.shapeAfter) << "the index follows every import";
        EXPECT_EQ ((int) indexOnDisk()["GroupCount"], step.groupCountAfter);
    }

    // One file with an IR of a group selected goes into that group, just before it.
    select ({ { 1, 1 } });
    import ({ wav ("Amp.wav") });
    // Cab is the root's child 0, so the path { 1, 1 } is Room, the second IR of the first group.
    // Amp takes its place at index 1, and Room moves to 2.
    EXPECT_EQ (shapeOf (pool->getRootNode().getChild (1)),
               (Lines{ "Hall=" + stored ("Hall"), "Amp=" + stored ("Amp"), "Room=" + stored ("Room"),
                       "Plate=" + stored ("Plate") }));

    // The undo takes the node out and deletes the copy.
    ASSERT_TRUE (getUndoManager()->undo());
    // Back to Hall, Room and Plate: the undo takes back the import of Amp and leaves the group's
    // own import alone.
    EXPECT_EQ (pool->getRootNode().getChild (1).getNumChildren(), 3);
    EXPECT_FALSE (poolFolder().getChildFile (stored ("Amp")).exists());
}

TEST_F (IRPoolTest, DroppedFilesOnlyWavAndNamesFromOutsideStayPlain)
{
    makePool();
    auto* root = pool->getRootItem();
    desktop.getChildFile ("notes.txt").replaceWithText ("not audio");

    struct Case
    {
        juce::StringArray files;
        bool interested;
    };
    // The extension counts in either case. One file of another kind makes the whole drag
    // uninteresting, and so does an empty list.
    const std::vector<Case> cases = {
        { { wav ("Cab.wav").getFullPathName() }, true },
        { { wav ("Amp.WAV").getFullPathName() }, true },
        { { wav ("Cab.wav").getFullPathName(), desktop.getChildFile ("notes.txt").getFullPathName() },
          false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (root->isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (", ");

    // A drop still imports only the WAV files among what it carries.
    root->filesDropped (
        { desktop.getChildFile ("notes.txt").getFullPathName(), wav ("~home.wav").getFullPathName() }, 0);
    EXPECT_EQ (shapeOf (pool->getRootNode()), (Lines{ "~home=" + stored ("_~home") }))
        << "the node keeps the name; the stored file's name is plain";
    // The exact list also shows that notes.txt was not copied although the drop carried it.
    EXPECT_EQ (filesBelow (poolFolder()), (Lines{ "IRPool.db", stored ("_~home") }));
}

TEST_F (IRPoolTest, DeletingMovesFilesIntoTempAndOneUndoBringsBackNodesFilesAndIndex)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<int>> selection;
        Lines shapeAfter;
        Lines tempAfter;
    };
    // Both lines carry the indent of a child, since A and B are expected inside the group wherever
    // they appear. Solo stands in the root and has none.
    const auto a = "  A=" + stored ("A"), b = "  B=" + stored ("B");
    // Selecting both IRs and selecting their group must come to the same result. Temp is expected
    // to hold the files under their stored names, directly in the folder and not in one per group.
    const std::vector<Case> cases = {
        { "one IR of two: the group stays",
          { { 0, 0 } },
          { "[New IR Group 1]", b, "Solo=" + stored ("Solo") },
          { stored ("A") } },
        { "both IRs of the group: the group goes too",
          { { 0, 0 }, { 0, 1 } },
          { "Solo=" + stored ("Solo") },
          { stored ("A"), stored ("B") } },
        { "the group itself", { { 0 } }, { "Solo=" + stored ("Solo") }, { stored ("A"), stored ("B") } },
        { "an IR in the root", { { 1 } }, { "[New IR Group 1]", a, b }, { stored ("Solo") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // No pool exists at this point, as each round ends by resetting its own, so the folder can
        // be emptied without a pool still using its files.
        poolFolder().deleteRecursively();
        makePool();
        import (wavs ({ "A.wav", "B.wav" }));
        import ({ wav ("Solo.wav") });
        // Shape and files are recorded before the delete, because the undo has to restore exactly
        // these, index file included.
        const auto before = shapeOf (pool->getRootNode());
        const auto filesBefore = filesBelow (poolFolder());

        pool->getTreeView().clearSelectedItems();
        for (const auto& path : c.selection)
            itemFor (nodeAt (path))->setSelected (true, false);
        pool->deleteSelectedItems();

        EXPECT_EQ (shapeOf (pool->getRootNode()), c.shapeAfter);
        EXPECT_EQ (shapeOf (indexOnDisk()), c.shapeAfter);
        EXPECT_EQ (filesBelow (tempFolder()), c.tempAfter);

        // A failed undo would clear the history and leave the files in Temp.
        ASSERT_TRUE (getUndoManager()->undo());
        EXPECT_EQ (shapeOf (pool->getRootNode()), before);
        EXPECT_EQ (shapeOf (indexOnDisk()), before) << "the undo rewrites the index last";
        EXPECT_EQ (filesBelow (poolFolder()), filesBefore);
        EXPECT_TRUE (filesBelow (tempFolder()).empty());
        // An import is an undo step of its own, as the first test shows, and two came before the
        // delete. Nothing being left here also means that neither of them can be undone once the
        // delete has been.
        EXPECT_FALSE (getUndoManager()->canUndo()) << "one operation, undone once";
        pool.reset();
    }
}

TEST_F (IRPoolTest, TheDeleteKeyDoesNothing)
{
    makePool();
    import (wavs ({ "A.wav", "B.wav" }));
    select ({ { 0 } });
    const auto before = shapeOf (pool->getRootNode());

    // The key has to be consumed, not merely ignored: true means that it was taken and goes no
    // further. The pump below gives a delete posted as a message the time to show itself.
    EXPECT_TRUE (pressKeyFrom (pool->getTreeView(), juce::KeyPress (juce::KeyPress::deleteKey)));
    pumpFor (20);
    EXPECT_EQ (shapeOf (pool->getRootNode()), before);
    EXPECT_TRUE (filesBelow (tempFolder()).empty());
    // Sent from the pool and not from its tree, so the tree's own handling of keys plays no part
    // in this answer.
    EXPECT_FALSE (pressKeyFrom (*pool, juce::KeyPress ('x'))) << "other keys go on";
}

TEST_F (IRPoolTest, DragsInsideThePoolMoveIRsAndKeepGroupsInTheRoot)
{
    makePool();
    import (wavs ({ "A.wav", "B.wav" })); // [New IR Group 1] A B
    import (wavs ({ "C.wav", "D.wav" })); // [New IR Group 2] C D
    import ({ wav ("E.wav") });           // E in the root
    auto group1 = nodeAt ({ 0 });
    auto* group1Item = itemFor (group1);
    auto* group2Item = itemFor (nodeAt ({ 1 }));
    auto* irItem = itemFor (nodeAt ({ 2 }));
    // Group rows take IRs while open and refuse them while closed, so one group is put into each
    // state. This is the same row under a name that tells its part in the cases.
    auto* closedGroup = group2Item;
    closedGroup->setOpen (false);
    group1Item->setOpen (true);

    // The pool's own tree is the source, as in a drag that starts inside the pool. The description
    // tells the target whether an IR or a group is carried.
    const auto details = [this] (const char* description)
    { return juce::DragAndDropTarget::SourceDetails (description, &pool->getTreeView(), {}); };

    struct Case
    {
        const char* what;
        juce::TreeViewItem* target;
        const char* description;
        bool interested;
    };
    // The root takes both kinds and an open group takes IRs alone. A single IR is no target at
    // all, and a description from another library is refused even by the root.
    const std::vector<Case> cases = {
        { "a group onto an open group", group1Item, IRPoolComponent::groupDescription, false },
        { "an IR onto an open group", group1Item, IRPoolComponent::irDescription, true },
        { "a group onto the root", pool->getRootItem(), IRPoolComponent::groupDescription, true },
        { "an IR onto the root", pool->getRootItem(), IRPoolComponent::irDescription, true },
        { "anything onto an IR", irItem, IRPoolComponent::irDescription, false },
        { "an IR onto a closed group", closedGroup, IRPoolComponent::irDescription, false },
        { "another description", pool->getRootItem(), "PatchPoolItem", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.target->isInterestedInDragSource (details (c.description)), c.interested) << c.what;

    // A selection of an IR and a group dropped into a group: the IR moves in at the position, the
    // group stays in the root (the index holds no group inside a group).
    select ({ { 1 }, { 2 } });
    // The selection, not the description, decides what moves: E and group 2 are selected while the
    // drag is described as an IR. Index 1 lies between A and B, which is where E has to end up.
    itemFor (nodeAt ({ 0 }))->itemDropped (details (IRPoolComponent::irDescription), 1);
    const Lines afterFirst = { "[New IR Group 1]",    "  A=" + stored ("A"), "  E=" + stored ("E"),
                               "  B=" + stored ("B"), "[New IR Group 2]",    "  C=" + stored ("C"),
                               "  D=" + stored ("D") };
    EXPECT_EQ (shapeOf (pool->getRootNode()), afterFirst);
    EXPECT_EQ (shapeOf (indexOnDisk()), afterFirst) << "an index that reads back";

    // Both IRs of group 2 moved into the root: the group left empty goes.
    select ({ { 1, 0 }, { 1, 1 } });
    // C and D keep their order when moved together, so dropped at index 0 they become the root's
    // children 0 and 1.
    pool->getRootItem()->itemDropped (details (IRPoolComponent::irDescription), 0);
    const Lines afterSecond = { "C=" + stored ("C"),   "D=" + stored ("D"),   "[New IR Group 1]",
                                "  A=" + stored ("A"), "  E=" + stored ("E"), "  B=" + stored ("B") };
    EXPECT_EQ (shapeOf (pool->getRootNode()), afterSecond);
    EXPECT_EQ (shapeOf (indexOnDisk()), afterSecond);

    // The move took two IRs out of a group and removed the group, so a single undo has to bring
    // back all three changes.
    ASSERT_TRUE (getUndoManager()->undo());
    EXPECT_EQ (shapeOf (pool->getRootNode()), afterFirst) << "one move, one undo";
}

TEST_F (IRPoolTest, TheSelectionHandsOutPoolFilesGroupsExpandedAndCapped)
{
    makePool();
    import (wavs ({ "A.wav", "B.wav" }));
    import ({ wav ("C.wav") });
    // An index edited by hand may name a file outside the folder: it is never handed out.
    nodeAt ({ 1 }).setProperty ("filename", "../../secret.wav", nullptr);

    struct Case
    {
        const char* what;
        std::vector<std::vector<int>> selection;
        int maxCount;
        Lines expected;
        int numSelected;
    };
    // An IR selected together with its group is counted once: { 0 } and { 0, 1 } give A and B, not
    // B twice. The cap shortens the lists but not the count, so with a cap of 2 three IRs are
    // still reported as selected.
    const std::vector<Case> cases = {
        { "a group and the root IR", { { 0 }, { 1 } }, 10, { "A", "B", "C" }, 3 },
        { "a group with one of its own IRs", { { 0 }, { 0, 1 } }, 10, { "A", "B" }, 2 },
        { "capped", { { 0 }, { 1 } }, 2, { "A", "B" }, 3 },
        { "nothing", {}, 10, {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        pool->getTreeView().clearSelectedItems();
        for (const auto& path : c.selection)
            itemFor (nodeAt (path))->setSelected (true, false);

        std::vector<juce::File> files;
        std::vector<juce::String> names;
        pool->getSelectedIRFiles (files, names, c.maxCount);
        Lines got;
        for (const auto& n : names)
            got.push_back (n.toStdString());
        EXPECT_EQ (got, c.expected);
        // Files and names run in parallel, so entry i of one belongs to entry i of the other.
        ASSERT_EQ (files.size(), names.size());
        for (const auto& f : files)
            EXPECT_EQ (f.getParentDirectory(), poolFolder()) << f.getFullPathName();
        // C is still counted and named although its file name was changed to a path outside; the
        // loop above checks that the file handed out for it lies directly in the pool folder.
        EXPECT_EQ (pool->getNumSelectedIRs(), c.numSelected);
    }
}

TEST_F (IRPoolTest, DraggedOutTheSelectionIsCopiedUnderPlainNamesInsideTheDragFolder)
{
    // The folder name carries the pool's clock down to the second, with dashes where the time
    // would have colons, which Windows forbids in file names. The trailing slash lets the cases
    // append file names directly.
    const auto group = juce::String ("New IR Group 20260102 03-04-05/").toStdString();
    struct Case
    {
        const char* what;
        std::vector<const char*> rootIRs;  // imported one by one into the root
        std::vector<const char*> groupIRs; // then one group of these, last
        std::vector<std::vector<int>> selection;
        std::vector<const char*> removeFiles; // stored copies gone before the drag
        Lines offeredBelowDragFolder;
    };
    // The number is the place in the selection, so with A missing B stays "2 - B.wav", still in a
    // folder because two IRs were selected. Separators become "_", and a leading dot or tilde gets
    // "_" in front: "../up" turns into "_.._up", and ".." with its extension into "_...wav".
    const std::vector<Case> cases = {
        { "two IRs", { "A", "B" }, {}, { { 0 }, { 1 } }, {}, { group + "1 - A.wav", group + "2 - B.wav" } },
        { "one IR", { "A" }, {}, { { 0 } }, {}, { "A.wav" } },
        { "a group and an IR: the group's IRs counted in",
          { "A" },
          { "C", "D" },
          { { 0 }, { 1 } },
          {},
          { group + "1 - A.wav", group + "2 - C.wav", group + "3 - D.wav" } },
        { "names that are no plain file names",
          { "../up", "~home", "a\\b" },
          {},
          { { 0 }, { 1 }, { 2 } },
          {},
          { group + "1 - _.._up.wav", group + "2 - _~home.wav", group + "3 - a_b.wav" } },
        { "one IR named as a way out", { ".." }, {}, { { 0 } }, {}, { "_...wav" } },
        { "a missing file is not offered",
          { "A", "B" },
          {},
          { { 0 }, { 1 } },
          { "A" },
          { group + "2 - B.wav" } },
        { "nothing left to offer", { "A" }, {}, { { 0 } }, { "A" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        poolFolder().deleteRecursively();
        makePool();
        for (const auto* name : c.rootIRs)
        {
            import ({ wav ("source.wav") });
            // The name is set on the node directly, since names such as "../up" could not come
            // from a source file. The stored file keeps the name it got at import, so name and
            // file are unrelated here.
            pool->getRootNode()
                .getChild (pool->getRootNode().getNumChildren() - 1)
                .setProperty ("name", name, nullptr);
        }
        // A case that wants a group gives at least two names, because a single file makes no
        // group.
        if (!c.groupIRs.empty())
        {
            std::vector<juce::File> files;
            for (const auto* name : c.groupIRs)
                files.push_back (wav (juce::String (name) + ".wav"));
            import (files);
        }
        // Deletes the stored file but leaves its node, so the pool still lists an IR whose file is
        // gone. Only the root's own children are searched.
        for (const auto* name : c.removeFiles)
            for (const auto& ir : pool->getRootNode())
                if (ir["name"].toString() == name)
                    poolFolder().getChildFile (ir["filename"].toString()).deleteFile();
        // Left over from an earlier drag: emptied first.
        IRPoolComponent::getDragFolder().getChildFile ("old.wav").replaceWithText ("old");

        pool->getTreeView().clearSelectedItems();
        for (const auto& path : c.selection)
            itemFor (nodeAt (path))->setSelected (true, false);

        juce::StringArray offered;
        bool canMove = false;
        // The answer is true even when nothing can be offered; the empty list then says so.
        EXPECT_TRUE (pool->shouldDropFilesWhenDraggedExternally (
            { IRPoolComponent::irDescription, nullptr, {} }, offered, canMove));
        // The receiver may move what it gets, because the files are copies in the drag folder and
        // taking them away costs the pool nothing.
        EXPECT_TRUE (canMove);

        const auto dragFolder = IRPoolComponent::getDragFolder();
        EXPECT_EQ (filesBelow (dragFolder), c.offeredBelowDragFolder);
        if (c.offeredBelowDragFolder.empty())
            EXPECT_TRUE (offered.isEmpty());
        else
        {
            ASSERT_EQ (offered.size(), 1);
            const auto item = juce::File (offered[0]);
            EXPECT_EQ (item.getParentDirectory(), dragFolder);
            // One path is offered in either case: the file itself for one IR, or the folder around
            // several. A slash in the first expected path tells which of the two it must be.
            EXPECT_TRUE (item.isDirectory() ==
                         (c.offeredBelowDragFolder.front().find ('/') != std::string::npos));
        }
        // Every test WAV has the default 64 samples, so the size is the same whatever the seed,
        // and a shorter copy would show.
        for (const auto& path : filesBelow (dragFolder))
            EXPECT_EQ (bytesOf (dragFolder.getChildFile (path)).getSize(), wavBytes ("x").getSize()) << path;
        pool.reset();
    }
}

TEST_F (IRPoolTest, ADamagedIndexIsSetAsideAndRebuiltFromTheWavFiles)
{
    const auto streamOf = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };
    const auto poolRoot = []
    {
        juce::ValueTree root ("PoolRoot");
        root.setProperty ("name", "root", nullptr);
        // Set to 4 so that the 1 expected after the rebuild can be told from a count carried over
        // from the damaged index.
        root.setProperty ("GroupCount", 4, nullptr);
        return root;
    };
    auto nested = poolRoot();
    {
        juce::ValueTree outer ("IRGroup"), inner ("IRGroup");
        outer.setProperty ("name", "Outer", nullptr);
        inner.setProperty ("name", "Inner", nullptr);
        outer.appendChild (inner, nullptr);
        nested.appendChild (outer, nullptr);
    }
    auto withoutFileName = poolRoot();
    {
        juce::ValueTree ir ("IR");
        ir.setProperty ("name", "Cab", nullptr);
        withoutFileName.appendChild (ir, nullptr);
    }
    juce::MemoryBlock truncated = streamOf (withoutFileName);
    // Half of a valid stream still begins like an index, so the damage shows only when reading
    // runs past the end.
    truncated.setSize (truncated.getSize() / 2);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The 19 bytes are the text without its closing zero. The last three cases are well-formed
    // streams, so they pass as trees and must be refused for their content: the nesting, the
    // absent file name, the type of the root.
    const std::vector<Case> cases = {
        { "not an index at all", juce::MemoryBlock ("garbage, not a tree", 19) },
        { "cut short", truncated },
        { "a group inside a group", streamOf (nested) },
        { "an IR without its file", streamOf (withoutFileName) },
        { "another library's root", streamOf (juce::ValueTree ("root")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        poolFolder().deleteRecursively();
        poolFolder().createDirectory();
        // The four names cover a plain stamp, a suffix after the stamp, a name with no stamp at
        // all and an upper-case extension. They are not given in alphabetical order, which would
        // put Cab before Room.
        for (const auto* name : { "Room-50.wav", "Cab-100.wav", "Cab-100_2.wav", "Hall.WAV" })
            poolFolder().getChildFile (name).replaceWithData (wavBytes (name).getData(),
                                                              wavBytes (name).getSize());
        poolFolder().getChildFile ("notes.txt").replaceWithText ("not audio");
        IRPoolComponent::getDragFolder().getChildFile ("Dragged.wav").replaceWithText ("a copy for a drag");
        // Written before the pool is made, because the pool reads its index while it is being set
        // up.
        indexFile().replaceWithData (c.bytes.getData(), c.bytes.getSize());

        makePool();
        // Stamps are compared as numbers: 50 comes before 100, although as text "100" would come
        // first. The shown name ends before the stamp, so Cab-100_2 is "Cab" again, and Hall
        // without a stamp comes last. Neither notes.txt nor the WAV in the drag folder may turn
        // up.
        const Lines rebuilt = { "Room=Room-50.wav", "Cab=Cab-100.wav", "Cab=Cab-100_2.wav", "Hall=Hall.WAV" };
        EXPECT_EQ (shapeOf (pool->getRootNode()), rebuilt) << "in the order they were imported, root IRs";
        EXPECT_EQ (shapeOf (indexOnDisk()), rebuilt) << "the rebuilt index is written at once";
        EXPECT_EQ ((int) indexOnDisk()["GroupCount"], 1);

        const auto aside = pool->getStore().getSetAsideFile();
        ASSERT_TRUE (aside.existsAsFile());
        EXPECT_EQ (aside.getParentDirectory(), poolFolder());
        EXPECT_TRUE (aside.getFileName().startsWith ("IRPool.db.corrupt-"));
        // Comparing the bytes proves that the old index was put aside and not written anew, so
        // what it held can still be looked into.
        EXPECT_EQ (bytesOf (aside), c.bytes) << "the damaged index is kept as it was";
        pool.reset();
    }
}

TEST_F (IRPoolTest, FilesTheIndexListsThatWaitInTempComeBack)
{
    // As a crash right after a delete's move into Temp leaves things: the index still lists them.
    juce::ValueTree root ("PoolRoot");
    root.setProperty ("name", "root", nullptr);
    root.setProperty ("GroupCount", 1, nullptr);
    for (const auto* file : { "Cab-1.wav", "Room-2.wav" })
    {
        juce::ValueTree ir ("IR");
        ir.setProperty ("name", juce::String (file).upToFirstOccurrenceOf ("-", false, false), nullptr);
        ir.setProperty ("filename", file, nullptr);
        root.appendChild (ir, nullptr);
    }
    poolFolder().createDirectory();
    {
        // The braces close the stream, so the index is completely on disk before the pool opens
        // it.
        juce::FileOutputStream out (indexFile());
        root.writeToStream (out);
    }
    tempFolder().createDirectory();
    const auto write = [] (const juce::File& f, const char* text) { f.replaceWithText (text); };
    // Three situations: Cab is listed and lies only in Temp, Room is listed and lies in both
    // places with different text, and Gone lies in Temp but is not listed.
    write (tempFolder().getChildFile ("Cab-1.wav"), "cab");
    write (poolFolder().getChildFile ("Room-2.wav"), "room in the pool");
    write (tempFolder().getChildFile ("Room-2.wav"), "an older room");
    write (tempFolder().getChildFile ("Gone-3.wav"), "deleted, no longer listed");

    makePool();
    EXPECT_EQ (poolFolder().getChildFile ("Cab-1.wav").loadFileAsString(), "cab");
    EXPECT_EQ (poolFolder().getChildFile ("Room-2.wav").loadFileAsString(), "room in the pool")
        << "a file in the pool is never replaced";
    // Cab has left Temp. The older Room stays because the pool has a Room already, and Gone stays
    // because no entry of the index asks for it.
    EXPECT_EQ (filesBelow (tempFolder()), (Lines{ "Gone-3.wav", "Room-2.wav" }));

    // A delete whose index write did not hold: the index on disk still lists the file, so it is not
    // lost with Temp when the pool goes.
    const auto indexBefore = bytesOf (indexFile());
    select ({ { 0 } });
    pool->deleteSelectedItems();
    ASSERT_TRUE (tempFolder().getChildFile ("Cab-1.wav").existsAsFile());
    // The delete has already rewritten the index without Cab; putting the old bytes back makes the
    // disk look as if that write had not happened.
    indexFile().replaceWithData (indexBefore.getData(), indexBefore.getSize());
    // When the pool goes it first brings back what the index on disk still lists and then removes
    // Temp. In the other order Cab would be lost.
    pool.reset();

    EXPECT_EQ (poolFolder().getChildFile ("Cab-1.wav").loadFileAsString(), "cab");
    EXPECT_FALSE (tempFolder().exists()) << "the rest of Temp goes with the pool";
}

TEST_F (IRPoolTest, TheRenameDialogTakesReturnAndEscapeFromTheFieldAndRecordsOnlyChanges)
{
    enum class Press
    {
        returnKey,
        escapeKey,
        ok,
        cancel
    };
    struct Case
    {
        const char* what;
        const char* typed; // null: left as it was
        Press press;
        const char* nameAfter;
        bool renameUndoable;
    };
    // Rows where nothing changed expect no undo step, and that includes Return on an untouched
    // name. From "Big/Room?" the slash and the question mark are dropped and the rest is joined to
    // "BigRoom".
    const std::vector<Case> cases = {
        { "Return with a new name", "Big Room", Press::returnKey, "Big Room", true },
        { "OK with a new name", "Big Room", Press::ok, "Big Room", true },
        { "Escape", "Big Room", Press::escapeKey, "Room", false },
        { "Cancel", "Big Room", Press::cancel, "Room", false },
        { "Return unchanged", nullptr, Press::returnKey, "Room", false },
        { "blocked characters never reach the name", "Big/Room?", Press::returnKey, "BigRoom", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        poolFolder().deleteRecursively();
        // Each round starts with an empty history, so the import below is its first step and the
        // check at the end can tell whether the rename added a second.
        getUndoManager()->clearUndoHistory();
        makePool();
        import ({ wav ("Room.wav") });
        // A handle to the node the pool holds, so the name set by the dialog can be read through
        // it later.
        auto node = nodeAt ({ 0 });

        pool->showRenameDialog (node);
        auto* window = pool->getRenameWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Rename IR");
        auto* content = dynamic_cast<IRPropertiesComponent*> (window->getContentComponent());
        ASSERT_NE (content, nullptr);
        auto& field = content->getNameEditor();
        EXPECT_EQ (field.getText(), "Room");
        field.grabKeyboardFocus();
        if (c.typed != nullptr)
        {
            // With everything selected, the typed text replaces the old name instead of being
            // added to it.
            field.selectAll();
            field.insertTextAtCaret (c.typed);
        }

        switch (c.press)
        {
            case Press::returnKey:
                EXPECT_TRUE (pressKeyFrom (field, juce::KeyPress (juce::KeyPress::returnKey)));
                break;
            case Press::escapeKey:
                EXPECT_TRUE (pressKeyFrom (field, juce::KeyPress (juce::KeyPress::escapeKey)));
                break;
            case Press::ok:
                // A triggered click is delivered later as a message, so nothing has happened yet
                // when this returns. The wait below covers this and the closing of the window.
                content->getOkButton().triggerClick();
                break;
            case Press::cancel:
                content->getCancelButton().triggerClick();
                break;
        }
        ASSERT_TRUE (pumpUntil ([this] { return pool->getRenameWindow() == nullptr; }))
            << "the dialog closes";

        EXPECT_EQ (node["name"].toString(), c.nameAfter);
        EXPECT_EQ (indexOnDisk().getChild (0)["name"].toString(), c.nameAfter) << "a rename is saved at once";

        // The history holds the rename, or still the import before it.
        pool->menuItemChosen (3, node);
        // The menu's item 3 is undo. After a recorded rename it restores "Room" and the IR stays;
        // with no rename recorded it takes back the import and the pool is empty.
        if (c.renameUndoable)
        {
            EXPECT_EQ (node["name"].toString(), "Room");
            EXPECT_EQ (indexOnDisk().getChild (0)["name"].toString(), "Room") << "the menu's undo saves";
            EXPECT_EQ (pool->getRootNode().getNumChildren(), 1);
        }
        else
            EXPECT_EQ (pool->getRootNode().getNumChildren(), 0) << "the import was still the last step";
        pool.reset();
    }
}

TEST_F (IRPoolTest, LooksAsDrawnAndSavesPicturesForPeople)
{
    makePool();
    import (wavs ({ "Small Room.wav", "Large Hall.wav" }));
    import ({ wav ("Cabinet 4x12.wav") });
    auto* group = itemFor (nodeAt ({ 0 }));
    group->setOpen (true);
    // The path { 0, 1 } is Large Hall. The second argument drops any other selection, so one row
    // is drawn as selected.
    itemFor (nodeAt ({ 0, 1 }))->setSelected (true, true);
    pumpFor (50); // the tree lays its rows out asynchronously

    // 8 + 312 = 320 and 48 + 552 = 600, so the tree reaches the right and bottom edges of the size
    // set in makePool.
    EXPECT_EQ (pool->getTreeView().getBounds(), juce::Rectangle<int> (8, 48, 312, 552));
    const auto image = renderComponent (*pool);
    saveForPeople (image, "ir_pool");

    // A point well below the last row, which ends at 48 + 4 * 26 = 152, so this is the bare
    // background.
    EXPECT_TRUE (coloursNear (image.getPixelAt (300, 590), juce::Colour (41, 47, 57)));
    // The band has 320 * 30 = 9600 pixels. Asking for more than a third of them leaves room for
    // the title's text.
    EXPECT_GT (countPixelsNear (image, { 0, 0, 320, 30 }, juce::Colour (54, 66, 79)), 320 * 10)
        << "the title band";
    EXPECT_FALSE (inkBounds (image, { 0, 0, 320, 30 }, juce::Colour (54, 66, 79)).isEmpty()) << "the title";
    // Four rows of 26 pixels: the group, its two IRs and the IR in the root.
    const auto rows = juce::Rectangle<int> (8, 48, 312, 26 * 4);
    EXPECT_GT (countPixelsNear (image, rows, juce::Colour (169, 169, 169), 30), 50) << "the names";
    // One row covers 312 * 26 = 8112 pixels and more than 3120 must have the colour, since the
    // text takes some of them. The tolerance is narrow because the fill is flat; the names above
    // get a wide one for their smoothed edges.
    EXPECT_GT (countPixelsNear (image, rows, juce::Colour (54, 66, 80), 2), 312 * 10) << "the selected row";

    auto node = nodeAt ({ 0, 1 });
    // The dialog is built without its window and is given the address of the node, which is
    // declared first and so outlives it.
    IRPropertiesComponent dialog (&node, getUndoManager());
    dialog.setSize (IRPropertiesComponent::dialogWidth, IRPropertiesComponent::dialogHeight);
    const auto dialogImage = renderComponent (dialog);
    saveForPeople (dialogImage, "ir_pool_rename");
    // The field ends at 108 + 208 = 316, so this point near the top right lies beside it on plain
    // background.
    EXPECT_TRUE (coloursNear (dialogImage.getPixelAt (340, 5), juce::Colour (28, 32, 38)));
    EXPECT_GT (countPixelsNear (dialogImage, { 6, 26, 90, 14 }, juce::Colour (212, 236, 243), 40), 5)
        << "the caption";
    EXPECT_EQ (dialog.getNameEditor().getBounds(), juce::Rectangle<int> (108, 21, 208, 26));
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (108, 86, 44, 26));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (198, 86, 80, 26));
}

TEST_F (IRPoolTest, TheRenameDialogSpeaksJapanese)
{
    // Set before the pool and the dialog are built, so that their texts are made in Japanese, and
    // in force until the test body ends.
    ScopedLanguage japanese ("ja");
    makePool();
    import ({ wav ("Room.wav") });
    pool->showRenameDialog (nodeAt ({ 0 }));
    auto* window = pool->getRenameWindow();
    ASSERT_NE (window, nullptr);
    // The literals are UTF-8 and have to be decoded as such; a String made from a plain char
    // pointer expects ASCII.
    EXPECT_EQ (window->getName(), juce::String::fromUTF8 ("IRの名前を変更"));
    auto* content = dynamic_cast<IRPropertiesComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getCaption().getText(), juce::String::fromUTF8 ("名前"));
    EXPECT_EQ (content->getCancelButton().getButtonText(), juce::String::fromUTF8 ("キャンセル"));
    content->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return pool->getRenameWindow() == nullptr; }));
}

TEST_F (IRPoolTest, ThePoolGoingClosesItsRenameDialogAndTheMenuDeletesTheSelection)
{
    makePool();
    import (wavs ({ "A.wav", "B.wav" }));
    import ({ wav ("C.wav") });

    pool->showRenameDialog (nodeAt ({ 1 }));
    // Turns null by itself when the window is deleted, so it can still be checked after the pool
    // has gone, where a plain pointer would dangle.
    juce::Component::SafePointer<juce::DialogWindow> window (pool->getRenameWindow());
    ASSERT_NE (window, nullptr);
    pool.reset();
    pumpFor (30);
    EXPECT_EQ (window, nullptr) << "the dialog goes with the pool";

    // Nothing is imported again: the new pool reads the index the first one saved, with A and B in
    // the group and C in the root.
    makePool();
    select ({ { 0, 1 }, { 1 } });
    // A popup menu reports 0 when it is closed without a choice, so this value has to leave
    // everything as it is.
    pool->menuItemChosen (0, nodeAt ({ 1 }));
    EXPECT_EQ (pool->getRootNode().getNumChildren(), 2) << "a dismissed menu does nothing";
    // Item 2 deletes the selection and not just the node the menu was opened on: C is passed in,
    // yet B goes too, and the group stays because A is left in it.
    pool->menuItemChosen (2, nodeAt ({ 1 }));
    EXPECT_EQ (shapeOf (pool->getRootNode()), (Lines{ "[New IR Group 1]", "  A=" + stored ("A") }));
    EXPECT_EQ (filesBelow (tempFolder()), (Lines{ stored ("B"), stored ("C") }));
}
