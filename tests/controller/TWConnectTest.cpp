/*
 * Runs the controller against a simulated device and checks the state, the model and the messages
 * the device received. A test sets its timings, faults or reply rules before the step they should
 * affect, triggers that step, and pumps until the expected state shows, because a connect goes on
 * after the call that starts it. GoogleTest builds a new fixture for each test, but the cases
 * looped over inside one test share it, so each pass has to undo its faults, rules and flags
 * before the next.
 */
#include "ControllerFixture.h"
#include "controller/TWCommandIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Connecting, disconnecting, and running a command with the check of its reply's response code.

namespace
{
namespace Id = TWCommandIds;
using ConnectTest = ControllerTest;

} // namespace

TEST_F (ConnectTest, APluggedDeviceIsIdentifiedAndConnected)
{
    connectDevice();
    EXPECT_EQ (controller->getDeviceId(), 0x6E001000u);
    EXPECT_TRUE (controller->getMidiManager().isOpen());
    ASSERT_TRUE (delegate.waitFor ("stateChanged", 2));
}

TEST_F (ConnectTest, OnlyTheFirstStartRunsThePresenceCheck)
{
    // The first tick finds nothing and looks again only much later.
    Timing::get().presenceCheckMs = 24 * 60 * 60 * 1000;
    controller->start();
    // Plugging must follow the first start: plugged earlier, the tick of that start would find the
    // device and begin connecting.
    ports.plug();

    // A second tick would run here, at once on the message thread, and start connecting.
    controller->start();
    EXPECT_FALSE (controller->isConnectRunning());
    EXPECT_EQ (controller->getState(), DeviceState::Offline);
    EXPECT_EQ (device.receivedCount(), 0u);
}

TEST_F (ConnectTest, ADeviceThatNeverAnswersEndsInError)
{
    Timing::get().defaultRequestTimeoutMs = 100;
    // Zero silences the device from its first message on, so even the identity request gets no
    // reply and the device id stays 0.
    model.faults().stopAnsweringAfter (0);
    ports.plug();
    controller->start();
    // Error alone is not enough to wait for, as the state can be stored while the connect is still
    // running.
    EXPECT_TRUE (pumpUntil (
        [this] { return controller->getState() == DeviceState::Error && !controller->isConnectRunning(); }));
    EXPECT_EQ (controller->getDeviceId(), 0u);
}

TEST_F (ConnectTest, DisconnectForgetsTheDeviceButKeepsItsFileSystemFigures)
{
    connectDevice();
    model.flash().setInfoFigures ({ 1, 2, 3, 4 });
    run (Id::fsInfoRead);
    // Gives the bank three patches, so that finding it empty after the disconnect proves it was
    // cleared.
    controller->withModel ([] (ControllerModel& m) { m.patchBank.patches.resize (3); });

    controller->disconnect();
    EXPECT_EQ (controller->getState(), DeviceState::Disconnected);
    EXPECT_FALSE (controller->getMidiManager().isOpen());

    const auto identity = controller->getDeviceIdentity();
    EXPECT_EQ (identity.deviceId, 0u);
    EXPECT_TRUE (identity.systemVersion.empty());
    // Four different figures make the order visible: 1, 2, 3, 4 on the device are held as 2, 3, 1,
    // 4, the first figure moving to third place.
    EXPECT_EQ (identity.infoReadValues, (std::array<uint16_t, 4>{ 2, 3, 1, 4 }));
    EXPECT_TRUE (
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches.empty(); }));
}

TEST_F (ConnectTest, CheckedCommandsFailOnAMissingReplyOrABadCode)
{
    connectDevice();
    // With no fault set the same command passes, which ties the failure in the second case below
    // to the response code alone.
    EXPECT_NO_THROW (controller->executeCommandChecked (
        []
        {
            CommandRequest request;
            request.commandId = Id::enterSyncMode;
            return request;
        }()));

    struct Case
    {
        const char* what;
        uint64_t command;
        uint8_t code;
        std::string text;
    };
    // Code 0 means that no fault is set; the first case fails because its command gets no reply at
    // all.
    const Case cases[] = {
        { "a command without replies", Id::resetMachine, 0,
          "ERROR executing command, no reply received : Reset Maschine - Completed" },
        { "response code 5", Id::enterSyncMode, 5,
          "ERROR in command response : Enter Sync mode - Error: Timeout" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.code != 0)
            model.faults().answerWithCode (1, c.code);

        CommandRequest request;
        request.commandId = c.command;
        try
        {
            controller->executeCommandChecked (request);
            // Reached only when the call returns without throwing; it records a failure and lets
            // the remaining cases run.
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.text);
        }
        // The failure has to be reported twice with the same text, once as the exception and once
        // in the controller's recorded errors.
        EXPECT_TRUE (recorded (c.text));
        model.faults().clear();
    }
}

//==============================================================================
// Disconnect

