#pragma once

#include "GuiTestHelpers.h"
#include "SettingsTestSupport.h"
#include "app/MainWindow.h"
#include "controller/TWCommandIds.h"
#include "support/ControllerRig.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

/**
    The settings dialogs against the real controller and the simulated device with its model, over
    the virtual MIDI ports, the timing table shortened. The test body runs on the message thread;
    connectDevice plugs the device in and runs the presence check until it is connected.
*/
class SettingsDeviceTest : public MessageThreadTest, protected ControllerRig
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        start();
    }

    void TearDown() override
    {
        closeAllModals();
        stop();
        MessageThreadTest::TearDown();
    }

    /** Plugs the device in (a bass device when instrument is not 0) and waits until it is connected
        and its product information read. */
    void connectDevice (uint8_t instrument = 0)
    {
        model.effects().setProductInfo (1000, 5, instrument);
        ASSERT_TRUE (ControllerRig::connectDevice());
        run (TWCommandIds::fxProductInfo);
        ASSERT_EQ (controller->getInstrumentType(), instrument);
        ASSERT_TRUE (device.waitForIdle());
        device.clearReceived();
    }
};
