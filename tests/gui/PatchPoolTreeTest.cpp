// The Patch Pool's tree and rows: which drags each row takes, moves, file and device-row drops, the
// row colours and badge against the connected device, the menu, the properties dialogs, and the
// device callbacks handed to the message thread.

#include "DesktopHelper.h"
#include "GuiTestHelpers.h"
#include "app/MainWindow.h"
#include "app/dialogs/PatchPropertiesComponent.h"
#include "catalogue/formats/PatchData.h"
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

#include <memory>
#include <string>
#include <vector>

namespace
{
// Colours looked for in rendered pixels or read back from the tree. Pixel checks allow a distance,
// since antialiased text blends into what lies behind it; poolBackground is compared exactly.
const juce::Colour rowGrey (169, 169, 169);
const juce::Colour rowDark (20, 20, 20);
const juce::Colour badgeOrange (247, 161, 81);
const juce::Colour poolBackground (41, 47, 57);
// Must differ from the default effect id of patchNamed, so that a patch counts as incomplete only
// where a test asks for it.
constexpr uint32_t missingEffect = 0x01000020;

// Builds the raw block and runs it through the real parser, so the patch carries data the pool can
// store and read back. Mind the two slots: the builder's slot() takes an effect id, while the slot
// argument is the position on the device and goes into index after parsing. The check is an EXPECT
// because gtest's ASSERT macros need a void function.
DevicePatch patchNamed (const std::string& name, uint32_t slot = 0, uint32_t effectId = 0x01000010)
{
    DevicePatch patch;
    EXPECT_TRUE (parsePatchData (PatchBuilder().name (name).slot (effectId).block(), patch));
    patch.index = slot;
    return patch;
}

// A file that can't be read gives an empty block, so two missing files would compare equal. Check
// that the file exists where that matters.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Reads the index afresh from the file, so a test can compare what was saved with the tree in
// memory. Without a file the result is an invalid tree, whose shape is an empty string.
juce::ValueTree indexOnDisk()
{
    juce::FileInputStream in (PatchPoolComponent::getPatchesDirectory().getChildFile ("PatchPool.db"));
    return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
}

/** The tree as "name" lists: a group as "name[child child]". */
std::string shape (const juce::ValueTree& node)
{
    // Only the children are written, not the node itself. For a root holding a group G with A and
    // B, then Solo, the root gives "G[A B] Solo" and the group gives "A B".
    std::string out;
    for (const auto& child : node)
    {
        if (!out.empty())
            out += " ";
        out += child["name"].toString().toStdString();
        if (child.hasType ("PatchGroup"))
            out += "[" + shape (child) + "]";
    }
    return out;
}

/** A table of rows standing in for the device list as a drag source: its selected rows count. */
class RowsSource : public juce::ListBox, private juce::ListBoxModel
{
public:
    // The model is set in the body, once numRows has its value, because the list asks for the row
    // count. Rows beyond the count last read can't be selected, and without multiple selection
    // each selectRow would replace the one before.
    explicit RowsSource (int rows)
        : numRows (rows)
    {
        setModel (this);
        setMultipleSelectionEnabled (true);
        updateContent();
    }

    int getNumRows() override { return numRows; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

private:
    int numRows;
};

// A test calls makePool() first, since the helpers use pool without checking it. They then add
// patches through the pool's own entry points and find rows by their tree node. The device side is
// faked: a test sets state, stored patches and verdicts, then pumps the message loop until the
// rows have caught up.
class PatchPoolTreeTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        // The undo history is shared by the tests of the process, so steps left from an earlier
        // one must not be undone here.
        getUndoManager()->clearUndoHistory();
        // Set directly rather than through changeState(), as no pool exists yet to be told.
        status.state = DeviceState::Offline;
        // Device patches with real data, so that the pool can read back what it stores.
        storage.fill (10);
        std::vector<DevicePatch> list;
        // Name, index and position agree: slot 3 holds "P3". Tests rely on this when they name a
        // slot or select a row.
        for (uint32_t i = 0; i < 10; ++i)
            list.push_back (patchNamed ("P" + std::to_string (i), i));
        ASSERT_TRUE (storage.replaceDevicePatches (list));
        storage.takeCalls();
        // Verdicts go by patch name here and by effect id below. A test gets a rejected patch
        // simply by naming it "Rejected".
        compatibility.setIncompatible ("Rejected");
        compatibility.setMissing (missingEffect);
    }

