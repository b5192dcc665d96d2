/*
 * Drives the undoable device actions through a real controller and checks both what the simulated
 * device received and what the model and the history hold afterwards. The fixture connects, reads
 * the ten patches and then clears the device's message log, so the writes counted later come from
 * the action under test. Actions go through the shared undo history, and the work behind them runs
 * partly on other threads. The tests therefore pump the message loop or wait for idle before they
 * compare. Besides plain perform and undo, the tests cover refusals: a list of the wrong length, a
 * reconnect in between, and a device that accepts no whole-patch write.
 */
#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "controller/PatchCommandIds.h"
#include "controller/TW.h"
#include "libraries/undo/ChangeDevicePatchNameComment.h"
#include "libraries/undo/ReplaceAllDevicePatchesUndoAction.h"
#include "libraries/undo/UndoHistory.h"
#include "libraries/undo/WritePatchesToDeviceUndoAction.h"
#include "support/ControllerRig.h"
#include "support/DeviceModel.h"
#include "support/DevicePatchMemory.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"
#include "support/RecordingDeviceDelegate.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The undoable device actions against the simulated device through the virtual MIDI backend.

namespace
{
class UndoDeviceTest : public MessageThreadTest, protected ControllerRig
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        // The history is reached through a global accessor, so it can still hold actions of an
        // earlier test; canUndo() checks need it empty at the start.
        getUndoManager()->clearUndoHistory();
        start();
        controller->add (&delegate);
    }

    void TearDown() override
    {
        // The actions were built on *controller, so they are dropped while it is still running,
        // before stop().
        getUndoManager()->clearUndoHistory();
        stop();
        MessageThreadTest::TearDown();
    }

    void connectDevice() { ASSERT_TRUE (ControllerRig::connectDevice()); }

    /** Connected, with the device's ten patches read. */
    void connectWithPatches()
    {
        connectDevice();
        run (PatchCommandIds::patchInfo);
        controller->loadAllPatches();
        ASSERT_EQ (controller->getDevicePatches().size(), 10u);
        // The replies to the reading must have settled before the log is cleared, or late messages
        // would be counted as traffic of the test's action.
        ASSERT_TRUE (device.waitForIdle());
        device.clearReceived();
    }

    /** The slots of the patch data messages the device received since the last clear. */
    std::vector<uint32_t> patchWrites() const
    {
        std::vector<uint32_t> slots;
        for (const auto& message : device.received())
        {
            const auto& m = message.bytes;
            // The length check comes first so that the indexes up to 9 are in range. The slot is
            // spread over three bytes worth 10, 5 and 1: m[5] = 0, m[7] = 1, m[9] = 4 gives slot
            // 9, and 0, 1, 0 gives slot 5.
            if (m.size() > 13 && m[0] == 0xF0 && m[4] == 0x45)
                slots.push_back ((uint32_t) (m[5] * 10 + m[7] * 5 + m[9]));
        }
        return slots;
    }

    /** Whether the slot holds the device's own patch of another slot (written padded). */
    bool holdsPatchOf (uint32_t slot, uint32_t of)
    {
        // The held data may be longer than the default because of the padding, so it is compared
        // as a prefix. The size test before std::equal keeps the comparison from running past the
        // end of the held bytes.
        const auto held = model.patches().patchAt (slot);
        const auto expected = DevicePatchMemory::defaultPatch (of);
        return held.has_value() && held->size() >= expected.size() &&
               std::equal (expected.begin(), expected.end(), held->begin());
    }

    RecordingDeviceDelegate delegate;
};
} // namespace

