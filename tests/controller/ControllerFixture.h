#pragma once

#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "controller/TW.h"
#include "support/DeviceModel.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"
#include "support/RecordingDeviceDelegate.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** The controller with its model and its patch-event helpers within the test's reach. */
class ControllerUnderTest : public TW
{
public:
    using TW::armDeviceSignal;
    using TW::deviceSignal;
    using TW::notifyEditingPatchRestored;
    using TW::notifyEffectParamValueChanged;
    using TW::TW;
    using TW::withModel;

    // The states stored, in order: a state held only for a stretch is seen, unlike the broadcasts.
    void setState (DeviceState newState) override
    {
        {
            std::lock_guard<std::mutex> guard (statesLock);
            states.push_back (newState);
        }
        TW::setState (newState);
    }

    std::vector<DeviceState> statesSet() const
    {
        std::lock_guard<std::mutex> guard (statesLock);
        return states;
    }

    // Connect sequence
    /** When set, connect runs the controller's whole sequence; otherwise only what the tests of single
        replies need: the ports opened (Loading) and the device identified, then the report. */
    std::atomic<bool> fullConnect{ false };

    void connect (std::function<void (bool)> completion) override
    {
        if (fullConnect)
            return TW::connect (std::move (completion));

        const auto previous = getState();
        try
        {
            if (!waitUnlessStopping (Timing::get().connectSettleMs))
                return;
            VornDevice::connect ({});
            CommandRequest identity;
            identity.commandId = 0x6;
            executeCommand (identity);
        }
        catch (const std::exception&)
        {
            setState (previous);
            if (completion)
                completion (false);
            return;
        }
        if (completion)
            completion (true);
    }

private:
    mutable std::mutex statesLock;
    std::vector<DeviceState> states;
};

/**
    The real controller against the simulated device with its device model, over the virtual MIDI
    ports, with a recording delegate registered and the timing table shortened. The test body runs on
    the message thread; connectDevice plugs the device in and runs the presence check until the
    controller is connected.
*/
class ControllerTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        auto& timing = Timing::get();
        timing.presenceCheckMs = 20;
        timing.connectSettleMs = 0;
        timing.disconnectDrainPollMs = 1;
        timing.disconnectSettleMs = 0;

        model.unplugWith (ports);
        controller = std::make_unique<ControllerUnderTest> (backend, server);
        controller->setPortNames ({ SimulatedDevicePorts::defaultName });
        controller->add (&delegate);
    }

    void TearDown() override
    {
        // Shut down before the object starts to go: the link's threads may still be calling into it.
        if (controller != nullptr)
            controller->shutdown();
        controller.reset();
        MessageThreadTest::TearDown();
    }

    void connectDevice()
    {
        ports.plug();
        controller->start();
        ASSERT_TRUE (pumpUntil (
            [this]
            { return controller->getState() == DeviceState::Connected && !controller->isConnectRunning(); }));
        ASSERT_TRUE (device.waitForIdle());
        device.clearReceived();
    }

    /** Runs the command and waits for it; the caller's copy of the command as its run ended. */
    Command* run (uint64_t id, const std::string& text = {})
    {
        CommandRequest request;
        request.commandId = id;
        request.text = text;
        return controller->executeCommand (request);
    }

    /** Every message the device received since the last clear, in order. */
    std::vector<Bytes> received() const
    {
        std::vector<Bytes> messages;
        for (const auto& message : device.received())
            messages.push_back (message.bytes);
        return messages;
    }

    /** How many of the messages the device received are exactly these bytes. */
    size_t countReceived (const std::string& hex) const
    {
        const auto bytes = hexBytes (hex);
        size_t n = 0;
        for (const auto& message : received())
            n += message == bytes ? 1u : 0u;
        return n;
    }

    /** Lets every broadcast started so far reach the delegate. */
    void drainBroadcasts() { controller->waitForCalls(); }

    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice device;
    SimulatedDevicePorts ports{ *backend, device };
    DeviceModel model{ device };
    ServerConnection server;
    RecordingDeviceDelegate delegate;
    std::unique_ptr<ControllerUnderTest> controller;
};
