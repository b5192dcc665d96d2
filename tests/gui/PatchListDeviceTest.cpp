// The patch page's list against the real controller and the simulated device: a reorder of its own
// rows writes exactly the slots that moved and one undo writes them back; ".vpch" files dropped go
// into the slots from the one before the insertion point, as far as the device's list reaches, and
// the list closes its "Importing patches..." message itself.

#include "DesktopHelper.h"
#include "RealControllerFixture.h"
#include "libraries/undo/UndoHistory.h"
#include "pages/patch/PatchListComponent.h"
#include "support/DevicePatchMemory.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
using List = PatchListComponent;
using Details = juce::DragAndDropTarget::SourceDetails;

// The test profile's patch count, so the last slot is 99. The case "at D 99 of 100" counts on it
// to run out of slots after two files.
constexpr uint16_t slotCount = 100;

// Gives the border above row d in the list's own coordinates: d = 2 is headerHeight + 2 *
// rowHeight, between rows 1 and 2. The y is not limited to the visible part, so a large d lies
// below the component.
juce::Point<int> insertionPoint (int d)
{
    return { 300, List::headerHeight + List::rowHeight * d };
}

class PatchListDeviceTest : public RealControllerTest
{
protected:
    // The profile has to be in place before the server starts and the device connects, as the
    // controller learns its slots on connecting. The undo history is shared by the whole process,
    // so it is cleared to leave only the test's own steps.
    void SetUp() override
    {
        RealControllerTest::SetUp();
        getUndoManager()->clearUndoHistory();
        auto hundred = DeviceProfiles::plain();
        hundred.patchCount = slotCount;
        useProfile (hundred);
        startServer();
        connectDevice();
    }

    // A cancelled dialog goes only once messages run, hence the wait for openDialogs() to be empty
    // before the base class takes the controller and device down.
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); });
        getUndoManager()->clearUndoHistory();
        RealControllerTest::TearDown();
    }

    // The one controller fills all four roles the list asks for. The device is already connected
    // when the list is made, so refreshRows() fills the rows by hand.
    std::unique_ptr<List> makeList()
    {
        auto list = std::make_unique<List> (false, *controller, *controller, *controller, *controller);
        list->setSize (760, List::headerHeight + 8 * List::rowHeight);
        list->refreshRows();
        return list;
    }

    /** Whether the slot holds these patch bytes (the device keeps the padding a write brought). */
    bool holds (uint32_t slot, const Bytes& bytes)
    {
        // An empty slot or a shorter patch gives false before std::equal runs, which would
        // otherwise read past the end of held.
        const auto held = model.patches().patchAt (slot);
        return held.has_value() && held->size() >= bytes.size() &&
               std::equal (bytes.begin(), bytes.end(), held->begin());
    }

    // The log grows over the whole test and is not emptied between steps, so later checks count on
    // from the earlier writes.
    std::vector<uint32_t> written() { return model.patches().writtenSlots(); }

    /** Waits until the device has taken count writes in all and is quiet again. */
    bool waitForWrites (size_t count)
    {
        // The device is asked for idleness only once enough writes are in. The comparison is >=,
        // so surplus writes also end the wait and are then caught by the callers' exact
        // comparison.
        return pumpUntil ([&] { return written().size() >= count && device.waitForIdle(); }, 20000);
    }
};
} // namespace

