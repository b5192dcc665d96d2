/*
 * Wipes the device back to its initial state on a background operation and brings the controller's
 * model back in step with it. The model's patches and installed effects are emptied first, then
 * the initialize command is sent and its signal awaited. After that the path splits: an embedded
 * controller reloads everything over the link it already has, while any other one goes through a
 * full connect. Both paths, and the failure path, finish by setting the device state unless the
 * controller is stopping.
 */
#include "controller/TW.h"

#include "catalogue/server/Cache.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <algorithm>
#include <stdexcept>

namespace
{
namespace InitIds
{
constexpr uint64_t allInitialize = 0x5A;
constexpr uint64_t allInitDone = 0xF00029;
using TWCommandIds::advancedIrInfoRequest;
using TWCommandIds::disableAudio;
using TWCommandIds::enableAudio;
using TWCommandIds::fxEditPatchDump;
using TWCommandIds::fxGlobalData;
using TWCommandIds::irInfoRequest;
using TWCommandIds::patchGetSelected;
using TWCommandIds::patchInfo;
} // namespace InitIds

constexpr uint32_t plainIrDevices[] = { 0x6E001900, 0x6E001A00 };

CommandRequest request (uint64_t id)
{
    CommandRequest r;
    r.commandId = id;
    return r;
}
} // namespace

void TW::AllInitialize()
{
    // Returns to the caller at once; the outcome shows only through the device state and the log.
    operationThreads.start ([this] { runAllInitialize(); });
}

void TW::runAllInitialize()
{
    std::unique_lock<std::mutex> hold (deviceOperationLock);

    const bool embedded = isEmbedded();
    // These two record what the catch block must undo. Each is set before its call, so a call that
    // throws halfway is still undone.
    bool audioOff = false;
    bool panelOff = false;
    debugLog ("------------ ALL INITIALIZE -------------");
    try
    {
        setState (DeviceState::AllInitializing);
        enabled = false;

        if (embedded)
        {
            panelOff = true;
            disableHwUi (true);
            audioOff = true;
            executeCommand (request (InitIds::disableAudio));
        }

        withModel (
            [] (ControllerModel& m)
            {
                m.patchBank.patches.clear();
                m.patchBank.editingIndex = -1;
                m.patchBank.pendingIndex = -1;
                // Walks a snapshot because the loop removes entries from the list it was taken
                // from.
                for (auto* effect : m.engine.installedEffects.snapshot())
                    m.engine.installedEffects.remove (effect);
            });

        // The device forgets every model's patches; backups of the user's own stay.
        if (!embedded)
            for (auto& file : Cache::FindFiles ("_Emulation_Backup_"))
                if (!file.deleteFile())
                    debugLog ("ERROR deleting %s", file.getFullPathName().toRawUTF8());

        // Armed before the command goes out, so a quick answer is not missed between sending and
        // waiting.
        armDeviceSignal();
        executeCommand (request (InitIds::allInitialize));
        waitForDeviceSignal ("All Initialize timed out!", Timing::get().allInitializeAckTimeoutMs.load());

        enabled = true;

        if (!embedded)
        {
            // The connect takes the device-operation lock itself.
            hold.unlock();
            connect (
                [this] (bool ok)
                {
                    if (!isStopping())
                        setState (ok ? DeviceState::Connected : DeviceState::Error);
                });
            return;
        }

        reloadAfterAllInitialize();
        // The reload has already turned audio and panel back on, so a failure in the last command
        // must not restore them again.
        audioOff = false;
        panelOff = false;
        executeCommandChecked (request (InitIds::allInitDone));

        // The presence check leaves AllInitializing alone: the device would never be looked at again.
        setState (DeviceState::Connected);
        debugLog ("------------ ALL INITIALIZE DONE -------------");
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR in All Initialize: %s", e.what());
        enabled = true;
        if (audioOff && !isStopping())
            enableAudioBestEffort();
        if (panelOff && !isStopping())
            disableHwUi (false);
        if (!isStopping())
            setState (DeviceState::Error);
    }
}

// Runs with the device-operation lock held by the caller. Audio and the panel come back only after
// the data requests, and an exception here leaves both to the caller's catch block.
void TW::reloadAfterAllInitialize()
{
    executeCommand (request (InitIds::patchInfo));
    loadAllPatches();
    executeCommand (request (InitIds::fxGlobalData));
    executeCommand (request (InitIds::patchGetSelected));

    const auto deviceId = getDeviceIdentity().deviceId;
    // Chooses the IR request by exact id: 0x6E001A00 is in the table and gets irInfoRequest, while
    // an id not listed gets advancedIrInfoRequest.
    const bool plainIr = std::find (std::begin (plainIrDevices), std::end (plainIrDevices), deviceId) !=
                         std::end (plainIrDevices);
    executeCommand (request (plainIr ? InitIds::irInfoRequest : InitIds::advancedIrInfoRequest));
    requestSonglistNames (0, 100);
    executeCommand (request (InitIds::fxEditPatchDump));
    executeCommand (request (InitIds::enableAudio));

    disableHwUi (false);
    requestFxDisplayParams (255, false, 0);
    // With no editing patch after the reload, nothing is selected.
    if (const auto editing = getEditingPatch())
        selectEditingPatch (*editing, false, false);
}
