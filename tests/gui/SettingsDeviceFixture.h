#pragma once

#include "GuiTestHelpers.h"
#include "SettingsTestSupport.h"
#include "app/MainWindow.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "controller/TW.h"
#include "controller/TWCommandIds.h"
#include "support/DeviceModel.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

/** The controller with a short connect: the ports opened and the device identified. */
class SettingsTestController : public TW
{
public:
    using TW::TW;

    void connect (std::function<void (bool)> completion) override
    {
        const auto previous = getState();
        try
        {
            if (!waitUnlessStopping (Timing::get().connectSettleMs))
                return;
            VornDevice::connect ({});
            run (0x6);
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

    /** Runs the command and waits for it. */
    void run (uint64_t id)
    {
        CommandRequest request;
        request.commandId = id;
        executeCommand (request);
    }
};

/**
    The settings dialogs against the real controller and the simulated device with its model, over
    the virtual MIDI ports, the timing table shortened. The test body runs on the message thread;
    connectDevice plugs the device in and runs the presence check until it is connected.
*/
class SettingsDeviceTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        auto& timing = Timing::get();
        timing.presenceCheckMs = 20;
        timing.connectSettleMs = 0;
        timing.disconnectDrainPollMs = 1;
        timing.disconnectSettleMs = 0;

        model.unplugWith (ports);
        controller = std::make_unique<SettingsTestController> (backend, server);
        controller->setPortNames ({ SimulatedDevicePorts::defaultName });
    }

    void TearDown() override
    {
        closeAllModals();
        // Shut down before the object starts to go: the link's threads may still call into it.
        if (controller != nullptr)
            controller->shutdown();
        controller.reset();
        MessageThreadTest::TearDown();
    }

    /** Plugs the device in (a bass device when instrument is not 0) and waits until it is connected
        and its product information read. */
    void connectDevice (uint8_t instrument = 0)
    {
        model.effects().setProductInfo (1000, 5, instrument);
        ports.plug();
        controller->start();
        ASSERT_TRUE (pumpUntil (
            [this]
            { return controller->getState() == DeviceState::Connected && !controller->isConnectRunning(); }));
        controller->run (TWCommandIds::fxProductInfo);
        ASSERT_EQ (controller->getInstrumentType(), instrument);
        ASSERT_TRUE (device.waitForIdle());
        device.clearReceived();
    }

    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice device;
    SimulatedDevicePorts ports{ *backend, device };
    DeviceModel model{ device };
    ServerConnection server;
    std::unique_ptr<SettingsTestController> controller;
};
