// The Patch Pool's writes to the device against the real controller and the simulated device: pool
// patches copied into slots, a backup restored to the slots it was read from, "Restoring backup..."
// closed by the end of the pass or by an unplug, and the failures reported.

#include "RealControllerFixture.h"
#include "app/dialogs/TWDialogComponent.h"
#include "constants/Timing.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "libraries/undo/UndoHistory.h"
#include "support/DevicePatchMemory.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Each test makes the pool on the real controller, fills it from the device's own patch list,
// starts a copy or a restore, and pumps the message loop until the pass has ended. Only then does
// it read `model`, whose written slots and contents are compared with what the pass should have
// produced.
class PatchPoolDeviceTest : public RealControllerTest
{
protected:
    void SetUp() override
    {
        RealControllerTest::SetUp();
        getUndoManager()->clearUndoHistory();
    }

    void TearDown() override
    {
        // The order matters: messages are closed while the pool that owns them still exists, and
        // the pool goes before the base class takes down the controller it refers to.
        closeMessages();
        pool.reset();
        getUndoManager()->clearUndoHistory();
        RealControllerTest::TearDown();
    }

    /** Connected to a device of that many slots, with the pool made. */
    void connectWithSlots (uint16_t slots)
    {
        // Its generation is that of the patches it holds, so it takes them back.
        auto p = DeviceProfiles::embedded();
        p.patchCount = slots;
        useProfile (p);
        startServer();
        connectDevice();
        // A failed ASSERT leaves this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop before they use a null pool.
        ASSERT_EQ (controller->getDevicePatches().size(), (size_t) slots);
        // The controller fills all four roles here: device status, patch storage and the two
        // compatibility arguments.
        pool = std::make_unique<PatchPoolComponent> (*controller, *controller, *controller, *controller);
        device.clearReceived();
    }

    void closeMessages()
    {
        if (pool == nullptr)
            return;
        for (auto* window : { pool->getRestoreMessage(), pool->getFailureMessage() })
            if (window != nullptr)
                window->exitModalState (0);
        // A modal window finishes closing through the message loop, so the loop has to run before
        // the pool is looked at or destroyed.
        pumpFor (20);
    }

    void selectRootChild (int index)
    {
        pool->getTreeView().clearSelectedItems();
        pool->getRootItem()->getSubItem (index)->setSelected (true, false);
    }

    /** The backup of the patches as the pool's last root child, selected. */
    void backUp (const std::vector<DevicePatch>& patches)
    {
        // With nothing selected the new group goes to the end of the root, which is why the last
        // child is the one selected below.
        pool->getTreeView().clearSelectedItems();
        juce::String name;
        pool->addPatchGroup (patches, -1, true, name);
        closeMessages();
        selectRootChild (pool->getRootNode().getNumChildren() - 1);
    }

    /** The device's own patch of slot `of` is in slot `slot` (written padded). */
    bool holdsPatchOf (uint32_t slot, uint32_t of)
    {
        // An empty slot counts as no match. The size is tested before the bytes because std::equal
        // would read past the end of a shorter patch; bytes after the expected ones are ignored.
        const auto held = model.patches().patchAt (slot);
        const auto expected = DevicePatchMemory::defaultPatch (of);
        return held.has_value() && held->size() >= expected.size() &&
               std::equal (expected.begin(), expected.end(), held->begin());
    }

    // Waits for both signs of the end, the closed message and the cleared restoring flag, and
    // returns false if they do not come within a minute.
    bool waitForRestoreEnd()
    {
        return pumpUntil (
            [this] { return pool->getRestoreMessage() == nullptr && !pool->isRestoringBackup(); }, 60000);
    }

    std::unique_ptr<PatchPoolComponent> pool;
};

// The upper end is left out: range (0, 3) gives 0, 1, 2, and equal ends give an empty list.
std::vector<uint32_t> range (uint32_t from, uint32_t to)
{
    std::vector<uint32_t> out;
    for (auto s = from; s < to; ++s)
        out.push_back (s);
    return out;
}
} // namespace