// Moving 5 to 2 turns the order 0 1 2 3 4 5 6 into 0 1 5 2 3 4 6. Slots 2 to 5 are the ones whose
// content differs, so four writes are expected each way and the other six slots stay untouched.
TEST_F (UndoDeviceTest, AReorderOfSlot5To2WritesSlots2To5AndItsUndoWritesThemBack)
{
    connectWithPatches();
    const auto original = controller->getDevicePatches();
    auto reordered = original;
    // Copied before the erase, which would invalidate a reference into the vector. The target
    // index 2 lies before 5, so erasing does not shift it.
    const auto moved = reordered[5];
    reordered.erase (reordered.begin() + 5);
    reordered.insert (reordered.begin() + 2, moved);

    auto& history = *getUndoManager();
    history.beginNewTransaction();
    ASSERT_TRUE (history.perform (new ReplaceAllDevicePatchesUndoAction (*controller, reordered)));
    // Waiting for at least four writes and then for idle lets a surplus fifth write arrive too,
    // where the exact comparison below catches it.
    ASSERT_TRUE (pumpUntil ([this] { return patchWrites().size() >= 4 && device.waitForIdle(); }));
    EXPECT_EQ (patchWrites(), std::vector<uint32_t> ({ 2, 3, 4, 5 }));
    EXPECT_TRUE (holdsPatchOf (2, 5));
    EXPECT_TRUE (holdsPatchOf (5, 4));
    ASSERT_TRUE (delegate.waitFor ("patchListChanged", 1));

    device.clearReceived();
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (pumpUntil ([this] { return patchWrites().size() >= 4 && device.waitForIdle(); }));
    EXPECT_EQ (patchWrites(), std::vector<uint32_t> ({ 2, 3, 4, 5 }));
    for (uint32_t slot = 2; slot <= 5; ++slot)
        EXPECT_TRUE (holdsPatchOf (slot, slot)) << slot;
    const auto restored = controller->getDevicePatches();
    for (size_t slot = 0; slot < restored.size(); ++slot)
        EXPECT_EQ (restored[slot].name, original[slot].name) << slot;
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (UndoDeviceTest, TheControllersCopiesShareNoDataWithItsList)
{
    connectWithPatches();
    auto copies = controller->getDevicePatches();
    // The address leaves the model's callback just to be compared; it is not dereferenced here.
    const auto* listed = controller->withModel ([] (const ControllerModel& m)
                                                { return m.patchBank.patches[3].rawData.get(); });
    ASSERT_NE (copies[3].rawData, nullptr);
    EXPECT_NE (copies[3].rawData.get(), listed);
    EXPECT_NE (controller->getDevicePatch (3)->rawData.get(), listed);
    // Slots run from 0 to 9, so 10 is the first index past the end.
    EXPECT_FALSE (controller->getDevicePatch (10).has_value());

    // Nine patches do not match the device's ten, so the whole replacement is refused and the list
    // keeps its length.
    copies.pop_back();
    EXPECT_FALSE (controller->replaceDevicePatches (copies));
    EXPECT_EQ (controller->getDevicePatches().size(), 10u);
}

TEST_F (UndoDeviceTest, AnEmptyFileListRunsThePassAndAReconnectRefusesTheUndo)
{
    connectWithPatches();
    const auto first = controller->getConnectionSerial();
    EXPECT_GT (first, 0u);

    auto& history = *getUndoManager();
    history.beginNewTransaction();
    ASSERT_TRUE (history.perform (new WritePatchesToDeviceUndoAction (*controller, {}, 0)));
    EXPECT_TRUE (delegate.waitFor ("patchListChanged", 1));
    // The pass works on its own thread and has to end before the connection is taken down.
    controller->waitForOperationThreads();

    controller->disconnect();
    ASSERT_TRUE (pumpUntil ([this] { return !controller->isConnectRunning(); }));
    controller->resetConnection();
    connectDevice();
    // One reconnect raises the serial by exactly one, which is how an action can tell that it
    // belongs to an earlier connection.
    ASSERT_EQ (controller->getConnectionSerial(), first + 1);

    device.clearReceived();
    delegate.clear();
    history.undo();
    // After the refused undo the action can be neither undone nor redone.
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());
    // Waiting first gives the checks for no traffic and no notification their meaning, since a
    // stray operation would have finished by then.
    controller->waitForOperationThreads();
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_TRUE (device.received().empty());
    EXPECT_EQ (delegate.count ("patchListChanged"), 0u);
}

TEST_F (UndoDeviceTest, TheConnectionSerialRisesEachTimeTheStateBecomesConnected)
{
    // The link is not started: only the states stored count.
    struct Case
    {
        const char* what;
        std::vector<DeviceState> states;
        uint64_t rise;
    };
    const Case cases[] = {
        { "All Initialize", { DeviceState::AllInitializing, DeviceState::Connected }, 1 },
        { "an emulation change",
          { DeviceState::Unloading, DeviceState::Loading, DeviceState::Connected },
          1 },
        { "Connected told again", { DeviceState::Connected }, 0 },
        { "a failed run", { DeviceState::AllInitializing, DeviceState::Error }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from Connected and reads the serial after that, so the rise caused by
        // this line is not counted. Telling Connected again changes no state and adds 0, while
        // going through Loading back to Connected adds 1.
        controller->setState (DeviceState::Connected);
        const auto before = controller->getConnectionSerial();
        for (const auto state : c.states)
            controller->setState (state);
        EXPECT_EQ (controller->getConnectionSerial(), before + c.rise);
    }
    // Offline again, as the link that never started is.
    controller->setState (DeviceState::Offline);
    controller->waitForCalls();
}

TEST_F (UndoDeviceTest, ARefusedNameWriteKeepsNothingToUndo)
{
    connectWithPatches();
    // A device of no common generation refuses every whole-patch write.
    controller->withModel ([] (ControllerModel& m) { m.globals.patchCompatibility.generationMask = 0; });

    auto& history = *getUndoManager();
    history.beginNewTransaction();
    // The refusal shows in four places: perform() returns false, the history stays empty, no patch
    // data is sent and the listed name is unchanged.
    EXPECT_FALSE (history.perform (new ChangeDevicePatchNameComment (*controller, 3, "Clean", "", false)));
    EXPECT_FALSE (history.canUndo());
    EXPECT_TRUE (patchWrites().empty());
    EXPECT_NE (controller->getDevicePatch (3)->name, "Clean");
}
