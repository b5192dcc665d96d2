// The patch list in both flavours against fakes: the reorder function, drops of rows, pool items and
// ".vpch" files with their "Importing patches..." message, the key limit of the editor page, the save
// question, cell edits, the menu, the device events, painting, and pictures of both flavours.

#include "DesktopHelper.h"
#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/dialogs/TWDialogComponent.h"
#include "constants/Timing.h"
#include "constants/ViewColours.h"
#include "controller/CurrentModelName.h"
#include "controller/PatchCompatibility.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/undo/UndoHistory.h"
#include "pages/patch/PatchListComponent.h"
#include "pages/patch/PatchReorder.h"
#include "support/FakeDeviceController.h"
#include "support/FakePatchSaving.h"
#include "support/FakePatchSelection.h"
#include "support/FakePatchStorage.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <sstream>

namespace
{
using List = PatchListComponent;
using Details = juce::DragAndDropTarget::SourceDetails;

// The drop marker's colour, which the pictures also look for along the top of the selected row.
// The checks compare it with a tolerance of 3.
const juce::Colour marker (246, 171, 109);
const juce::Colour badgeOrange (247, 161, 81);

// Posts a message of its own and pumps until it has run. Messages run in the order they were
// posted, so everything queued before this call has been handled by then; what those messages post
// in turn may still be waiting. The flag is shared with the callback, so it stays valid even if
// the pump gives up first.
void drainMessages()
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    pumpUntil ([done] { return done->load(); });
}

/** The point of the list at which the insertion index is D. */
juce::Point<int> insertionPoint (int d)
{
    return { 300, List::headerHeight + List::rowHeight * d };
}

// Builds paths only, "F0.vpch" onwards, and creates no files. That is enough here because the fake
// storage just notes the slots it was asked to write.
juce::StringArray vpchFiles (int count)
{
    juce::StringArray files;
    for (int i = 0; i < count; ++i)
        files.add (juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("F" + juce::String (i) + ".vpch")
                       .getFullPathName());
    return files;
}

// Answers for the pool that keep compatibility out of the way: every patch fits and none has
// effects to collect. One object serves as both interfaces, which is why makePool() passes it
// twice.
struct PoolConcerns : public PatchCompatibility, public CurrentModelName
{
    bool isPatchCompatible (const DevicePatch&) const override { return true; }
    bool collectMissingEffects (DevicePatch&) override { return false; }
    std::string getCurrentModelName() const override { return "---"; }
};

// The fakes note each call as text, and the tests compare those texts in order. A list works on
// the fixture's fakes directly, so a test can change a fake's fields after the list is made and
// the list meets the new values.
class PatchListTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        // Menu texts, dialog names and messages are compared in English, so the language is fixed
        // before any list is made.
        setLanguageSetting ("en");
        // Timing and the undo history outlive a test, so both are put back here and again in
        // TearDown(): a changed key interval or a left-over undo step would alter the next test.
        Timing::get().reset();
        fake.state = DeviceState::Connected;
        getUndoManager()->clearUndoHistory();
        setSlots (10);
    }

    // Menus and dialogs left by a failed test are closed first and given time to go, so that none
    // of them is still open when the next test looks for a dialog by its name.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); });
        getUndoManager()->clearUndoHistory();
        Timing::get().reset();
        MessageThreadTest::TearDown();
    }

    // Storage and saving must hold the same number of patches, as the list uses both. The last
    // takeCalls() throws away what filling the storage logged, so a test sees only the calls its
    // list makes.
    void setSlots (size_t count)
    {
        storage.fill (count);
        saving.setPatches (count);
        storage.takeCalls();
    }

    /** Marks the slots' patches as missing an effect. */
    void markMissing (std::initializer_list<size_t> slots)
    {
        // Changes a copy of the patches and puts it back whole. A list that is already showing
        // them has to be told: the tests either make the list afterwards or broadcast
        // effectListChanged.
        auto patches = storage.getDevicePatches();
        for (const auto slot : slots)
            patches.at (slot).missingEffectIds = { 0x01000099 };
        storage.replaceDevicePatches (patches);
        storage.takeCalls();
    }

    // Six rows fit the height, so rows from 6 on are out of sight until something scrolls. The
    // rows are filled by hand because the fake was set to Connected without any report to the
    // list.
    std::unique_ptr<List> makeList (bool editorPage)
    {
        auto list = std::make_unique<List> (editorPage, fake, storage, saving, selection);
        list->setSize (760, List::headerHeight + 6 * List::rowHeight);
        list->refreshRows();
        return list;
    }

    /** A pool (the test holds folders of its own) with count patches in its root, the first
        selected of them selected. */
    std::unique_ptr<PatchPoolComponent> makePool (int count, int selected)
    {
        auto pool = std::make_unique<PatchPoolComponent> (fake, storage, poolConcerns, poolConcerns);
        pool->setSize (300, 400);
        auto root = pool->getRootNode();
        // The nodes are put straight into the tree, so the pool shows patches that have no file on
        // disk.
        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree node ("Patch");
            node.setProperty ("name", "Pool " + juce::String (i), nullptr);
            node.setProperty ("filename", "Pool " + juce::String (i) + "-1.vpch", nullptr);
            root.addChild (node, -1, nullptr);
        }
        for (int i = 0; i < selected; ++i)
        {
            auto* item = pool->getTreeView().getItemOnRow (i);
            // An ASSERT cannot be used in a function that returns a value, so a missing row is
            // reported here and then skipped by the check below.
            EXPECT_NE (item, nullptr) << "pool row " << i;
            if (item != nullptr)
                item->setSelected (true, false);
        }
        // The false given to setSelected() above keeps the items selected before, which is how
        // several patches end up selected together.
        return pool;
    }

    // The comparison minds upper and lower case: "Select" finds "SelectEditingPatch" of the editor
    // page but neither "selectPatch" of the patch page nor "setForceReselect".
    std::vector<std::string> selectionCalls (const std::string& prefix) const
    {
        std::vector<std::string> matching;
        for (const auto& call : selection.getCalls())
            if (call.compare (0, prefix.size(), prefix) == 0)
                matching.push_back (call);
        return matching;
    }

    // Calls one report on every registered delegate and then drains the queue, because the list
    // handles reports later on the message loop. On return the list has dealt with the report.
    void broadcast (void (TonewrightDeviceDelegate::*callback)())
    {
        fake.broadcast ([callback] (TonewrightDeviceDelegate* d) { (d->*callback)(); });
        drainMessages();
    }

    // Members of the fixture, so they outlive the lists, which the tests hold as locals.
    FakeDeviceController fake;
    FakePatchStorage storage;
    FakePatchSaving saving;
    FakePatchSelection selection;
    PoolConcerns poolConcerns;
};