    // The order matters. Dialogs are cancelled first, and as JUCE delivers the end of a modal
    // state through the message loop, the loop runs while the pool still exists. Only then is the
    // pool destroyed.
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor (20);
        pool.reset();
        getUndoManager()->clearUndoHistory();
        MessageThreadTest::TearDown();
    }

    // The compatibility fake fills two of the constructor's parameters. The size is what the
    // tree's bounds and the pixel areas in the tests are worked out from.
    PatchPoolComponent& makePool()
    {
        pool = std::make_unique<PatchPoolComponent> (status, storage, compatibility, compatibility);
        pool->setSize (320, 400);
        return *pool;
    }

    juce::ValueTree root() { return pool->getRootNode(); }

    /** One patch appended to the root (or beside the selection), unselected afterwards. */
    juce::ValueTree addPatch (const DevicePatch& patch)
    {
        // With no selection, index -1 puts the patch last in the root, which is why the last child
        // can be returned as the new node.
        pool->getTreeView().clearSelectedItems();
        juce::String name;
        pool->addPatchGroup ({ patch }, -1, false, name);
        return root().getChild (root().getNumChildren() - 1);
    }

    // The patches get slots 0, 1, 2 and so on in the order of the names. The group's own name is
    // not passed in, so tests that need it read it from the returned node.
    juce::ValueTree addGroup (const std::vector<std::string>& names, bool backup = false)
    {
        std::vector<DevicePatch> patches;
        for (size_t i = 0; i < names.size(); ++i)
            patches.push_back (patchNamed (names[i], (uint32_t) i));
        pool->getTreeView().clearSelectedItems();
        juce::String name;
        pool->addPatchGroup (patches, -1, backup, name);
        return root().getChild (root().getNumChildren() - 1);
    }

    /** The row of the node, its group opened first. */
    PatchPoolItem* itemOf (const juce::ValueTree& node)
    {
        // For a patch in a group the call first finds the group's row and opens it, so looking up
        // a child changes what is open. Looking up a group leaves it as it was. The node must lie
        // below the root: the recursion ends at the root's children.
        if (node.getParent() != root())
            if (auto* group = itemOf (node.getParent()))
                group->setOpen (true);
        return PatchPoolItem::findItemFor (pool->getTreeView(), node);
    }

    // Clears first because setSelected (true, false) adds to the selection. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void select (const std::vector<juce::ValueTree>& nodes)
    {
        pool->getTreeView().clearSelectedItems();
        for (const auto& node : nodes)
        {
            auto* item = itemOf (node);
            ASSERT_NE (item, nullptr);
            item->setSelected (true, false);
        }
    }

    // The pool gets device callbacks through the message thread, so the rows show the new state
    // only after the loop has run.
    void changeState (DeviceState state)
    {
        status.changeState (state);
        pumpFor (30);
    }

    // Pool drags can leave the source null, as what moves is the tree's selection: call select()
    // before dropping. Device rows need the list as source, because the chosen rows are read from
    // it.
    static juce::DragAndDropTarget::SourceDetails drag (const char* description,
                                                        juce::Component* source = nullptr)
    {
        return { juce::var (description), source, {} };
    }

    juce::File fileOf (const juce::ValueTree& node) const
    {
        return PatchPoolComponent::getPatchesDirectory().getChildFile (node["filename"].toString());
    }

    // Writes outside the patches folder, as a file dragged in from elsewhere. The file name and
    // the patch name inside are given apart, so a test can tell which of them the pool used.
    juce::File writeVpch (const juce::String& fileName, const std::string& name)
    {
        const auto folder = folders.root().getChildFile ("Desktop");
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        EXPECT_TRUE (PatchBuilder().name (name).writeTo (file));
        return file;
    }

    /** The dialog window open now, or null. */
    static juce::DialogWindow* openDialog()
    {
        // The cast also gives null when the window found is of another kind.
        return dynamic_cast<juce::DialogWindow*> (DesktopHelper::findDialog());
    }

    // Members are destroyed in reverse order, so the pool goes before the fakes it was given, and
    // the redirected user folders go last.
    ScopedUserFolders folders;
    FakeDeviceController status;
    FakePatchStorage storage;
    FakePatchCompatibility compatibility;
    std::unique_ptr<PatchPoolComponent> pool;
};
} // namespace