TEST_F (PatchPoolDeviceTest, FiveSelectedCopiedToTheSecondToLastSlotWriteTwo)
{
    ASSERT_NO_FATAL_FAILURE (connectWithSlots (10));
    auto patches = controller->getDevicePatches();
    patches.resize (5);
    juce::String name;
    pool->addPatchGroup (patches, -1, false, name);
    selectRootChild (0);
    ASSERT_EQ (pool->getNumSelectedPatches(), 5);

    // Five patches from slot 8 would need slots 8 to 12, but the device ends at 9, so patches 0
    // and 1 are written and the other three are dropped.
    pool->copySelectedToDevice (8);
    ASSERT_TRUE (
        pumpUntil ([this] { return model.patches().writtenSlots().size() >= 2 && device.waitForIdle(); }));
    // The wait above is met by two writes; this extra time lets a wrong third one show up.
    pumpFor (50);
    EXPECT_EQ (model.patches().writtenSlots(), std::vector<uint32_t> ({ 8, 9 }));
    EXPECT_TRUE (holdsPatchOf (8, 0));
    EXPECT_TRUE (holdsPatchOf (9, 1));
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (PatchPoolDeviceTest, ABackupThatLostOnePatchRestoresEveryOtherToItsOwnSlot)
{
    ASSERT_NO_FATAL_FAILURE (connectWithSlots (100));
    auto patches = controller->getDevicePatches();
    // The file of slot 37 cannot be stored.
    patches[37].rawData = std::make_shared<juce::MemoryBlock> ("broken", 6);
    backUp (patches);
    EXPECT_EQ (pool->getLastBackupFailures(), std::vector<uint32_t> ({ 37 }));
    // From here position and slot differ: child 37 holds the patch of slot 38, so a restore by
    // position would shift everything after the gap.
    ASSERT_EQ (pool->getRootNode().getChild (0).getNumChildren(), 99);

    pool->restoreBackup();
    ASSERT_NE (pool->getRestoreMessage(), nullptr);
    ASSERT_TRUE (waitForRestoreEnd());
    ASSERT_TRUE (device.waitForIdle());

    auto expected = range (0, 100);
    expected.erase (expected.begin() + 37);
    EXPECT_EQ (model.patches().writtenSlots(), expected);
    for (const auto slot : expected)
        EXPECT_TRUE (holdsPatchOf (slot, slot)) << slot;
    EXPECT_TRUE (pool->getLastRestoreFailures().empty());
    EXPECT_EQ (pool->getFailureMessage(), nullptr);
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (PatchPoolDeviceTest, ABackupLargerThanTheDeviceFillsItsSlotsAndTheMessageCloses)
{
    struct Case
    {
        const char* what;
        bool recordedSlots;
    };
    const Case cases[] = { { "slots recorded", true }, { "an older backup without slots", false } };

    ASSERT_NO_FATAL_FAILURE (connectWithSlots (100));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto patches = controller->getDevicePatches();
        const auto deviceList = patches;
        for (uint32_t i = 0; i < 20; ++i)
        {
            auto extra = PatchStorage::deepCopy (deviceList[i]);
            // The extras repeat the contents of slots 0 to 19 under slots 100 to 119, which the
            // device does not have.
            extra.index = 100 + i;
            patches.push_back (extra);
        }
        backUp (patches);
        auto group = pool->getRootNode().getChild (pool->getRootNode().getNumChildren() - 1);
        ASSERT_EQ (group.getNumChildren(), 120);
        // `child` is a handle to the pool's own node, so removing the property changes the backup
        // itself. Without it the restore goes by position, and the first 100 of the 120 children
        // fill the device.
        if (!c.recordedSlots)
            for (auto child : group)
                child.removeProperty ("slot", nullptr);

        // The list of written slots keeps growing over both cases, so each one compares just the
        // part added after this count.
        const auto before = model.patches().writtenSlots().size();
        pool->restoreBackup();
        ASSERT_NE (pool->getRestoreMessage(), nullptr);
        ASSERT_TRUE (waitForRestoreEnd());
        ASSERT_TRUE (device.waitForIdle());

        const auto all = model.patches().writtenSlots();
        EXPECT_EQ (std::vector<uint32_t> (all.begin() + (long) before, all.end()), range (0, 100));
        // Patches past the last slot are left out of the pass and are not reported as failures.
        EXPECT_TRUE (pool->getLastRestoreFailures().empty());
    }
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (PatchPoolDeviceTest, AnUnplugMidRestoreClosesTheMessageAndSaysWhatWasNotWritten)
{
    ASSERT_NO_FATAL_FAILURE (connectWithSlots (100));
    backUp (controller->getDevicePatches());

    model.faults().unplugAt (30);
    pool->restoreBackup();
    ASSERT_NE (pool->getRestoreMessage(), nullptr);
    ASSERT_TRUE (waitForRestoreEnd());
    // The failure message is waited for separately, as it may appear after the restore message has
    // closed.
    ASSERT_TRUE (pumpUntil ([this] { return pool->getFailureMessage() != nullptr; }, 20000));

    const auto& failed = pool->getLastRestoreFailures();
    ASSERT_FALSE (failed.empty());
    // The lost connection leaves the end of the pass unwritten, so the last slot, 99, must close
    // the list of failures.
    EXPECT_EQ (failed.back(), 99u);
    const auto written = model.patches().writtenSlots();
    EXPECT_LT (written.size(), 100u);
    // How many writes get through is not fixed, but a slot that was written must not be reported
    // as failed.
    for (const auto slot : written)
        EXPECT_EQ (std::find (failed.begin(), failed.end(), slot), failed.end()) << slot;
    auto* message = dynamic_cast<TWDialogComponent*> (pool->getFailureMessage()->getContentComponent());
    ASSERT_NE (message, nullptr);
    // The message counts slots from one, so slot 99 is shown as 100.
    EXPECT_TRUE (message->getMessage().contains ("100")) << message->getMessage();
}