// Looks at the top level of the menu only, as the iterator does not enter submenus unless told to.
// The item is returned as a copy, so it stays usable after a temporary menu has gone.
juce::PopupMenu::Item findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem();
    return {};
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// The reorder function

TEST (PatchReorder, MovesTheSelectedRowsAsOneBlockAndLogsEachStep)
{
    // The log is checked as well as the order, because it fixes how the result comes about: copies
    // are inserted first, the originals removed afterwards, both from the highest row down.
    struct Case
    {
        const char* what;
        int size;
        std::vector<int> selected;
        int insertion;
        std::vector<int> order;
        const char* log;
    };
    // For rows 5 and 6 to D 2, row 6 is copied to 2, which pushes row 5 to index 6, so the second
    // line says 6 again. The originals now stand at 7 and 8 and go highest first. For rows 1 and 5
    // to D 3, row 1 lies before the insertion point and keeps its index, so its lines say 1. An
    // insertion point equal to the size is the end of the list; one beyond it changes nothing and
    // logs nothing.
    const Case cases[] = {
        { "rows 5 and 6 to D 2",
          10,
          { 5, 6 },
          2,
          { 0, 1, 5, 6, 2, 3, 4, 7, 8, 9 },
          "Insert patch 6 into 2\nInsert patch 6 into 2\nRemove patch: 8\nRemove patch: 7\n" },
        { "row 0 to the end",
          8,
          { 0 },
          8,
          { 1, 2, 3, 4, 5, 6, 7, 0 },
          "Insert patch 0 into 8\nRemove patch: 0\n" },
        { "rows 1 and 5 to D 3",
          8,
          { 1, 5 },
          3,
          { 0, 2, 1, 5, 3, 4, 6, 7 },
          "Insert patch 5 into 3\nInsert patch 1 into 3\nRemove patch: 7\nRemove patch: 1\n" },
        { "rows 2 and 3 inside themselves",
          6,
          { 2, 3 },
          3,
          { 0, 1, 2, 3, 4, 5 },
          "Insert patch 3 into 3\nInsert patch 2 into 3\nRemove patch: 5\nRemove patch: 2\n" },
        { "selection given out of order, with a repeat",
          10,
          { 6, 5, 6 },
          2,
          { 0, 1, 5, 6, 2, 3, 4, 7, 8, 9 },
          "Insert patch 6 into 2\nInsert patch 6 into 2\nRemove patch: 8\nRemove patch: 7\n" },
        { "rows past the list left out",
          4,
          { 1, 9, -1 },
          0,
          { 1, 0, 2, 3 },
          "Insert patch 1 into 0\nRemove patch: 2\n" },
        { "an insertion point past the list", 4, { 1 }, 5, { 0, 1, 2, 3 }, "" },
        { "no insertion point", 4, { 1 }, -1, { 0, 1, 2, 3 }, "" },
        { "nothing selected", 4, {}, 2, { 0, 1, 2, 3 }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<int> list;
        // Every entry starts as its own index, so the result reads directly as the original row
        // numbers.
        for (int i = 0; i < c.size; ++i)
            list.push_back (i);
        std::ostringstream log;
        EXPECT_EQ (reorderRows (list, c.selected, c.insertion, log), c.order);
        EXPECT_EQ (log.str(), c.log);
    }
}

// ---------------------------------------------------------------------------------------------------
// Drops

TEST_F (PatchListTest, RowsDroppedAtANewPlaceReorderTheDeviceListAsOneUndoStep)
{
    // The patch page's flavour; the editor page takes no drops.
    auto list = makeList (false);
    list->selectRow (5, true);
    // The second argument keeps the list from scrolling: row 6 is just below the six visible rows,
    // and a scroll would move the insertion points. The third keeps row 5 selected too.
    list->selectRow (6, true, false);

    const Details details (juce::var (List::dragDescription), list.get(), insertionPoint (2));
    ASSERT_TRUE (list->isInterestedInDragSource (details));
    list->itemDragEnter (details);
    EXPECT_EQ (list->getDropIndex(), 2);
    // The drop count stays 0 for the list's own rows, as they move and do not fill slots.
    EXPECT_EQ (list->getDropCount(), 0);
    list->itemDropped (details);

    EXPECT_EQ (storage.names(),
               (std::vector<std::string>{ "P0", "P1", "P5", "P6", "P2", "P3", "P4", "P7", "P8", "P9" }));
    // The whole new order is stored in one replacement followed by one write, not row by row.
    EXPECT_EQ (storage.takeCalls(), (std::vector<std::string>{ "replaceDevicePatches", "WritePatch all" }));
    EXPECT_EQ (list->getRows()[2].name, "P5");
    // The selection is dropped with the move, since the row numbers it was made of now belong to
    // other patches.
    EXPECT_EQ (list->getNumSelectedRows(), 0);
    EXPECT_FALSE (list->isDragActive());
    EXPECT_EQ (list->getDropIndex(), -1);

    ASSERT_TRUE (getUndoManager()->undo());
    EXPECT_EQ (storage.names(),
               (std::vector<std::string>{ "P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9" }));
    // One undo has emptied the history, so the whole move was a single step.
    EXPECT_FALSE (getUndoManager()->canUndo());
}

// Writing starts at slot D - 1, or at 0 for D 0, and stops at the end of the list. So D 0 and D 1
// give the same slots, D 99 of 100 leaves room for 98 and 99, and D 100 for 99 alone. An empty
// drop still makes a write call, with no slots in it.
TEST_F (PatchListTest, VpchFilesDroppedWriteFromTheSlotBeforeTheInsertionPointAsFarAsTheListReaches)
{
    struct Case
    {
        const char* what;
        size_t slots;
        int files;
        int insertion;
        const char* written;
    };
    const Case cases[] = {
        { "five at D 0 of 100", 100, 5, 0, "WritePatch files 0 1 2 3 4" },
        { "five at D 1 of 100", 100, 5, 1, "WritePatch files 0 1 2 3 4" },
        { "five at D 99 of 100", 100, 5, 99, "WritePatch files 98 99" },
        { "five at D 100 of 100", 100, 5, 100, "WritePatch files 99" },
        { "three at D 4 of 10", 10, 3, 4, "WritePatch files 3 4 5" },
        { "none", 10, 0, 4, "WritePatch files" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The slots must be set before the list is made, as makeList() reads the rows once and the
        // reach of the drop depends on their number.
        setSlots (c.slots);
        auto list = makeList (false);
        const auto files = vpchFiles (c.files);
        const auto at = insertionPoint (c.insertion);

        ASSERT_TRUE (list->isInterestedInFileDrag (files));
        list->fileDragEnter (files, at.x, at.y);
        EXPECT_EQ (list->getDropIndex(), c.insertion);
        list->filesDropped (files, at.x, at.y);

        EXPECT_EQ (storage.takeCalls(), std::vector<std::string>{ c.written });
        // The fake storage sends no report by itself, so the message stays open until the
        // broadcast below and its text can be read.
        EXPECT_TRUE (list->isImporting());
        ASSERT_NE (list->getImportWindow(), nullptr);
        EXPECT_EQ (DesktopHelper::messageOf (*list->getImportWindow()), "Importing patches...");
        EXPECT_EQ (list->getImportWindow()->getName(), "VORN Tone Wright");

        broadcast (&TonewrightDeviceDelegate::patchListChanged);
        EXPECT_FALSE (list->isImporting());
        // The list lets go of its window at once, while the dialog itself goes with the message
        // loop; hence the separate wait for findDialog().
        EXPECT_EQ (list->getImportWindow(), nullptr);
        EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("VORN Tone Wright") == nullptr; }));
    }
}