TEST_F (PatchPoolTreeTest, EachRowTakesTheDragsOfItsKind)
{
    makePool();
    auto group = addGroup ({ "A", "B" });
    auto closedGroup = addGroup ({ "C", "D" });
    auto patch = addPatch (patchNamed ("Solo"));
    // Whether a group is open decides its answer: open, it takes pool patches between its rows;
    // closed, only device rows. The lookups below leave closedGroup closed because none asks for
    // one of its children.
    itemOf (group)->setOpen (true);
    itemOf (closedGroup)->setOpen (false);

    struct Case
    {
        const char* row;
        std::function<PatchPoolItem*()> find;
        bool patchRows, group, item,
            incompatible; // PatchListRows, PatchPoolGroup, PatchPoolItem, ...Incompatible
    };
    // In the order the checks run: a patch row takes nothing; device rows go anywhere else; a row
    // without rows takes no pool drag; a group only at the root.
    const Case cases[] = {
        { "patch", [&] { return itemOf (patch); }, false, false, false, false },
        { "patch in an open group", [&] { return itemOf (group.getChild (0)); }, false, false, false, false },
        { "open group", [&] { return itemOf (group); }, true, false, true, true },
        { "closed group", [&] { return itemOf (closedGroup); }, true, false, false, false },
        { "root with rows", [&] { return pool->getRootItem(); }, true, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        auto* item = c.find();
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->isInterestedInDragSource (drag ("PatchListRows")), c.patchRows);
        EXPECT_EQ (item->isInterestedInDragSource (drag ("PatchPoolGroup")), c.group);
        EXPECT_EQ (item->isInterestedInDragSource (drag ("PatchPoolItem")), c.item);
        EXPECT_EQ (item->isInterestedInDragSource (drag ("PatchPoolItemIncompatible")), c.incompatible);
        // A description outside the four known ones is refused by each of the rows.
        EXPECT_FALSE (item->isInterestedInDragSource (drag ("ClipboardItem")));
    }

    // The root without rows: only device rows.
    pool->getRootItem()->clearSubItems();
    EXPECT_TRUE (pool->getRootItem()->isInterestedInDragSource (drag ("PatchListRows")));
    EXPECT_FALSE (pool->getRootItem()->isInterestedInDragSource (drag ("PatchPoolItem")));
    EXPECT_FALSE (pool->getRootItem()->isInterestedInDragSource (drag ("PatchPoolGroup")));
}

TEST_F (PatchPoolTreeTest, RowsGiveTheDescriptionOfTheirKind)
{
    makePool();
    auto group = addGroup ({ "A", "B" });
    auto good = addPatch (patchNamed ("Good"));
    auto rejected = addPatch (patchNamed ("Rejected"));
    // Without a connected device a row counts as compatible, so "Rejected" would give the plain
    // description.
    changeState (DeviceState::Connected);

    EXPECT_EQ (itemOf (good)->getDragSourceDescription().toString(), "PatchPoolItem");
    EXPECT_EQ (itemOf (rejected)->getDragSourceDescription().toString(), "PatchPoolItemIncompatible");
    EXPECT_EQ (itemOf (group)->getDragSourceDescription().toString(), "PatchPoolGroup");
}

