#include "controller/TW.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"
#include "device/BasicRespondence.h"

#include <chrono>
#include <stdexcept>
#include <thread>

void TW::start()
{
    if (started.exchange (true))
        return;
    VornDevice::start();
}

void TW::connect (std::function<void (bool)> completion)
{
    std::lock_guard<std::mutex> hold (deviceOperationLock);

    debugLog ("------------ CONNECTING -------------");
    const auto previous = getState();
    try
    {
        // The device needs a moment after its ports appear; shut-down does not wait for it.
        if (!waitUnlessStopping (Timing::get().connectSettleMs))
            return;

        VornDevice::connect ({});
        identifyDevice();

        debugLog ("------------ CONNECTED -------------");
    }
    catch (const std::exception& e)
    {
        debugLog ("%s", e.what());
        setState (previous);
        if (completion)
            completion (false);
        return;
    }
    catch (...)
    {
        debugLog ("ERROR connecting: unknown exception");
        setState (previous);
        if (completion)
            completion (false);
        return;
    }

    if (completion)
        completion (true);
}

void TW::identifyDevice()
{
    // The reply stores the device id and the system version.
    CommandRequest identity;
    identity.commandId = TWCommandIds::identity;
    executeCommand (identity);
}

void TW::disconnect()
{
    if (getState() == DeviceState::Disconnected)
        return;

    std::lock_guard<std::mutex> hold (disconnectLock);

    forgetDevice();

    // What is queued still goes out before the ports close.
    waitForQueueToDrain();
    VornDevice::disconnect();
}

void TW::forgetDevice()
{
    withModel (
        [] (ControllerModel& m)
        {
            // The records stay in the registry; the file-system figures stay until the next connect.
            for (auto* effect : m.engine.installedEffects.snapshot())
                m.engine.installedEffects.remove (effect);
            m.patchBank.patches.clear();
            m.identity.deviceId = 0;
            m.identity.systemVersion.clear();
            m.identity.presetVersion.clear();
            m.identity.panelVersion.clear();
        });
}

void TW::waitForQueueToDrain()
{
    const auto& timing = Timing::get();
    while (!commandManager.isQueueEmpty())
        std::this_thread::sleep_for (std::chrono::milliseconds (timing.disconnectDrainPollMs.load()));
    std::this_thread::sleep_for (std::chrono::milliseconds (timing.disconnectSettleMs.load()));
}

Command* TW::executeCommandChecked (const CommandRequest& request)
{
    auto* command = executeCommand (request);

    const auto* reply = lastReply (*command);
    if (reply == nullptr || command->responses.empty())
    {
        const auto text =
            "ERROR executing command, no reply received : " + command->name + " - " + command->getStateName();
        addError (text);
        throw std::runtime_error (text);
    }

    const BasicRespondence response (*reply);
    bool ok = false;
    try
    {
        ok = response.isOk();
    }
    catch (const std::exception&)
    {
        // A reply too short for its code is no good answer either.
    }

    if (!ok)
    {
        const auto text = "ERROR in command response : " + command->name + " - " + response.getMessage();
        addError (text);
        throw std::runtime_error (text);
    }
    return command;
}
