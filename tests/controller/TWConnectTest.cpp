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

bool recorded (const TW& controller, const std::string& text)
{
    const auto errors = controller.getErrors();
    return std::find (errors.begin(), errors.end(), text) != errors.end();
}
} // namespace

TEST_F (ConnectTest, APluggedDeviceIsIdentifiedAndConnected)
{
    connectDevice();
    EXPECT_EQ (controller->getDeviceId(), 0x6E001000u);
    EXPECT_TRUE (controller->getMidiManager().isOpen());
    ASSERT_TRUE (delegate.waitFor ("stateChanged", 2));
}

TEST_F (ConnectTest, ADeviceThatNeverAnswersEndsInError)
{
    Timing::get().defaultRequestTimeoutMs = 100;
    model.faults().stopAnsweringAfter (0);
    ports.plug();
    controller->start();
    EXPECT_TRUE (pumpUntil (
        [this] { return controller->getState() == DeviceState::Error && !controller->isConnectRunning(); }));
    EXPECT_EQ (controller->getDeviceId(), 0u);
}

TEST_F (ConnectTest, DisconnectForgetsTheDeviceButKeepsItsFileSystemFigures)
{
    connectDevice();
    model.flash().setInfoFigures ({ 1, 2, 3, 4 });
    run (Id::fsInfoRead);
    controller->withModel ([] (ControllerModel& m) { m.patchBank.patches.resize (3); });

    controller->disconnect();
    EXPECT_EQ (controller->getState(), DeviceState::Disconnected);
    EXPECT_FALSE (controller->getMidiManager().isOpen());

    const auto identity = controller->getDeviceIdentity();
    EXPECT_EQ (identity.deviceId, 0u);
    EXPECT_TRUE (identity.systemVersion.empty());
    EXPECT_EQ (identity.infoReadValues, (std::array<uint16_t, 4>{ 2, 3, 1, 4 }));
    EXPECT_TRUE (
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches.empty(); }));
}

TEST_F (ConnectTest, CheckedCommandsFailOnAMissingReplyOrABadCode)
{
    connectDevice();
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
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.text);
        }
        EXPECT_TRUE (recorded (*controller, c.text));
        model.faults().clear();
    }
}