TEST_F (PatchPoolTreeTest, MovesLandWhereTheMarkSaysAndCarryTheirPatches)
{
    makePool();
    auto first = addGroup ({ "A", "B", "C", "D" });
    auto second = addGroup ({ "E", "F" });
    addPatch (patchNamed ("Solo"));
    const auto firstName = first["name"].toString().toStdString();
    const auto secondName = second["name"].toString().toStdString();

    // "A" down within its own group, marked between "C" and "D": the index counts "A" still.
    select ({ first.getChild (0) });
    // Position 3 in A B C D lies between C and D. Once A is taken out, that gap is position 2 of B
    // C D, which gives B C A D. Inserting at 3 after the removal would put A last.
    itemOf (first)->itemDropped (drag ("PatchPoolItem"), 3);
    EXPECT_EQ (shape (first), "B C A D");

    // The second group dragged before the first: between root rows, with its patches.
    select ({ second });
    // The move keeps the node itself rather than a copy, so the handle second still reaches the
    // group's patches in the next step.
    pool->getRootItem()->itemDropped (drag ("PatchPoolGroup"), 0);
    EXPECT_EQ (shape (root()), secondName + "[E F] " + firstName + "[B C A D] Solo");

    // Both of a group's patches moved out: the group left empty goes.
    select ({ second.getChild (0), second.getChild (1) });
    // The root holds second, first and Solo, so 3 is the end. E and F go there in order, then the
    // emptied second is removed, leaving first, Solo, E, F.
    pool->getRootItem()->itemDropped (drag ("PatchPoolItem"), 3);
    EXPECT_EQ (shape (root()), firstName + "[B C A D] Solo E F");
    // Compared without pumping: the index must be written by the time the drop returns.
    EXPECT_EQ (shape (indexOnDisk()), shape (root()));

    // One undo takes back the last move whole, the emptied group with it.
    getUndoManager()->undo();
    EXPECT_EQ (shape (root()), secondName + "[E F] " + firstName + "[B C A D] Solo");
    EXPECT_EQ (shape (indexOnDisk()), shape (root()));
}

TEST_F (PatchPoolTreeTest, AGroupIsNeverMovedIntoItself)
{
    makePool();
    auto group = addGroup ({ "A", "B" });
    const auto before = shape (root());
    // Called directly, because a group row already refuses group drags and the drop would not get
    // this far. The group is both the moved node and the target, and a tree node can't be its own
    // child.
    PatchPoolItem::moveItems (pool->getTreeView(), { group }, group, 0, getUndoManager());
    EXPECT_EQ (shape (root()), before);
}

TEST_F (PatchPoolTreeTest, DroppedFilesBecomeOneGroupAtTheGroupsPlaceOrOnePatch)
{
    makePool();
    addPatch (patchNamed ("Top"));
    auto group = addGroup ({ "A", "B" });
    addPatch (patchNamed ("End"));
    // Neither the order given (3, 1, 2) nor the patch names in alphabetical order (One, Three,
    // Two) leads to the expected result. Only sorting by file name gives One, Two, Three.
    const juce::StringArray three{ writeVpch ("x3.vpch", "Three").getFullPathName(),
                                   writeVpch ("x1.vpch", "One").getFullPathName(),
                                   writeVpch ("x2.vpch", "Two").getFullPathName() };

    auto* groupItem = itemOf (group);
    ASSERT_TRUE (groupItem->isInterestedInFileDrag (three));
    // The 1 is a position among the group's rows and does not decide where the files go. The root
    // was Top, group, End; the new group takes the old group's index 1 and pushes it to 2.
    groupItem->filesDropped (three, 1);

    // At the group's place in the root, not inside it, in natural order.
    ASSERT_EQ (root().getNumChildren(), 4);
    EXPECT_EQ (root().indexOf (group), 2);
    const auto added = root().getChild (1);
    EXPECT_TRUE (added.hasType ("PatchGroup"));
    EXPECT_EQ (shape (added), "One Two Three");
    EXPECT_EQ (group.getNumChildren(), 2);

    const juce::StringArray one{ writeVpch ("single.vpch", "Single").getFullPathName() };
    // A single file makes a plain patch with no group around it. It takes the group's present
    // index, 2, although the drop said 0.
    itemOf (group)->filesDropped (one, 0);
    EXPECT_EQ (root().getNumChildren(), 5);
    EXPECT_EQ (root().getChild (2)["name"].toString(), "Single");
    EXPECT_TRUE (root().getChild (2).hasType ("Patch"));
}