// Moving rows 5 and 6 to D 2 turns 0 1 2 3 4 5 6 7 into 0 1 5 6 2 3 4 7. Only places 2 to 6 hold
// something else afterwards, so five writes are due and not a hundred.
TEST_F (PatchListDeviceTest, RowsFiveAndSixDroppedAtTwoWriteSlotsTwoToSixAndOneUndoWritesThemBack)
{
    auto list = makeList();
    ASSERT_EQ (list->getRows().size(), (size_t) slotCount);
    list->selectRow (5, true);
    list->selectRow (6, true, false);
    // Selecting rows may talk to the device. Waiting here and finding no write shows that the
    // writes below come from the drop.
    ASSERT_TRUE (device.waitForIdle());
    ASSERT_TRUE (written().empty());

    const Details details (juce::var (List::dragDescription), list.get(), insertionPoint (2));
    ASSERT_TRUE (list->isInterestedInDragSource (details));
    list->itemDragEnter (details);
    list->itemDropped (details);

    ASSERT_TRUE (waitForWrites (5));
    EXPECT_EQ (written(), (std::vector<uint32_t>{ 2, 3, 4, 5, 6 }));
    // The original slot now found at each place, starting with slot 2: slot 3 must hold the
    // default patch of order[1], which is 6.
    const uint32_t order[] = { 5, 6, 2, 3, 4 };
    for (uint32_t slot = 2; slot <= 6; ++slot)
        EXPECT_TRUE (holds (slot, DevicePatchMemory::defaultPatch (order[slot - 2]))) << slot;
    EXPECT_TRUE (pumpUntil ([&] { return list->getRows()[2].name == controller->getDevicePatch (2)->name; }));
    EXPECT_EQ (controller->getDevicePatch (2)->name, "Patch 5");

    ASSERT_TRUE (getUndoManager()->undo());
    // Ten in all: the five writes of the drop and the five of the undo.
    ASSERT_TRUE (waitForWrites (10));
    EXPECT_EQ (written(), (std::vector<uint32_t>{ 2, 3, 4, 5, 6, 2, 3, 4, 5, 6 }));
    for (uint32_t slot = 2; slot <= 6; ++slot)
        EXPECT_TRUE (holds (slot, DevicePatchMemory::defaultPatch (slot))) << slot;
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (PatchListDeviceTest, VpchFilesDroppedFillTheSlotsFromTheOneBeforeTheInsertionPoint)
{
    struct Case
    {
        const char* what;
        int insertion;
        std::vector<uint32_t> slots;
    };
    // Both cases run on the same device, one after the other. D 0 has no slot before it and starts
    // at 0; D 99 starts at 98, where only two of the five files fit.
    const Case cases[] = {
        { "at D 0", 0, { 0, 1, 2, 3, 4 } },
        { "at D 99 of 100", 99, { 98, 99 } },
    };

    const auto folder = folders.root().getChildFile ("dropped");
    ASSERT_TRUE (folder.createDirectory());
    juce::StringArray files;
    std::vector<Bytes> contents;
    for (int i = 0; i < 5; ++i)
    {
        // Each file carries a name of its own, so the bytes found in a slot tell which file went
        // there.
        contents.push_back (PatchBuilder()
                                .name ("File " + std::to_string (i))
                                .generationMask (1)
                                .slot (0x01000010, 1, { 5, 6 })
                                .bytes());
        const auto file = folder.getChildFile ("File " + juce::String (i) + ".vpch");
        ASSERT_TRUE (file.replaceWithData (contents.back().data(), contents.back().size()));
        files.add (file.getFullPathName());
    }

    auto list = makeList();
    size_t writesBefore = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // D 99 is far below the eight visible rows; the drop index must still follow from y alone.
        const auto at = insertionPoint (c.insertion);
        ASSERT_TRUE (list->isInterestedInFileDrag (files));
        list->fileDragEnter (files, at.x, at.y);
        ASSERT_EQ (list->getDropIndex(), c.insertion);
        list->filesDropped (files, at.x, at.y);
        EXPECT_TRUE (list->isImporting());

        // The write pass ends with the patch-list report, which closes the message.
        ASSERT_TRUE (pumpUntil ([&] { return !list->isImporting(); }, 20000));
        EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("VORN Tone Wright") == nullptr; }));
        ASSERT_TRUE (waitForWrites (writesBefore + c.slots.size()))
            << ::testing::PrintToString (written()) << " " << controller->getLastError();

        const auto all = written();
        // Looks only at this case's part of the log: from index 0 for the first case, from 5 for
        // the second.
        EXPECT_EQ (std::vector<uint32_t> (all.begin() + (long) writesBefore, all.end()), c.slots);
        // Runs over the slots, not the files: at D 99 only contents[0] and contents[1] are looked
        // for.
        for (size_t i = 0; i < c.slots.size(); ++i)
            EXPECT_TRUE (holds (c.slots[i], contents[i])) << c.slots[i];
        writesBefore = all.size();
    }
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (PatchListDeviceTest, AnUnplugDuringAnImportClosesTheMessage)
{
    const auto folder = folders.root().getChildFile ("dropped");
    ASSERT_TRUE (folder.createDirectory());
    juce::StringArray files;
    for (int i = 0; i < 5; ++i)
    {
        const auto bytes = PatchBuilder()
                               .name ("File " + std::to_string (i))
                               .generationMask (1)
                               .slot (0x01000010, 1, { 5, 6 })
                               .bytes();
        const auto file = folder.getChildFile ("File " + juce::String (i) + ".vpch");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        files.add (file.getFullPathName());
    }

    auto list = makeList();
    const auto at = insertionPoint (10);
    list->fileDragEnter (files, at.x, at.y);
    list->filesDropped (files, at.x, at.y);
    ASSERT_TRUE (list->isImporting());
    // The device goes right after the drop, with the message still open, so the list must close it
    // without counting on a finished write pass.
    unplugDevice();

    EXPECT_TRUE (pumpUntil ([&] { return !list->isImporting(); }, 20000));
    EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("VORN Tone Wright") == nullptr; }));
    EXPECT_TRUE (pumpUntil ([&] { return controller->getState() != DeviceState::Connected; }, 20000));
    EXPECT_TRUE (pumpUntil ([&] { return list->getRows().empty(); }));
}