// Besides the report that ends a normal import, a disconnect and an unloading device must close
// the message, since the import has nothing more to wait for. An unrelated dialog stays open
// beside it to show that the list closes its own window and not whatever is modal.
TEST_F (PatchListTest, TheImportMessageIsClosedByTheListAloneAndWheneverNoReportWillCome)
{
    struct Case
    {
        const char* what;
        std::optional<DeviceState> state; // nothing: the patch-list report
    };
    const Case cases[] = {
        { "the patch-list report", std::nullopt },
        { "a disconnect", DeviceState::Disconnected },
        { "the device unloading", DeviceState::Unloading },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fake.state = DeviceState::Connected;
        auto list = makeList (false);

        // Another message that is none of the list's business.
        auto* other = new TWDialogComponent ("Another message", false, false);
        // A SafePointer turns null when the window is deleted, so it can be asked at any time
        // whether the dialog is still there.
        juce::Component::SafePointer<juce::DialogWindow> otherWindow = other->launch ("Other", 352, 124);
        ASSERT_NE (otherWindow, nullptr);

        const auto files = vpchFiles (2);
        const auto at = insertionPoint (1);
        list->fileDragEnter (files, at.x, at.y);
        list->filesDropped (files, at.x, at.y);
        ASSERT_TRUE (list->isImporting());
        ASSERT_NE (list->getImportWindow(), nullptr);

        if (c.state)
        {
            fake.changeState (*c.state);
            // The state change is handled through the message queue too, so the checks have to
            // wait for it.
            drainMessages();
        }
        else
        {
            broadcast (&TonewrightDeviceDelegate::patchListChanged);
        }
        EXPECT_FALSE (list->isImporting());
        EXPECT_EQ (list->getImportWindow(), nullptr);
        EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("VORN Tone Wright") == nullptr; }));
        // Gives a wrongly sent dismissal time to take effect; without it the check below could
        // pass too early.
        pumpFor (20);
        EXPECT_NE (otherWindow, nullptr) << "the list dismissed a message not its own";

        // A later report for some other reason leaves the other message alone as well.
        fake.state = DeviceState::Connected;
        // No import is running now, so this report has no message to close.
        broadcast (&TonewrightDeviceDelegate::patchListChanged);
        pumpFor (20);
        EXPECT_NE (otherWindow, nullptr);
        if (otherWindow != nullptr)
            otherWindow->exitModalState (0);
        // Waits for the window to be really gone, so the next case starts with no dialog of this
        // one.
        pumpUntil ([&] { return otherWindow == nullptr; });
    }
}

// The device state is held twice: the list reads the controller's, the write reads the storage's.
// Changing only the storage's lets the drop through and then makes the write fail to start.
TEST_F (PatchListTest, AnImportWhoseWriteCannotStartClosesItsMessageAtOnce)
{
    auto list = makeList (false);
    const auto files = vpchFiles (2);
    const auto at = insertionPoint (1);
    list->fileDragEnter (files, at.x, at.y);

    // The list still thinks the device is there; the write finds it gone.
    storage.state = DeviceState::Disconnected;
    list->filesDropped (files, at.x, at.y);

    // No write was logged, so no report would ever come to close the message; the list has to
    // close it before filesDropped() returns.
    EXPECT_TRUE (storage.takeCalls().empty());
    EXPECT_FALSE (list->isImporting());
    EXPECT_EQ (list->getImportWindow(), nullptr);
    EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("VORN Tone Wright") == nullptr; }));
    // A write that did not start must leave nothing to undo.
    EXPECT_FALSE (getUndoManager()->canUndo());
}