TEST_F (PatchPoolTreeTest, ADropWithAnyOtherFileIsRefusedWhole)
{
    makePool();
    auto group = addGroup ({ "A", "B" });
    const auto text = folders.root().getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("hello"));

    struct Case
    {
        const char* what;
        juce::StringArray files;
        bool interested;
    };
    // Keep the order: the third case, cases[2], is dropped again after the loop.
    const Case cases[] = {
        { "patches only", { writeVpch ("a.vpch", "A1").getFullPathName() }, true },
        { "upper-case extension", { writeVpch ("b.VPCH", "B1").getFullPathName() }, true },
        { "a text file among patches",
          { writeVpch ("c.vpch", "C1").getFullPathName(), text.getFullPathName() },
          false },
        { "a text file alone", { text.getFullPathName() }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (pool->getRootItem()->isInterestedInFileDrag (c.files), c.interested);
        EXPECT_EQ (itemOf (group)->isInterestedInFileDrag (c.files), c.interested);
    }

    // Even if the framework delivered it: a mixed drop adds nothing.
    const auto before = shape (root());
    pool->getRootItem()->filesDropped (cases[2].files, 0);
    EXPECT_EQ (shape (root()), before);
}

TEST_F (PatchPoolTreeTest, DeviceRowsDroppedAreStoredFromTheControllersCopies)
{
    makePool();
    addPatch (patchNamed ("Top"));
    auto group = addGroup ({ "A", "B" });
    // Ten rows for the ten stored patches, so a row number is also a slot number.
    RowsSource rows (10);

    // Nothing selected: nothing added.
    const auto before = shape (root());
    pool->getRootItem()->itemDropped (drag ("PatchListRows", &rows), 0);
    EXPECT_EQ (shape (root()), before);

    // Any other source than a table of rows is no device list.
    juce::Component stranger;
    // The list has a selection now, but the drag names another component as its source, so nothing
    // may be taken from the list.
    rows.selectRow (2);
    pool->getRootItem()->itemDropped (drag ("PatchListRows", &stranger), 0);
    EXPECT_EQ (shape (root()), before);

    // The first call replaces the selection. The next two pass false as last argument and add to
    // it, which leaves 2, 5 and 7.
    rows.selectRow (2);
    rows.selectRow (5, false, false);
    rows.selectRow (7, false, false);
    itemOf (group)->itemDropped (drag ("PatchListRows", &rows), 0);
    ASSERT_EQ (root().getNumChildren(), 3);
    const auto added = root().getChild (1);
    EXPECT_EQ (shape (added), "P2 P5 P7");
    // The files hold the device's data.
    ASSERT_TRUE (fileOf (added.getChild (1)).existsAsFile());
    // Child 1 is the second selected row, slot 5. The list source knows only row numbers, so these
    // bytes can have come only from the storage.
    EXPECT_EQ (bytesOf (fileOf (added.getChild (1))), *storage.getDevicePatch (5)->rawData);
}

