#pragma once

#include "support/ControllerRig.h"
#include "support/ControllerUnderTest.h"
#include "support/DeviceProfiles.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"
#include "support/RecordingDeviceDelegate.h"
#include "support/ServerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

/**
    The real controller against the simulated device with its device model, over the virtual MIDI
    ports, with a recording delegate registered and the timing table shortened. The test body runs on
    the message thread; connectDevice plugs the device in and runs the presence check until the
    controller is connected.
*/
class ControllerTest : public MessageThreadTest, protected ControllerRig
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        start();
        controller->add (&delegate);
    }

    void TearDown() override
    {
        stop();
        MessageThreadTest::TearDown();
    }

    void connectDevice() { ASSERT_TRUE (ControllerRig::connectDevice()); }

    /** Waits until the controller's follow-up threads have ended and the device has answered all,
        twice over, since a late reply may start one more follow-up. */
    void settleFollowUps()
    {
        for (int round = 0; round < 2; ++round)
        {
            controller->waitForOperationThreads();
            controller->waitForCalls();
            ASSERT_TRUE (device.waitForIdle());
        }
    }

    /** Lets every broadcast started so far reach the delegate. */
    void drainBroadcasts() { controller->waitForCalls(); }

    /** Whether the controller's error list holds the text. */
    bool recorded (const std::string& text) const
    {
        const auto errors = controller->getErrors();
        return std::find (errors.begin(), errors.end(), text) != errors.end();
    }

    /** The server lists every profile's model at the version (and the extra ids), with the emulated
        model's catalogue, as a full connect asks. */
    void serveEveryProfile (const std::string& version = "1.10", bool update = false,
                            const std::vector<uint32_t>& extraIds = {})
    {
        std::vector<ServerFixtures::ModelVersion> versions;
        for (const auto id : DeviceProfiles::deviceIds())
            versions.push_back ({ id, version, update });
        std::vector<uint32_t> models{ DeviceProfiles::plainId, DeviceProfiles::embeddedId,
                                      DeviceProfiles::emulatingId, DeviceProfiles::emulatedModelId };
        for (const auto id : extraIds)
        {
            versions.push_back ({ id, version, update });
            models.push_back (id);
        }
        ServerFixtures::fill (server, versions, models, DeviceProfiles::emulatedModelId);
    }

    size_t patchCount() const
    {
        return controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches.size(); });
    }

    RecordingDeviceDelegate delegate;
};