TEST_F (PatchListTest, DropsAreTakenOnlyOnThePatchPageWhileConnectedAndOnlyVpchFiles)
{
    // Each case asks both questions, for a dragged item and for dragged files. They are separate:
    // the mixed files are refused in the same case in which the pool patch is taken.
    struct Case
    {
        const char* what;
        bool editorPage;
        DeviceState state;
        juce::var description;
        bool fromList;
        juce::StringArray files;
        bool item;
        bool filesTaken;
    };
    // The ending is matched without regard to case.
    const juce::StringArray vpch{ "/tmp/a.vpch", "/tmp/b.VPCH" };
    // One file of another kind is enough to refuse the whole group.
    const juce::StringArray mixed{ "/tmp/a.vpch", "/tmp/b.wav" };
    // "PatchListRows" counts only when it comes from this very list, while pool items are judged
    // by their description alone. An empty set of files is taken wherever files are taken at all.
    const Case cases[] = {
        { "own rows", false, DeviceState::Connected, "PatchListRows", true, vpch, true, true },
        { "rows of another list", false, DeviceState::Connected, "PatchListRows", false, {}, false, true },
        { "a pool patch", false, DeviceState::Connected, "PatchPoolItem", false, mixed, true, false },
        { "a pool group", false, DeviceState::Connected, "PatchPoolGroup", false, {}, true, true },
        { "an incompatible pool patch",
          false,
          DeviceState::Connected,
          "PatchPoolItemIncompatible",
          false,
          {},
          false,
          true },
        { "a clip", false, DeviceState::Connected, "ClipboardItem", false, {}, false, true },
        { "on the editor page", true, DeviceState::Connected, "PatchPoolItem", false, vpch, false, false },
        { "while disconnected", false, DeviceState::Disconnected, "PatchPoolItem", false, vpch, false,
          false },
        { "while loading", false, DeviceState::Loading, "PatchListRows", true, vpch, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fake.state = c.state;
        auto list = makeList (c.editorPage);
        juce::Component other;
        // The cast gives both branches of the choice one pointer type; the plain component acts as
        // a foreign drag source.
        const Details details (c.description, c.fromList ? (juce::Component*) list.get() : &other,
                               { 10, 50 });
        EXPECT_EQ (list->isInterestedInDragSource (details), c.item);
        EXPECT_EQ (list->isInterestedInFileDrag (c.files), c.filesTaken);
    }
}

// The marked slots are a first and last slot, both included. Three patches at D 4 mark 3 to 5, and
// at D 9 of 10 only 8 to 9 are left. At D 0 files mark 0 to 2, but pool patches mark no slots and
// show the insertion point instead, as the list's own rows do everywhere.
TEST_F (PatchListTest, HoveringMarksTheSlotsADropWouldWriteOrTheInsertionPoint)
{
    // Declared before the pool, so the folders of the test's own are still in place when the pool
    // goes.
    ScopedUserFolders folders;
    auto pool = makePool (3, 3);
    // The number of slots marked for a pool drag comes from this selection, as the drag itself
    // carries no count.
    ASSERT_EQ (pool->getNumSelectedPatches(), 3);

    auto list = makeList (false);
    // The pool is lent as a plain pointer and stays with the test, which takes it back with a null
    // at the end.
    list->setPatchPool (pool.get());

    struct Case
    {
        const char* what;
        const char* description; // null: three files
        int insertion;
        std::optional<std::pair<int, int>> slots;
    };
    const Case cases[] = {
        { "three pool patches at D 4", "PatchPoolItem", 4, std::make_pair (3, 5) },
        { "three pool patches at D 0", "PatchPoolItem", 0, std::nullopt },
        { "three pool patches at D 9 of 10", "PatchPoolGroup", 9, std::make_pair (8, 9) },
        { "three files at D 0", nullptr, 0, std::make_pair (0, 2) },
        { "three files at D 4", nullptr, 4, std::make_pair (3, 5) },
        { "own rows", "PatchListRows", 4, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto at = insertionPoint (c.insertion);
        if (c.description == nullptr)
        {
            list->fileDragEnter (vpchFiles (3), at.x, at.y);
            EXPECT_EQ (list->getDropCount(), 3);
        }
        else
        {
            list->itemDragEnter (Details (juce::var (c.description), list.get(), at));
        }
        EXPECT_TRUE (list->isDragActive());
        EXPECT_EQ (list->getDropIndex(), c.insertion);
        EXPECT_EQ (list->getDropTargetSlots(), c.slots);

        // The same exit is used after a file hover; it must clear the count and the index
        // whichever kind of drag set them.
        list->itemDragExit (Details (juce::var(), nullptr, {}));
        EXPECT_FALSE (list->isDragActive());
        EXPECT_EQ (list->getDropCount(), 0);
        EXPECT_EQ (list->getDropIndex(), -1);
    }

    // Moving along the list follows the insertion point.
    list->itemDragEnter (Details (juce::var ("PatchPoolItem"), list.get(), insertionPoint (1)));
    // Only the position changes, without a new enter: D 3 with three patches marks slots 2 to 4.
    list->itemDragMove (Details (juce::var ("PatchPoolItem"), list.get(), insertionPoint (3)));
    EXPECT_EQ (list->getDropIndex(), 3);
    EXPECT_EQ (list->getDropTargetSlots(), std::make_optional (std::make_pair (2, 4)));
    list->itemDragExit (Details (juce::var(), nullptr, {}));
    list->setPatchPool (nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Selection, the key limit and the save question

TEST_F (PatchListTest, OnThePatchPageASelectionAuditionsThePatchAndTellsThePool)
{
    // This test needs an empty pool only, to see which device slot the list reports to it.
    ScopedUserFolders folders;
    auto pool = makePool (0, 0);
    auto list = makeList (false);
    list->setPatchPool (pool.get());

    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } listener;
    list->addChangeListener (&listener);

    list->selectRow (4);
    // The patch page uses "selectPatch"; the editor page's "SelectEditingPatch" must not turn up
    // here.
    EXPECT_EQ (selection.getCalls(), std::vector<std::string>{ "selectPatch 4" });
    EXPECT_EQ (pool->selectedDeviceSlot, 4);
    EXPECT_EQ (list->getLastSelectedRow(), 4);
    // A ChangeBroadcaster calls its listeners later from the message loop, so the count can be
    // checked only after pumping.
    EXPECT_TRUE (pumpUntil ([&] { return listener.changes == 1; }));
    // The listener is declared after the list and so is destroyed before it; it must be removed
    // first or the list would keep a dangling pointer.
    list->removeChangeListener (&listener);
    list->setPatchPool (nullptr);
}

// The limit spaces out the patch changes that a held arrow key would ask of the device. A key that
// comes too early is swallowed and not kept for later: starting at row 3, two quick presses reach
// row 4 and stay there.
TEST_F (PatchListTest, TheEditorPageHandlesAKeyOnlyAfterTheIntervalOrTheNextEditingPatchReport)
{
    struct Case
    {
        const char* what;
        int intervalMs;
        std::vector<std::string> selections;
    };
    const Case cases[] = {
        { "two presses within the interval", 2001, { "SelectEditingPatch 4 0 0" } },
        { "no interval", 0, { "SelectEditingPatch 4 0 0", "SelectEditingPatch 5 0 0" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        selection.reset();
        Timing::get().patchListKeyIntervalMs = c.intervalMs;
        auto list = makeList (true);
        list->selectRow (3);
        // The first selection is not a key press and goes through whatever the interval is.
        ASSERT_EQ (selectionCalls ("Select").size(), 1u);
        selection.reset();

        EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        // The key held back still returns true, so it counts as handled and is not passed on to
        // another component.
        EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_EQ (selectionCalls ("Select"), c.selections);
    }

    // The device reporting the new editing patch lets the next key through at once.
    Timing::get().patchListKeyIntervalMs = 2001;
    selection.reset();
    auto list = makeList (true);
    list->selectRow (3);
    selection.reset();
    list->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    // Stands for the device's answer to the first key. It ends the wait long before the 2001 ms
    // are over, so the next press moves on to row 5.
    broadcast (&TonewrightDeviceDelegate::editingPatchChanged);
    list->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (selectionCalls ("Select"),
               (std::vector<std::string>{ "SelectEditingPatch 4 0 0", "SelectEditingPatch 5 0 0" }));

    // The patch page never holds a key back.
    auto page = makeList (false);
    page->selectRow (3);
    selection.reset();
    page->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    page->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (selectionCalls ("select"), (std::vector<std::string>{ "selectPatch 4", "selectPatch 5" }));
}

// The slot asked about is the row selected last, if there is one, otherwise the editing slot. With
// neither, or with an editing slot such as 40 in a list of 10, there is nothing to save to: no
// question is asked and the edits are dropped.
TEST_F (PatchListTest, TheSaveQuestionIsAboutTheLastSelectedRowElseTheEditingSlotElseNotAsked)
{
    struct Case
    {
        const char* what;
        int firstRow; // selected before the edits, -1: none
        int editingIndex;
        bool answer;
        std::optional<uint32_t> askedFor;
        bool editsDropped;
    };
    const Case cases[] = {
        { "the first selection, edits of slot 3 kept", -1, 3, true, 3u, false },
        { "the first selection, edits of slot 3 declined", -1, 3, false, 3u, true },
        { "after a selection of row 2", 2, 2, true, 2u, false },
        { "no row and no editing slot", -1, -1, true, std::nullopt, true },
        { "an editing slot past the list", -1, 40, true, std::nullopt, true },
    };
    // Every case ends with the same move to row 5, so the calls differ only in whether the edits
    // were dropped first.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        selection.reset();
        selection.editingIndex = c.editingIndex;
        auto list = makeList (true);
        std::vector<uint32_t> asked;
        // Takes the place of the dialog, so the test gives the answer itself and sees for which
        // slot it was wanted.
        list->setSaveQuestion (
            [&] (uint32_t slot)
            {
                asked.push_back (slot);
                return c.answer;
            });
        if (c.firstRow >= 0)
            list->selectRow (c.firstRow);
        // The modified flag is set only after the first row was selected; otherwise that selection
        // would already ask.
        selection.reset();
        selection.editingIndex = c.editingIndex;
        selection.modified = true;

        list->selectRow (5);

        EXPECT_EQ (asked, c.askedFor ? std::vector<uint32_t>{ *c.askedFor } : std::vector<uint32_t>{});
        std::vector<std::string> expected;
        if (c.editsDropped)
            expected.push_back ("ResetCurrentPatchToUnedited");
        // The drop of the edits has to come before the new selection, as it applies to the patch
        // being edited at that moment.
        expected.push_back ("SelectEditingPatch 5 0 0");
        EXPECT_EQ (selection.getCalls(), expected);
    }

    // With auto-save on nothing is asked and nothing dropped.
    selection.reset();
    // The row selected is the editing slot itself, with edits pending, so only auto-save keeps the
    // question away.
    selection.editingIndex = 3;
    selection.modified = true;
    selection.autoSave = true;
    auto list = makeList (true);
    bool askedAtAll = false;
    list->setSaveQuestion ([&] (uint32_t) { return askedAtAll = true; });
    list->selectRow (3);
    EXPECT_FALSE (askedAtAll);
    EXPECT_EQ (selection.getCalls(), std::vector<std::string>{ "SelectEditingPatch 3 0 1" });
}

// Uses the real dialog, with no question of the test's own set. Cancel drops the edits and then
// moves on; OK saves to the slot and moves on without dropping anything.
TEST_F (PatchListTest, TheSaveQuestionOpensSaveChangesForTheSlotAndCancelDropsTheEdits)
{
    selection.editingIndex = 3;
    selection.modified = true;
    auto list = makeList (true);

    // The clicker must be set up before the row is selected, because selectRow() does not come
    // back until the dialog has been answered.
    DesktopHelper::ClickWhenShown cancel ("Save Changes", "Cancel");
    list->selectRow (5);

    EXPECT_TRUE (cancel.hasClicked());
    EXPECT_EQ (selection.getCalls(),
               (std::vector<std::string>{ "ResetCurrentPatchToUnedited", "SelectEditingPatch 5 0 0" }));
    EXPECT_TRUE (saving.calls().empty());

    selection.reset();
    // Row 5 was selected last, so the second question is about slot 5, which shows in the two save
    // calls.
    selection.editingIndex = 5;
    selection.modified = true;
    DesktopHelper::ClickWhenShown ok ("Save Changes", "OK");
    list->selectRow (6);
    EXPECT_TRUE (ok.hasClicked());
    EXPECT_EQ (saving.calls(), (std::vector<std::string>{ "Save 1 5", "Save 2 5" }));
    EXPECT_EQ (selection.getCalls(), std::vector<std::string>{ "SelectEditingPatch 6 0 0" });
}

TEST_F (PatchListTest, SelectCurrentPatchFollowsTheEditingSlotOnTheEditorPageOnly)
{
    selection.editingIndex = 7;
    auto list = makeList (true);
    list->selectCurrentPatch (false);
    EXPECT_EQ (list->getSelectedRow(), 7);
    EXPECT_EQ (list->getCurrentRow(), 7);
    // The editing slot is selected like any other row, so the selection is told about it too.
    EXPECT_EQ (selection.getCalls(), std::vector<std::string>{ "SelectEditingPatch 7 0 1" });

    // Selected already: only forceNotify tells it again.
    selection.reset();
    selection.editingIndex = 7;
    list->selectCurrentPatch (false);
    EXPECT_TRUE (selection.getCalls().empty());
    list->selectCurrentPatch (true);
    EXPECT_EQ (selection.getCalls(), std::vector<std::string>{ "SelectEditingPatch 7 0 1" });

    // From another thread it runs on the message thread.
    selection.reset();
    // clearSelection() has to hand its work over and return without waiting: the message thread is
    // held in join() just below, and a call that waited for it would never finish.
    std::thread other ([&] { list->clearSelection(); });
    other.join();
    // The work handed over runs only here, once messages are pumped again.
    EXPECT_TRUE (pumpUntil ([&] { return list->getNumSelectedRows() == 0; }));
    EXPECT_EQ (list->getCurrentRow(), -1);

    auto page = makeList (false);
    page->selectCurrentPatch (false);
    EXPECT_EQ (page->getNumSelectedRows(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Cell edits and properties

TEST_F (PatchListTest, ACommittedCellEditWritesTheSlotAsOneUndoStep)
{
    // The fake logs the patch's name with each write. A comment edit therefore shows the unchanged
    // "P3", while a name edit shows "Clean". The editor page writes a changed name alone; the
    // other edits write the whole patch.
    struct Case
    {
        const char* what;
        bool editorPage;
        int column;
        const char* write;
    };
    const Case cases[] = {
        { "a name on the patch page", false, List::nameColumn, "WritePatch 3 Clean" },
        { "a name on the editor page", true, List::nameColumn, "WritePatch name 3 Clean" },
        { "a comment on the patch page", false, List::commentColumn, "WritePatch 3 P3" },
        { "a comment on the editor page", true, List::commentColumn, "WritePatch 3 P3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Fresh slots and an empty history for each case, so that the undo below can only take
        // back this case's edit.
        setSlots (10);
        getUndoManager()->clearUndoHistory();
        auto list = makeList (c.editorPage);
        list->cellTextEdited (c.column, 3, "Clean");
        EXPECT_EQ (storage.takeCalls(), std::vector<std::string>{ c.write });
        EXPECT_TRUE (getUndoManager()->canUndo());
        ASSERT_TRUE (getUndoManager()->undo());
        // The undo writes the slot back, which must again take one call.
        EXPECT_EQ (storage.takeCalls().size(), 1u);
    }

    // The number column is not edited.
    auto list = makeList (false);
    list->cellTextEdited (List::numberColumn, 3, "Clean");
    EXPECT_TRUE (storage.takeCalls().empty());
}

// Writing a comment while the same patch has unsaved edits needs a decision about them first. With
// auto-save on, they are saved without a question and the comment follows. Otherwise the question
// decides, and a no also stops the comment from being written.
TEST_F (PatchListTest, ACommentEditOfAModifiedEditingPatchSavesOrAsksFirst)
{
    struct Case
    {
        const char* what;
        bool autoSave;
        bool answer;
        std::vector<std::string> saves;
        bool written;
    };
    // No save is logged for "saved when asked": saving belongs to the dialog, and the test's
    // question only returns the answer.
    const Case cases[] = {
        { "auto-save on", true, false, { "Save 1 -1" }, true },
        { "saved when asked", false, true, {}, true },
        { "declined when asked", false, false, {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A saving fake for each case, so that its calls start out empty. The list is built here
        // and not by makeList(), which would use the fixture's own.
        FakePatchSaving freshSaving;
        freshSaving.setPatches (10);
        selection.reset();
        selection.editingIndex = 3;
        selection.modified = true;
        selection.autoSave = c.autoSave;
        List list (true, fake, storage, freshSaving, selection);
        list.setSize (760, 400);
        list.refreshRows();
        int asked = 0;
        list.setSaveQuestion (
            [&] (uint32_t)
            {
                ++asked;
                return c.answer;
            });

        list.cellTextEdited (List::commentColumn, 3, "New");
        EXPECT_EQ (freshSaving.calls(), c.saves);
        // One question at most, even though the edit both checks for unsaved edits and writes.
        EXPECT_EQ (asked, c.autoSave ? 0 : 1);
        EXPECT_EQ (!storage.takeCalls().empty(), c.written);
    }
}

TEST_F (PatchListTest, PropertiesWriteTheChangedNameAndCommentOfTheCurrentRow)
{
    auto list = makeList (false);
    // Sets the current row, which the properties and the menu work on. The second argument tells
    // whether the click asks for the menu.
    list->listBoxItemClickedAt (4, false);
    ASSERT_EQ (list->getCurrentRow(), 4);

    // An editor that returns false has been cancelled: nothing may be written and no undo step may
    // be left behind.
    list->setPropertiesEditor ([] (DevicePatch&) { return false; });
    list->showPatchProperties();
    EXPECT_TRUE (storage.takeCalls().empty());
    EXPECT_FALSE (getUndoManager()->canUndo());

    // The editor changes the patch it is handed and returns true to accept. Name and comment reach
    // the device in one write.
    list->setPropertiesEditor (
        [] (DevicePatch& patch)
        {
            patch.name = "Lead";
            patch.comment = "solo";
            return true;
        });
    list->showPatchProperties();
    EXPECT_EQ (storage.takeCalls(), std::vector<std::string>{ "WritePatch 4 Lead" });
    EXPECT_EQ (list->getRows()[4].name, "Lead");
    EXPECT_EQ (list->getRows()[4].comment, "solo");
    EXPECT_TRUE (getUndoManager()->canUndo());
}

// ---------------------------------------------------------------------------------------------------
// The menu

TEST_F (PatchListTest, TheMenuOpensOnThePatchPageOnly)
{
    // A menu click makes the row the current one on both pages; only the patch page then shows a
    // menu.
    for (const bool editorPage : { false, true })
    {
        SCOPED_TRACE (editorPage ? "editor page" : "patch page");
        auto list = makeList (editorPage);
        list->listBoxItemClickedAt (2, true);
        EXPECT_EQ (list->getCurrentRow(), 2);
        // The call returns whether a menu was open, so it serves as the check and closes the menu
        // as well.
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), !editorPage);
        // Lets the dismissed menu finish on the message loop while its list still exists.
        pumpFor (20);
    }
}

TEST_F (PatchListTest, ReadFromPatchPoolNeedsAPoolSelectionAndUndoAnOperation)
{
    ScopedUserFolders folders;
    struct Case
    {
        const char* what;
        int poolPatches; // -1: no pool
        bool selected;
        bool operation;
        bool readEnabled;
        bool undoEnabled;
    };
    // A pool that is there is not enough for reading; it must have a selected patch. Undo depends
    // on the history alone and works without a pool.
    const Case cases[] = {
        { "no pool", -1, false, false, false, false },
        { "a pool without a selection", 2, false, false, false, false },
        { "a pool with a selected patch", 2, true, false, true, false },
        { "after a name change", -1, false, true, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        getUndoManager()->clearUndoHistory();
        // Minus one makes no pool at all, and the list is then given a null pointer.
        auto pool = c.poolPatches >= 0 ? makePool (c.poolPatches, c.selected ? 1 : 0) : nullptr;
        auto list = makeList (false);
        list->setPatchPool (pool.get());
        if (c.operation)
            list->cellTextEdited (List::nameColumn, 1, "Clean");

        // The menu is built without being shown, so its items can be read with no dialog or
        // message loop involved.
        const auto menu = list->buildPopupMenu();
        // Saving to the pool stays enabled even when there is no pool, unlike reading from it.
        EXPECT_TRUE (findItem (menu, List::saveToPoolItem).isEnabled);
        EXPECT_EQ (findItem (menu, List::readFromPoolItem).isEnabled, c.readEnabled);
        EXPECT_EQ (findItem (menu, List::undoItem).isEnabled, c.undoEnabled);
        EXPECT_TRUE (findItem (menu, List::propertiesItem).isEnabled);
        EXPECT_EQ (findItem (menu, List::readFromPoolItem).text, "Read from Patch Pool");
        list->setPatchPool (nullptr);
    }
}

TEST_F (PatchListTest, UndoFromTheMenuTakesBackTheLastOperationOnce)
{
    auto list = makeList (false);
    list->cellTextEdited (List::nameColumn, 1, "Clean");
    ASSERT_EQ (list->getRows()[1].name, "Clean");
    storage.takeCalls();

    // Goes the way of a chosen menu item; the row comes back to "P1", and with the only step taken
    // back the item is disabled in the next menu.
    list->menuItemChosen (List::undoItem, 1);
    EXPECT_EQ (list->getRows()[1].name, "P1");
    EXPECT_FALSE (findItem (list->buildPopupMenu(), List::undoItem).isEnabled);

    // Dismissed, or an item this list does not have: nothing.
    storage.takeCalls();
    // JUCE gives 0 for a menu closed without a choice. The other two ids match no item and must be
    // passed over in silence.
    for (const int result : { 0, 5, -1 })
        list->menuItemChosen (result, 1);
    EXPECT_TRUE (storage.takeCalls().empty());
}

// ---------------------------------------------------------------------------------------------------
// Device events

TEST_F (PatchListTest, TheStatesEmptyKeepOrRebuildTheRows)
{
    struct Case
    {
        DeviceState state;
        bool rowsAfter;
    };
    // Only the first three states empty the list. In the others the patches stay on show, even
    // with the device offline or in error.
    const Case cases[] = {
        { DeviceState::Disconnected, false },    { DeviceState::Unloading, false },
        { DeviceState::AllInitializing, false }, { DeviceState::Offline, true },
        { DeviceState::UpgradingFx, true },      { DeviceState::Error, true },
        { DeviceState::Loading, true },
    };
    // Built without refreshRows(), so the reports have to do the filling. One list goes through
    // every case, so each return to Connected also shows that emptied rows come back.
    List list (false, fake, storage, saving, selection);
    list.setSize (760, 400);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        fake.changeState (DeviceState::Connected);
        drainMessages();
        ASSERT_EQ (list.getRows().size(), 10u);
        fake.changeState (c.state);
        drainMessages();
        EXPECT_EQ (!list.getRows().empty(), c.rowsAfter);
    }
}

TEST_F (PatchListTest, ReportsRebuildTheRowsAndTheEditorPageAsksForAReselect)
{
    for (const bool editorPage : { false, true })
    {
        SCOPED_TRACE (editorPage ? "editor page" : "patch page");
        setSlots (10);
        auto list = makeList (editorPage);
        selection.reset();

        // The fake changes its patch without telling anyone; the list shows the old name until the
        // report arrives.
        storage.setName (2, "Changed");
        broadcast (&TonewrightDeviceDelegate::patchListChanged);
        EXPECT_EQ (list->getRows()[2].name, "Changed");
        // A new patch list may have replaced the patch being edited, so the editor page has it
        // selected again even if the row is the same. The patch page has no such need and makes no
        // call.
        EXPECT_EQ (selectionCalls ("setForceReselect").size(), editorPage ? 1u : 0u);

        markMissing ({ 6 });
        // The missing effects depend on the effects the device has, so a change of those rebuilds
        // the rows too, without any change of the patch list.
        broadcast (&TonewrightDeviceDelegate::effectListChanged);
        EXPECT_TRUE (list->getRows()[6].hasMissingEffects);

        storage.setName (3, "Edited");
        broadcast (&TonewrightDeviceDelegate::editingPatchChanged);
        EXPECT_EQ (list->getRows()[3].name, "Edited");
    }
}

TEST_F (PatchListTest, LeavingTheEditorPageWithUnsavedEditsAsksAndReloadsTheCurrentPatch)
{
    struct Case
    {
        const char* what;
        bool editorPage;
        bool modified;
        bool autoSave;
        int currentRow;
        bool asked;
    };
    // All of these must hold for the question: the editor page, unsaved edits, auto-save off and a
    // current row. Each later case takes away one of them.
    const Case cases[] = {
        { "unsaved edits", true, true, false, 4, true },
        { "no edits", true, false, false, 4, false },
        { "auto-save on", true, true, true, 4, false },
        { "no current row", true, true, false, -1, false },
        { "the patch page", false, true, false, 4, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto list = makeList (c.editorPage);
        list->listBoxItemClickedAt (c.currentRow, false);
        // Clears what the click itself logged, so that only the calls made on leaving the page are
        // compared. The fields are set again after it.
        selection.reset();
        selection.editingIndex = 4;
        selection.modified = c.modified;
        selection.autoSave = c.autoSave;
        int asked = 0;
        list->setSaveQuestion (
            [&] (uint32_t)
            {
                ++asked;
                return true;
            });

        broadcast (&TonewrightDeviceDelegate::editorPageLeft);
        EXPECT_EQ (asked, c.asked ? 1 : 0);
        // The reload selects the current row's patch once more, without moving to another one.
        EXPECT_EQ (selection.getCalls(), c.asked ? std::vector<std::string>{ "SelectEditingPatch 4 0 0" }
                                                 : std::vector<std::string>{});
    }
}

TEST_F (PatchListTest, TheListLeavesTheDelegatesWhenItGoes)
{
    {
        auto list = makeList (false);
        // The list registers itself when it is made and must take itself off when destroyed, or a
        // later report would reach a deleted object.
        EXPECT_EQ (fake.delegateCount(), 1u);
    }
    EXPECT_EQ (fake.delegateCount(), 0u);

    // Work handed over for a list that has gone is dropped.
    auto list = makeList (false);
    // Calls the fake directly, as the fixture's broadcast() would drain the queue while the list
    // is still there. The report is then waiting when the list goes, and the drain at the end runs
    // it with no list left.
    fake.broadcast ([] (TonewrightDeviceDelegate* d) { d->patchListChanged(); });
    list.reset();
    drainMessages();
}

// ---------------------------------------------------------------------------------------------------
// Painting and pictures

TEST_F (PatchListTest, RowsTakeTheirGroupsColourTheBadgeAndTheDeviceScreenWhileDisconnected)
{
    // Two patches to a group put rows 0 and 1 in colour 0, rows 2 and 3 in colour 1 and row 4 in
    // colour 2. Within a group, even and odd rows take their shade from separate tables.
    selection.patchesPerGroup = 2;
    markMissing ({ 1 });
    auto list = makeList (false);
    auto image = renderComponent (*list);

    struct Case
    {
        int row;
        juce::Colour colour;
    };
    const Case cases[] = {
        { 0, patchListEvenRowBankColours[0] }, { 1, patchListOddRowBankColours[0] },
        { 2, patchListEvenRowBankColours[1] }, { 3, patchListOddRowBankColours[1] },
        { 4, patchListEvenRowBankColours[2] },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        const auto row = list->getRowPosition (c.row, true);
        // The number column, inside the gap of 4 the next column and row leave.
        const juce::Rectangle<int> number (2, row.getY() + 2, 10, 10);
        // All 10 x 10 pixels must match, so nothing else may be drawn in that corner of the number
        // column.
        EXPECT_EQ (countPixelsNear (image, number, c.colour, 3), 100);
    }

    // Row 1 has the missing effect and must show the badge; the same place in row 2 must have no
    // pixel of its colour.
    const auto badgeRow = list->getRowPosition (1, true);
    EXPECT_GT (countPixelsNear (image, { 144, badgeRow.getY() + 20, 16, 16 }, badgeOrange, 20), 20);
    const auto plainRow = list->getRowPosition (2, true);
    EXPECT_EQ (countPixelsNear (image, { 144, plainRow.getY() + 20, 16, 16 }, badgeOrange, 20), 0);

    // The odd rows' comment column.
    const auto commentX = list->getHeader().getColumnPosition (2).getX();
    EXPECT_EQ (
        countPixelsNear (image, { commentX + 2, badgeRow.getBottom() - 3, 10, 2 }, patchListOddRowColour, 3),
        20);

    fake.changeState (DeviceState::Disconnected);
    drainMessages();
    // The first picture is out of date after the state change, so the list is drawn again. Without
    // rows the first group's colour must be gone from everything below the header.
    image = renderComponent (*list);
    EXPECT_TRUE (list->getRows().empty());
    EXPECT_EQ (countPixelsNear (image, list->getLocalBounds().withTrimmedTop (List::headerHeight),
                                patchListEvenRowBankColours[0], 3),
               0);
}

TEST_F (PatchListTest, PicturesOfBothFlavoursWithDropMarkersAndTheBadge)
{
    // Set before the first list is made, so its rows already carry the badges and the names.
    markMissing ({ 1, 4 });
    storage.setName (0, "Clean");
    storage.setName (1, "Crunch");

    // The patch page, three files hovering at D 3: rows 2 to 4 are outlined.
    auto page = makeList (false);
    page->refreshRows();
    const auto at = insertionPoint (3);
    page->fileDragEnter (vpchFiles (3), at.x, at.y);
    auto image = renderComponent (*page);
    // The saved pictures are for looking at; the test itself judges only the pixel counts.
    saveForPeople (image, "PatchListPatchPageFileDrop");
    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE (row);
        const auto bounds = page->getRowPosition (row, true);
        // A strip two pixels wide down the row's left edge, cut short by 4 to stay out of the gap
        // to the next row. The marker colour shows there only if the row is outlined.
        const int outline =
            countPixelsNear (image, { bounds.getX(), bounds.getY(), 2, bounds.getHeight() - 4 }, marker, 3);
        EXPECT_EQ (outline > 0, row >= 2 && row <= 4);
    }
    EXPECT_GT (countPixelsNear (image, page->getRowPosition (1, true).withWidth (200), badgeOrange, 20), 20);
    // Ends the file hover, so its outlines do not show in the next picture.
    page->fileDragExit ({});

    // The own rows hovering at D 2: a bar across the bottom of row 1.
    page->selectRow (4);
    page->itemDragEnter (Details (juce::var (List::dragDescription), page.get(), insertionPoint (2)));
    image = renderComponent (*page);
    saveForPeople (image, "PatchListPatchPageRowDrop");
    const auto row1 = page->getRowPosition (1, true);
    // The strip holds 200 pixels, of which most must be marker. The next check finds none under
    // row 2, so the bar is drawn once, on the border at D 2.
    EXPECT_GT (countPixelsNear (image, { 300, row1.getBottom() - 3, 100, 2 }, marker, 3), 150);
    const auto row2 = page->getRowPosition (2, true);
    EXPECT_EQ (countPixelsNear (image, { 300, row2.getBottom() - 3, 100, 2 }, marker, 3), 0);
    page->itemDragExit (Details (juce::var(), nullptr, {}));

    // The editor page with the editing row selected.
    selection.editingIndex = 1;
    auto editor = makeList (true);
    // The editor page takes its row from the editing index set above, not from a click.
    editor->selectCurrentPatch (false);
    image = renderComponent (*editor);
    saveForPeople (image, "PatchListEditorPage");
    const auto selected = editor->getRowPosition (1, true);
    EXPECT_GT (countPixelsNear (image, { 300, selected.getY(), 100, 2 }, marker, 3), 150);
    // The badge must stay visible on a selected row as well.
    EXPECT_GT (countPixelsNear (image, selected.withWidth (200), badgeOrange, 20), 20);

    // Japanese column titles.
    {
        // The language is switched before the list is made and, being declared first, is put back
        // only after the list has gone.
        ScopedLanguage japanese ("ja");
        List translated (false, fake, storage, saving, selection);
        // The expected titles are given as UTF-8 bytes through CharPointer_UTF8, since a
        // juce::String made from a plain char pointer expects ASCII.
        EXPECT_EQ (translated.getHeader().getColumnName (List::numberColumn),
                   juce::String (juce::CharPointer_UTF8 (
                       "\xe3\x83\x91\xe3\x83\x83\xe3\x83\x81\xe7\x95\xaa\xe5\x8f\xb7")));
        EXPECT_EQ (
            translated.getHeader().getColumnName (List::commentColumn),
            juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88")));
    }
}