TEST_F (PatchPoolTreeTest, RowsFollowTheDevicesVerdict)
{
    makePool();
    addPatch (patchNamed ("Good"));
    addPatch (patchNamed ("Rejected"));
    addPatch (patchNamed ("Missing", 0, missingEffect));
    addPatch (patchNamed ("A very long name that runs on", 0, missingEffect));
    const auto& tree = pool->getTreeView();

    // The position is relative to the tree's content; adding the tree's own offset turns it into
    // pool coordinates, which the image uses. That holds while the tree is not scrolled, and four
    // rows fit without scrolling.
    auto rowArea = [&] (int row)
    {
        auto* item = tree.getRootItem()->getSubItem (row);
        return item->getItemPosition (false).translated (tree.getX(), tree.getY());
    };
    // Grows a rectangle around the pixels close to the badge colour. An empty result means that no
    // badge was drawn in the row.
    auto orangeBounds = [&] (const juce::Image& image, int row)
    {
        juce::Rectangle<int> found;
        const auto area = rowArea (row);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (coloursNear (image.getPixelAt (x, y), badgeOrange, 20))
                    found =
                        found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
        return found;
    };

    // The tree lays its rows out on the message loop.
    pumpFor (30);
    auto offline = renderComponent (*pool);
    saveForPeople (offline, "PatchPoolRowsOffline");
    for (int row = 0; row < 4; ++row)
    {
        SCOPED_TRACE (row);
        // Without a connected device there is no verdict to show, so the rejected and incomplete
        // patches are grey like the good one.
        EXPECT_GT (countPixelsNear (offline, rowArea (row), rowGrey, 20), 20);
        EXPECT_TRUE (orangeBounds (offline, row).isEmpty());
    }

    changeState (DeviceState::Connected);
    auto connected = renderComponent (*pool);
    saveForPeople (connected, "PatchPoolRowsConnected");

    EXPECT_GT (countPixelsNear (connected, rowArea (0), rowGrey, 20), 20);
    EXPECT_TRUE (orangeBounds (connected, 0).isEmpty());
    // Rejected: nearly black, no grey left.
    EXPECT_EQ (countPixelsNear (connected, rowArea (1), rowGrey, 20), 0);
    // A tighter distance than for the grey: the pool's background differs from rowDark by 21, 27
    // and 37 in its channels and must not be counted as text.
    EXPECT_GT (countPixelsNear (connected, rowArea (1), rowDark, 8), 20);
    // Missing effects: the badge after the name, never within 20 pixels of the right edge.
    for (int row : { 2, 3 })
    {
        SCOPED_TRACE (row);
        const auto badge = orangeBounds (connected, row);
        ASSERT_FALSE (badge.isEmpty());
        // Drawn at half of 32 pixels from at most 20 before the edge: the diamond ends inside.
        EXPECT_LE (badge.getX(), rowArea (row).getRight() - 16);
        EXPECT_LE (badge.getRight(), rowArea (row).getRight() - 3);
        // A badge more than 20 pixels in can't be sitting at the start of the row, before the
        // name.
        EXPECT_GT (badge.getX(), rowArea (row).getX() + 20);
    }

    // Disconnected again: every row grey and complete.
    changeState (DeviceState::Disconnected);
    for (int row = 0; row < 4; ++row)
    {
        auto* item = dynamic_cast<PatchPoolItem*> (tree.getRootItem()->getSubItem (row));
        EXPECT_TRUE (item->isCompatible());
        EXPECT_FALSE (item->hasMissingEffects());
    }
}

TEST_F (PatchPoolTreeTest, TheEffectListChangeIsHandedToTheMessageThread)
{
    makePool();
    auto patch = addPatch (patchNamed ("Later"));
    changeState (DeviceState::Connected);
    // Fixes the starting point: the row has already been judged compatible, so the change below
    // must come from the broadcast.
    ASSERT_TRUE (itemOf (patch)->isCompatible());

    // The broadcast's thread is joined here on the message thread: a refresh that waited for the
    // message thread on that thread would never end.
    compatibility.setIncompatible ("Later");
    status.broadcast ([] (TonewrightDeviceDelegate* d) { d->effectListChanged(); });
    // The refresh runs only when the loop does, hence the pumping. The row is looked up again on
    // each try, so no pointer to an item is kept across the refresh.
    EXPECT_TRUE (pumpUntil ([&] { return !itemOf (patch)->isCompatible(); }));
}

