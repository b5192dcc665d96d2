#include "controller/TW.h"

#include "catalogue/server/Cache.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"
#include "device/BasicRespondence.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace
{
/** The commands of the sequence that no reply handler names. */
namespace ConnectIds
{
using TWCommandIds::advancedIrInfoRequest;
using TWCommandIds::enableAudio;
using TWCommandIds::fxGlobalData;
using TWCommandIds::fxParamInfo;
using TWCommandIds::fxProductInfo;
using TWCommandIds::irInfoRequest;
using TWCommandIds::patchGetSelected;
using TWCommandIds::patchInfo;
} // namespace ConnectIds

/** The unit that can take on other models of the range. */
constexpr uint32_t emulatingUnitId = 0x6E001000;

/** Embedded devices whose impulse responses are asked with the plain request. */
constexpr uint32_t plainIrDevices[] = { 0x6E001900, 0x6E001A00 };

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

[[noreturn]] void fail (ErrorReporter& errors, const std::string& text)
{
    errors.addError (text);
    throw std::runtime_error (text);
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
        if (!runConnectSequence())
            return;

        debugLog ("------------ CONNECTED -------------");
    }
    catch (const std::exception& e)
    {
        debugLog ("%s", e.what());
        failConnect (previous, completion);
        return;
    }
    catch (...)
    {
        debugLog ("ERROR connecting: unknown exception");
        failConnect (previous, completion);
        return;
    }

    if (completion)
        completion (true);
}

void TW::failConnect (DeviceState previous, const std::function<void (bool)>& completion)
{
    setState (previous);

    // A device that went away meanwhile is not in error: the link is taken down as for a vanished
    // device, and it connects again once it is back.
    if (!isStopping() && !midiManager.isDeviceAvailable())
    {
        debugLog ("The device went away while connecting");
        disconnect();
        userDisconnected = false;
        return;
    }

    if (completion)
        completion (false);
}

bool TW::runConnectSequence()
{
    identifyDevice();

    const auto identity = getDeviceIdentity();
    const auto serverVersion = server.getModelVersionInfo (identity.deviceId);
    if (serverVersion.modelVersion.empty())
    {
        // A model the server does not know: left alone until it is unplugged.
        disconnect();
        return false;
    }

    executeCommandChecked (request (TWCommandIds::enterAsyncMode));

    // Part by part: "1.10" is newer than "1.9", and a part of 100 does not spill into the next.
    if (serverVersion.update && compareVersions (juce::String (identity.systemVersion),
                                                 juce::String (serverVersion.modelVersion)) < 0)
    {
        debugLog ("Firmware %s is older than %s", identity.systemVersion.c_str(),
                  serverVersion.modelVersion.c_str());
        updateFirmware();
        return false;
    }

    std::future<bool> emulations;
    if (identity.deviceId == emulatingUnitId)
        emulations = prepareEmulatingUnit();

    executeCommandChecked (request (TWCommandIds::enterSyncMode));

    executeCommand (request (ConnectIds::patchInfo));
    loadAllPatches();

    for (const auto id : { TWCommandIds::fsInfoRead, TWCommandIds::fsGetDescriptor, TWCommandIds::fsSpace,
                           ConnectIds::fxProductInfo, TWCommandIds::supportVfx, TWCommandIds::supportPatch })
        executeCommand (request (id));

    // Reads the device's effect list and modules; may pass through UpgradingFx on the way.
    getFxParamInfo (false);

    executeCommand (request (ConnectIds::fxParamInfo, ms (Timing::get().fxParamInfoTimeoutMs)));
    withModel ([] (ControllerModel& m) { m.paramInfoLoaded = true; });

    executeCommand (request (ConnectIds::fxGlobalData));
    executeCommand (request (ConnectIds::patchGetSelected));

    const auto embedded = isEmbedded();
    if (embedded)
    {
        requestSonglistNames (0, 100);
        const auto plainIr = std::find (std::begin (plainIrDevices), std::end (plainIrDevices),
                                        identity.deviceId) != std::end (plainIrDevices);
        executeCommand (request (plainIr ? ConnectIds::irInfoRequest : ConnectIds::advancedIrInfoRequest));
    }

    executeCommand (request (ConnectIds::enableAudio));

    waitForEffectLoads();
    countFxUsage (true);

    if (!embedded && identity.deviceId == emulatingUnitId)
    {
        // A failed download run is thrown here, once the device is set up.
        if (emulations.valid())
            emulations.get();
        sendCommand (request (TWCommandIds::emulationModelSubCheck));
    }

    dropCachedIcons();
    return true;
}

std::future<bool> TW::prepareEmulatingUnit()
{
    auto emulations = server.DownloadEmulations();

    // The reply stores the model the unit plays now.
    executeCommand (request (TWCommandIds::emulationModel));

    // A deferred task would never become ready by itself: wait on it, bounded, rather than polling.
    if (emulations.wait_for (std::chrono::milliseconds (Timing::get().emulationDownloadWaitMs.load())) ==
        std::future_status::timeout)
        fail (*this, "ERROR waiting for the emulation downloads");

    const auto* current = findEmulatableModel (ControllerModel::noEmulatedModel);
    if (current == nullptr)
        fail (*this, "ERROR loading pCurrModel");
    writeIdentityFile (fileNameFromPath (current->identityInfo));

    return emulations;
}

void TW::writeIdentityFile (const std::string& key)
{
    juce::MemoryBlock identityData;
    if (key.empty() || !Cache::LoadData (key, identityData, Cache::ContentType::Library))
        fail (*this, "ERROR loading identity data! From: " + key);

    writeFileToDevice ("MODEL.VRB", true, false, &identityData, 0);

    // The unit restarts its engine with the identity and makes its effect list anew.
    executeCommand (request (TWCommandIds::resetMachine));
    executeCommand (request (TWCommandIds::fsUnlink, 0, "FLST_SEQ.VN2"));
    executeCommand (request (TWCommandIds::fsFlush));
}

void TW::waitForEffectLoads()
{
    const auto& timing = Timing::get();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds (timing.connectEffectLoadWaitMs.load());

    for (auto* effect : getInstalledEffects())
    {
        // A record never queued for loading would never finish; that holds on every device.
        while (effect->loadState.load() != VfxEffect::notLoaded && !effect->isLoadFinished())
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                debugLog ("WARNING: effect modules still loading, going on without them");
                return;
            }
            if (!waitUnlessStopping (timing.effectLoadPollMs))
                return;
        }
    }
}

void TW::dropCachedIcons()
{
    auto* current = getCurrentModel();
    if (current == nullptr)
        return;

    // The pictures belong to the message thread; the records stay for the process's life.
    const auto effects = current->effects.snapshot();
    juce::MessageManager::callAsync (
        [effects]
        {
            for (auto* effect : effects)
                effect->icon.image.reset();
        });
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
