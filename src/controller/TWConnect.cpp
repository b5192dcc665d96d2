#include "controller/TW.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"
#include "device/BasicRespondence.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
CommandRequest request (uint64_t id, uint32_t timeoutMs = 0, const std::string& text = {})
{
    CommandRequest r;
    r.commandId = id;
    if (timeoutMs != 0)
        r.timeoutMs = timeoutMs;
    r.text = text;
    return r;
}

uint32_t ms (const std::atomic<int>& value)
{
    return (uint32_t) std::max (0, value.load());
}

} // namespace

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
    executeCommand (request (TWCommandIds::identity));
}

void TW::disconnect()
{
    if (getState() == DeviceState::Disconnected)
        return;

    std::lock_guard<std::mutex> hold (disconnectLock);

    forgetDevice();

    if (getState() == DeviceState::Connected)
    {
        const auto timeout = ms (Timing::get().disconnectCommandTimeoutMs);
        try
        {
            // Under the editor's control the device is out of asynchronous mode already.
            if (!withModel ([] (const ControllerModel& m) { return m.editorPageActive; }))
                executeCommandChecked (request (TWCommandIds::exitAsyncMode, timeout));
            executeCommandChecked (request (TWCommandIds::exitSyncMode, timeout));
        }
        catch (const std::exception& e)
        {
            debugLog ("%s", e.what());
        }
    }

    if (getState() == DeviceState::Disconnected)
        return;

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

            // Indexes into the old patch list, and its unedited copy, mean nothing to the next device.
            m.patchBank.editingIndex = -1;
            m.patchBank.pendingIndex = -1;
            m.lastHardwarePatchIndex = -1;
            m.unedited = DevicePatch();
        });
}

void TW::waitForQueueToDrain()
{
    const auto& timing = Timing::get();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds (timing.disconnectDrainWaitMs.load());

    // Bounded: a device that stopped answering must not hold the disconnect lock for ever.
    while (!commandManager.isQueueEmpty() && std::chrono::steady_clock::now() < deadline)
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