TEST_F (PatchPoolTreeTest, CopyToDeviceIsOfferedOnlyWhereItCanWrite)
{
    makePool();
    auto good = addPatch (patchNamed ("Good"));
    auto rejected = addPatch (patchNamed ("Rejected"));
    auto plain = addGroup ({ "A", "B" });
    auto backup = addGroup ({ "C", "D" }, true);

    struct Case
    {
        DeviceState state;
        int slot;
        bool good, rejected, plain, backup;
    };
    // A single patch needs a connected device, a chosen slot (-1 is none) and a good verdict. A
    // backup group needs only the connection, while a plain group is not offered the copy in these
    // cases.
    const Case cases[] = {
        { DeviceState::Disconnected, 3, false, false, false, false },
        { DeviceState::Connected, -1, false, false, false, true },
        { DeviceState::Connected, 3, true, false, false, true },
    };
    // Item id 1 is Copy to Device, the same id menuItemChosen() takes below. The menu is built
    // anew on each call, so it reflects the current state and slot.
    auto copyEnabled = [] (PatchPoolItem* item)
    {
        const auto menu = item->makePopupMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == 1)
                return it.getItem().isEnabled;
        ADD_FAILURE() << "no Copy to Device";
        return false;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string ((int) c.state) + " slot " + std::to_string (c.slot));
        changeState (c.state);
        pool->selectedDeviceSlot = c.slot;
        EXPECT_EQ (copyEnabled (itemOf (good)), c.good);
        EXPECT_EQ (copyEnabled (itemOf (rejected)), c.rejected);
        EXPECT_EQ (copyEnabled (itemOf (plain)), c.plain);
        EXPECT_EQ (copyEnabled (itemOf (backup)), c.backup);
    }

    // Chosen on a compatible patch: its file goes into the chosen slot, as one undoable step.
    storage.takeCalls();
    itemOf (good)->menuItemChosen (1);
    EXPECT_FALSE (storage.takeCalls().empty());
    // rfind with position 0 tests for a prefix, so anything that follows "Good" in the stored name
    // is accepted.
    EXPECT_EQ (storage.names()[3].rfind ("Good", 0), 0u) << storage.names()[3];
    getUndoManager()->undo();
    EXPECT_EQ (storage.names()[3], "P3");
}

TEST_F (PatchPoolTreeTest, DeleteFromOneRowsMenuDeletesTheWholeSelection)
{
    makePool();
    auto a = addPatch (patchNamed ("A1"));
    auto b = addPatch (patchNamed ("B1"));
    addPatch (patchNamed ("C1"));
    select ({ a, b });
    // Item 2 deletes. It is chosen on A1's row alone, yet B1 must go as well because it is
    // selected, and the unselected C1 stays.
    itemOf (a)->menuItemChosen (2);
    EXPECT_EQ (shape (root()), "C1");
}

TEST_F (PatchPoolTreeTest, ARenameChangesRowFileAndIndexAndOneUndoTakesAllBack)
{
    makePool();
    auto patch = addPatch (patchNamed ("Before"));
    // Taken before the rename and used after it: the patch is rewritten in the same file, and undo
    // must bring back every byte of it, not just the name.
    const auto file = fileOf (patch);
    const auto bytesBefore = bytesOf (file);

    itemOf (patch)->showProperties();
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Patch Properties");
    auto* content = dynamic_cast<PatchPropertiesComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getNameEditor().getText(), "Before");
    // The true sends the text-changed message, as typing would.
    content->getNameEditor().setText ("After", true);
    // Becomes null when the window is deleted, so it can be polled, where the plain pointer would
    // dangle. triggerClick() only posts the click, so the dialog closes while the loop is pumped.
    juce::Component::SafePointer<juce::DialogWindow> open (window);
    content->getOkButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return open == nullptr; }));
    pumpFor (20);

    EXPECT_EQ (patch["name"].toString(), "After");
    DevicePatch read;
    ASSERT_TRUE (loadPatchFile (file, read));
    EXPECT_EQ (read.name.substr (0, 5), "After");
    EXPECT_EQ (shape (indexOnDisk()), "After");

    getUndoManager()->undo();
    EXPECT_EQ (patch["name"].toString(), "Before");
    EXPECT_EQ (bytesOf (file), bytesBefore);
    EXPECT_EQ (shape (indexOnDisk()), "Before");
}

