#pragma once

#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "support/ControllerUnderTest.h"
#include "support/DeviceModel.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/**
    The real controller against the simulated device with its device model, over the virtual MIDI
    ports. start shortens the timing table and makes the controller, with the device unplugged;
    connectDevice plugs the device in and runs the message loop until the controller is connected;
    stop shuts the controller down before it goes. Made and used on the message thread.
*/
class ControllerRig
{
public:
    ControllerRig() = default;
    ~ControllerRig() { stop(); }

    ControllerRig (const ControllerRig&) = delete;
    ControllerRig& operator= (const ControllerRig&) = delete;

    /** Shortens the timing table and makes the controller on the device's ports, the device unplugged. */
    void start()
    {
        auto& timing = Timing::get();
        timing.presenceCheckMs = 20;
        timing.connectSettleMs = 0;
        timing.disconnectDrainPollMs = 1;
        timing.disconnectSettleMs = 0;

        model.unplugWith (ports);
        controller = std::make_unique<ControllerUnderTest> (backend, server);
        controller->setPortNames ({ SimulatedDevicePorts::defaultName });
    }

    /** Shuts the controller down and lets it go; nothing when there is none. */
    void stop()
    {
        // Shut down before the object starts to go: the link's threads may still be calling into it.
        if (controller != nullptr)
            controller->shutdown();
        controller.reset();
    }

    /** Plugs the device in, starts the link and runs the message loop until the controller is
        connected and its connect has ended, then waits for the device to be idle and clears what it
        received. False when the controller did not connect or the device did not go idle in time. */
    bool connectDevice (int timeoutMs = 5000)
    {
        ports.plug();
        controller->start();
        if (!pumpUntil (
                [this] {
                    return controller->getState() == DeviceState::Connected &&
                           !controller->isConnectRunning();
                },
                timeoutMs))
            return false;
        if (!device.waitForIdle())
            return false;
        device.clearReceived();
        return true;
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

    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice device;
    SimulatedDevicePorts ports{ *backend, device };
    DeviceModel model{ device };
    ServerConnection server;
    std::unique_ptr<ControllerUnderTest> controller;
};