namespace
{
/** The command bytes of every maker message the device received, the F0 52 00 6E and F7 left off. */
std::vector<std::string> makerCommands (const std::vector<Bytes>& messages)
{
    std::vector<std::string> commands;
    // The size check keeps the header reads in range, and at exactly five bytes the slice is
    // merely empty. F0 52 00 6E 53 F7 gives "53", while an identity request, F0 7E and so on, is
    // dropped.
    for (const auto& m : messages)
        if (m.size() >= 5 && m[0] == 0xF0 && m[1] == 0x52 && m[2] == 0x00 && m[3] == 0x6E)
            commands.push_back (toHex (Bytes (m.begin() + 4, m.end() - 1)));
    return commands;
}
} // namespace

TEST_F (ConnectTest, DisconnectLeavesTheDevicesModesOnlyWhenConnected)
{
    struct Case
    {
        const char* what;
        bool editorPage;
        bool loading;
        std::vector<std::string> sent;
    };
    // Entering the editor page sends 53 itself, so with that flag set a disconnect sends just 51.
    // A device still loading has not been brought that far and gets neither.
    const Case cases[] = {
        { "connected", false, false, { "53", "51" } },
        { "connected under the editor's control", true, false, { "51" } },
        { "while loading", false, true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.loading)
        {
            // The identity reply is held, so the connect stays in Loading.
            device.holdRepliesTo ("F0 7E ?? 06 01 F7", { model.identity().identityReply() }, 1);
            ports.plug();
            controller->resetConnection();
            controller->start();
            // A held reply proves that the identity request has arrived and is unanswered, so the
            // state can be checked without a race.
            ASSERT_TRUE (pumpUntil ([this] { return device.heldCount() == 1; }));
            ASSERT_EQ (controller->getState(), DeviceState::Loading);
            device.clearReceived();
        }
        else
        {
            controller->resetConnection();
            connectDevice();
        }
        // Setting the flag directly avoids the messages of a real page change, which would end up
        // among those compared below.
        controller->withModel ([&] (ControllerModel& m) { m.editorPageActive = c.editorPage; });

        controller->disconnect();
        EXPECT_EQ (makerCommands (received()), c.sent);
        EXPECT_FALSE (controller->getMidiManager().isOpen());

        // Back to a plugged-out, idle link for the next case.
        ASSERT_TRUE (pumpUntil ([this] { return !controller->isConnectRunning(); }));
        ports.unplug();
        device.clearRules();
        // Error is accepted beside Offline, since a connect cut off while it waited for its reply
        // may end there.
        ASSERT_TRUE (pumpUntil (
            [this] {
                return controller->getState() == DeviceState::Offline ||
                       controller->getState() == DeviceState::Error;
            }));
        controller->withModel ([] (ControllerModel& m) { m.editorPageActive = false; });
    }
}

TEST_F (ConnectTest, DisconnectForgetsTheEditingPatchAndItsUneditedCopy)
{
    connectDevice();
    controller->withModel (
        [] (ControllerModel& m)
        {
            // Three patches make index 2 valid, so there is an editing patch to lose; without one
            // the check after the disconnect would pass for nothing.
            m.patchBank.patches.resize (3);
            m.patchBank.editingIndex = 2;
            m.patchBank.pendingIndex = 1;
            m.lastHardwarePatchIndex = 2;
            m.unedited.name = "OLD PATCH";
        });
    ASSERT_TRUE (controller->getEditingPatch().has_value());

    controller->disconnect();
    EXPECT_FALSE (controller->getEditingPatch().has_value());
    controller->withModel (
        [] (const ControllerModel& m)
        {
            EXPECT_EQ (m.patchBank.editingIndex, -1);
            EXPECT_EQ (m.patchBank.pendingIndex, -1);
            EXPECT_EQ (m.lastHardwarePatchIndex, -1);
            EXPECT_TRUE (m.unedited.name.empty());
        });
}

TEST_F (ConnectTest, DisconnectGivesUpOnAQueueThatDoesNotDrain)
{
    connectDevice();
    auto& timing = Timing::get();
    // Both limits are short so that disconnect returns soon, whatever the default request timeout
    // is.
    timing.disconnectCommandTimeoutMs = 20;
    timing.disconnectDrainWaitMs = 50;

    // A device that has stopped answering, with requests that would wait for ever behind each other.
    model.faults().stopAnsweringAfter (0);
    // Raised only after connecting, to 86,400,000 ms, so no request can time out and empty the
    // queue by itself during the test.
    timing.defaultRequestTimeoutMs = 24 * 60 * 60 * 1000;
    for (int i = 0; i < 3; ++i)
    {
        CommandRequest request;
        request.commandId = Id::versionRequest;
        controller->sendCommand (request);
    }
    // Makes sure disconnect really meets a waiting queue; with an empty one the test would not
    // reach the case it is about.
    ASSERT_FALSE (controller->getCommandManager().isQueueEmpty());

    controller->disconnect();
    EXPECT_EQ (controller->getState(), DeviceState::Disconnected);
    EXPECT_FALSE (controller->getMidiManager().isOpen());
}