TEST_F (PatchPoolTreeTest, AnUnreadablePatchFileOpensNothingAndStaysAsItWas)
{
    makePool();
    auto patch = addPatch (patchNamed ("Broken"));
    const auto file = fileOf (patch);
    // Replaces the stored file behind the pool's back; the tree node and its row stay.
    ASSERT_TRUE (file.replaceWithText ("not a patch"));
    const auto bytes = bytesOf (file);

    itemOf (patch)->showProperties();
    // Gives a dialog opened through the message loop time to appear, so that finding none means
    // something.
    pumpFor (20);
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (bytesOf (file), bytes);
}

TEST_F (PatchPoolTreeTest, AGroupsPropertiesRenameTheGroup)
{
    makePool();
    auto group = addGroup ({ "A", "B" });
    itemOf (group)->showProperties();
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);
    // The same showProperties() call chooses the dialog by the kind of row: a patch gets "Patch
    // Properties" instead.
    EXPECT_EQ (window->getName(), "Patch Group Properties");
    EXPECT_EQ (window->getContentComponent()->getWidth(), 352);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 176);
}

TEST_F (PatchPoolTreeTest, TheTreeHasItsLookAndTheDeleteKeyDoesNothing)
{
    makePool();
    addPatch (patchNamed ("A1"));
    const auto& tree = pool->getTreeView();
    // Worked out from the 320 x 400 pool: starting at 8 and 48, the tree reaches the right and
    // bottom edges, as 320 - 8 = 312 and 400 - 48 = 352.
    EXPECT_EQ (tree.getBounds(), juce::Rectangle<int> (8, 48, 312, 352));
    EXPECT_EQ (tree.findColour (juce::TreeView::backgroundColourId), poolBackground);
    EXPECT_EQ (tree.findColour (juce::TreeView::selectedItemBackgroundColourId), juce::Colour (54, 66, 80));
    EXPECT_EQ (tree.findColour (juce::TreeView::dragAndDropIndicatorColourId), juce::Colour (246, 171, 109));
    EXPECT_FALSE (tree.isRootItemVisible());
    EXPECT_EQ (pool->getRootItem()->getSubItem (0)->getItemHeight(), 26);

    select ({ root().getChild (0) });
    // True means the key was used up, so it is not passed on to a parent component, although the
    // selected patch stays.
    EXPECT_TRUE (pool->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (root().getNumChildren(), 1);

    const auto image = renderComponent (*pool);
    // The strip has 320 x 30 = 9600 pixels, and more than 3200 must show its fill; the rest is
    // left for what is drawn on it. This fill has blue 79, the selection colour above has 80: they
    // are two separate values.
    EXPECT_GT (countPixelsNear (image, { 0, 0, 320, 30 }, juce::Colour (54, 66, 79), 4), 320 * 10);
    EXPECT_FALSE (inkBounds (image, { 0, 0, 320, 30 }, juce::Colour (54, 66, 79)).isEmpty());
}

TEST_F (PatchPoolTreeTest, AGroupNamedDotDotIsDraggedOutInsideTheTempFolder)
{
    makePool();
    // The slash in "A/B" would make a subfolder if the name went into a path unchanged.
    auto group = addGroup ({ "A/B", "C" });
    // The rename filter lets ".." through, and archives name groups too.
    group.setProperty ("name", "..", nullptr);
    select ({ group });

    juce::StringArray files;
    bool canMove = false;
    ASSERT_TRUE (pool->shouldDropFilesWhenDraggedExternally (
        juce::DragAndDropTarget::SourceDetails (juce::var ("PatchPoolGroup"), nullptr, {}), files, canMove));
    ASSERT_EQ (files.size(), 1);
    const juce::File folder (files[0]);
    // Taken as a path step, ".." below Temp would lead back to the patches folder itself. The
    // export must instead be a direct child of Temp.
    const auto temp = PatchPoolComponent::getPatchesDirectory().getChildFile ("Temp");
    EXPECT_EQ (folder.getParentDirectory(), temp);
    EXPECT_NE (folder, PatchPoolComponent::getPatchesDirectory());
    EXPECT_TRUE (folder.isDirectory());
    // Searches subfolders too, so a file placed deeper because of a slash in its name would be
    // caught. The count afterwards shows that both patches arrived.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        EXPECT_EQ (f.getParentDirectory(), folder) << f.getFullPathName();
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}
