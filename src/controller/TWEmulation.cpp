/*
 * Changes the model that the device emulates, on an operation thread, and keeps patches and
 * favourite marks in the cache so that they can return with their model. The run saves the current
 * set if asked, empties the patch list and the installed effects, sends the new identity, writes a
 * patch set to the slots and queries the device afresh. The state goes from Connected through
 * Unloading and Loading back to Connected, or to Error when a step throws while the link is not
 * stopping.
 */
#include "controller/TW.h"

#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/formats/PatchData.h"
#include "catalogue/server/Cache.h"
#include "catalogue/server/EmulatableModel.h"
#include "catalogue/server/ServerModelInfo.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/PatchCommandIds.h"
#include "controller/TWCommandIds.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
namespace EmulationIds
{
constexpr uint64_t emulationModelSend = 0x583;
constexpr uint64_t emulationModelSubReady = 0x584;
using TWCommandIds::disableAudio;
using TWCommandIds::enableAudio;
using TWCommandIds::fxGlobalData;
using TWCommandIds::fxParamInfo;
using TWCommandIds::fxProductInfo;
} // namespace EmulationIds

// The model name is appended to these keys, so a backup is stored under the model being left and
// found again when that model is the target.
const std::string patchBackupPrefix = "_Emulation_Backup_";
const std::string metadataBackupPrefix = "_Metadata_Backup_";

CommandRequest request (uint64_t id, uint32_t timeoutMs = 0)
{
    CommandRequest r;
    r.commandId = id;
    if (timeoutMs != 0)
        r.timeoutMs = timeoutMs;
    return r;
}

// Puts the text on the error list and throws it; runEmulationChange catches it and cleans up. As
// it does not return, the code after a failed check can rely on that check.
[[noreturn]] void fail (ErrorReporter& errors, const std::string& text)
{
    errors.addError (text);
    throw std::runtime_error (text);
}

// Low byte first, whatever the byte order of the host: 0x01020304 is stored as 04 03 02 01. getU32
// reads the same order, and stored backups depend on the two agreeing.
void putU32 (juce::MemoryBlock& block, uint32_t value)
{
    const uint8_t bytes[4] = { (uint8_t) value, (uint8_t) (value >> 8), (uint8_t) (value >> 16),
                               (uint8_t) (value >> 24) };
    block.append (bytes, 4);
}

uint32_t getU32 (const uint8_t* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}
} // namespace

void TW::changeEmulation (uint32_t modelId, bool makeBackup)
{
    debugLog ("Emulation change to 0x%X requested%s", (unsigned) modelId, makeBackup ? " with a backup" : "");
    operationThreads.start ([this, modelId, makeBackup] { runEmulationChange (modelId, makeBackup); });
}

// The checks before the first setState return with the device state untouched; a failure inside
// the try block is thrown and ends in the catch block.
void TW::runEmulationChange (uint32_t modelId, bool makeBackup)
{
    // A change asked for during a connect waits for it here.
    std::lock_guard<std::mutex> hold (deviceOperationLock);

    if (getState() != DeviceState::Connected)
    {
        debugLog ("Emulation change skipped: the device is not connected");
        return;
    }

    const auto* currentRecord = findEmulatableModel (ControllerModel::noEmulatedModel);
    const auto* targetRecord = findEmulatableModel (modelId);
    if (currentRecord == nullptr || targetRecord == nullptr)
    {
        debugLog ("ERROR: emulation not found!");
        return;
    }
    // Copied, so the long run below does not depend on the records staying where the lookup found
    // them.
    const EmulatableModel current = *currentRecord;
    const EmulatableModel target = *targetRecord;

    // A half-loaded list would replace a good backup and leave the device short of patches.
    const bool listComplete = withModel ([] (const ControllerModel& m)
                                         { return m.patchBank.patches.size() == m.patchBank.patchCount; });
    if (!listComplete)
    {
        debugLog ("Emulation change skipped: the patch list is incomplete");
        return;
    }

    setState (DeviceState::Unloading);
    debugLog ("Changing emulation from %s to %s", current.modelName.c_str(), target.modelName.c_str());

    bool audioOff = false;
    try
    {
        const auto& timing = Timing::get();
        // The deadline is fixed before the loop, so the polls share one limit. Reaching it is a
        // failure, because the run must not remove the installed effects while list writes are
        // pending.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds (timing.emulationListWriteWaitMs.load());
        while (pendingEffectListWrites.load() != 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                fail (*this, "ERROR waiting for effect list writes");
            if (!waitUnlessStopping (timing.effectListWritePollMs))
                fail (*this, "ERROR: the device link is stopping");
        }

        // Must come before the next step, which clears the very lists that the backups are made
        // from. A failed save throws while those lists are still intact.
        if (makeBackup)
            writeEmulationBackups();

        withModel (
            [] (ControllerModel& m)
            {
                m.patchBank.patches.clear();
                m.patchBank.editingIndex = -1;
                m.patchBank.pendingIndex = -1;
                // The loop runs over a snapshot because remove changes the registry itself.
                for (auto* effect : m.engine.installedEffects.snapshot())
                {
                    if (effect->installState == VfxEffect::deleted)
                        effect->installState = VfxEffect::notOnDevice;
                    m.engine.installedEffects.remove (effect);
                }
            });
        setState (DeviceState::Loading);

        executeCommand (request (EmulationIds::emulationModelSubReady));
        // Set before the command, so that a disableAudio that throws is also followed by the
        // attempt to enable audio again.
        audioOff = true;
        executeCommand (request (EmulationIds::disableAudio));

        const auto identityKey = fileNameFromPath (target.identityInfo);
        juce::MemoryBlock identityData;
        if (identityKey.empty() || !Cache::LoadData (identityKey, identityData, Cache::ContentType::Library))
            fail (*this, "ERROR loading identity data! From: " + identityKey);
        // The block is a local, so releaseData is false: with true the call would delete it. The
        // old file is unlinked first, and 0 selects the default write timeout.
        writeFileToDevice ("MODEL.VRB", true, false, &identityData, 0);

        // The views hear nothing until the new patch set is in.
        enabled = false;
        // Armed before the send, because arming after it could miss an answer that comes at once.
        armDeviceSignal();
        executeCommand (request (EmulationIds::emulationModelSend));
        waitForDeviceSignal ("Emulation Model Send timed out!", timing.emulationSendAckTimeoutMs.load());

        // The target's own backup is preferred, first as PatchBackup and then as Library3; the
        // model's localFile serves when neither exists, provided it is not empty. Key and type are
        // set as a pair because the load below needs both.
        const auto backupKey = patchBackupPrefix + target.modelName;
        std::string sourceKey;
        auto sourceType = Cache::ContentType::PatchBackup;
        if (Cache::Exists (backupKey, Cache::ContentType::PatchBackup))
            sourceKey = backupKey;
        else if (Cache::Exists (backupKey, Cache::ContentType::Library3))
        {
            sourceKey = backupKey;
            sourceType = Cache::ContentType::Library3;
        }
        else if (Cache::Exists (target.localFile, Cache::ContentType::Library) &&
                 Cache::GetFile (target.localFile, Cache::ContentType::Library).getSize() > 0)
        {
            sourceKey = target.localFile;
            sourceType = Cache::ContentType::Library;
        }
        if (sourceKey.empty())
            fail (*this, "ERROR getting initial patches file: " + fileNameFromPath (target.localFile));

        executeCommand (request (PatchCommandIds::patchInfo));
        executeCommand (request (TWCommandIds::supportVfx));
        executeCommand (request (TWCommandIds::supportPatch));

        juce::MemoryBlock patchSet;
        if (!Cache::LoadData (sourceKey, patchSet, sourceType))
            fail (*this, "ERROR loading patch file as data!");

        const size_t size =
            withModel ([] (const ControllerModel& m) { return (size_t) m.patchBank.patchDataSize; });
        if (size == 0)
            fail (*this, "ERROR loading patch file as data!");

        // Rounded up, so a short last piece still becomes a record: 2500 bytes at a size of 1000
        // give three, the third with 500 bytes copied and 500 left zero. The min below keeps the
        // copy inside the set.
        const size_t records = (patchSet.getSize() + size - 1) / size;
        std::vector<DevicePatch> parsed;
        for (size_t k = 0; k < records; ++k)
        {
            juce::MemoryBlock record (size, true);
            const size_t from = k * size;
            record.copyFrom (static_cast<const uint8_t*> (patchSet.getData()) + from, 0,
                             std::min (size, patchSet.getSize() - from));
            DevicePatch patch;
            if (!parsePatchData (record, patch))
            {
                debugLog ("ERROR parsing patch data %d (out of %d)", (int) k,
                          (int) (patchSet.getSize() / size));
                continue;
            }
            // The index counts the patches that parsed, not the records, so a skipped record
            // leaves no gap: if the second of three fails, the third gets index 1.
            patch.index = (uint32_t) parsed.size();
            parsed.push_back (std::move (patch));
        }
        // Copied and not moved, because the loop below still writes from parsed.
        withModel ([&parsed] (ControllerModel& m) { m.patchBank.patches = parsed; });

        // Each patch to its own slot, whatever page is shown: an import would reach only the first.
        for (auto& patch : parsed)
        {
            CommandRequest write =
                request (PatchCommandIds::patchWriteOnly, (uint32_t) timing.patchWriteTimeoutMs.load());
            write.resetParams = true;
            write.noCollapse = true;
            write.data = withModel ([&patch] (const ControllerModel& m)
                                    { return patchDataPayload (m.patchBank, patch); });
            executeCommandChecked (write);
        }
        enabled = true;

        executeCommand (request (EmulationIds::fxParamInfo, (uint32_t) timing.fxParamInfoTimeoutMs.load()));
        executeCommand (request (EmulationIds::fxProductInfo));
        executeCommand (request (EmulationIds::fxGlobalData));
        executeCommand (request (EmulationIds::enableAudio));
        audioOff = false;
        executeCommand (request (TWCommandIds::resetMachine));
        executeCommand (request (TWCommandIds::emulationModel));
        getFxParamInfo (true);
        countFxUsage (false);

        std::vector<VfxEffect*> changed;
        juce::MemoryBlock metadata;
        if (Cache::LoadData (metadataBackupPrefix + target.modelName, metadata,
                             Cache::ContentType::PatchBackup))
        {
            const auto installed = getInstalledEffects();
            const auto* bytes = static_cast<const uint8_t*> (metadata.getData());
            // An entry is eight bytes: the id, one favourite byte and three that are not read. A
            // tail shorter than that is ignored, and an id that is not installed is passed over.
            for (size_t at = 0; at + 8 <= metadata.getSize(); at += 8)
            {
                auto* effect = findEffectById (installed, getU32 (bytes + at));
                const uint8_t favourite = bytes[at + 4] != 0 ? 1 : 0;
                // Compared as yes or no, so an effect whose mark already agrees is left out of the
                // list to write.
                if (effect != nullptr && (effect->favourite != 0) != (favourite != 0))
                {
                    effect->favourite = favourite;
                    changed.push_back (effect);
                }
            }
        }

        setState (DeviceState::Connected);
        executeCommand (request (PatchCommandIds::patchGetSelected));
        if (!changed.empty())
            writeVfxList (changed, FxCmd::modify, false);
        dropCachedIcons();
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR changing emulation: %s", e.what());
        // The throw may have come while enabled was false, so it is set again whatever step
        // failed. Audio is turned on again just when the run had begun to turn it off, and a
        // stopping link gets neither that nor the Error state.
        enabled = true;
        if (audioOff && !isStopping())
            enableAudioBestEffort();
        if (!isStopping())
            setState (DeviceState::Error);
    }
}

// Saves two blocks under the current model's name: the patches as consecutive records, and an
// eight-byte entry per installed effect. Size, patches and effects are taken in one withModel
// call, so they describe the same moment.
void TW::writeEmulationBackups()
{
    const auto* model = getCurrentModel();
    const std::string name = model != nullptr ? model->modelName : "---";

    size_t size = 0;
    std::vector<DevicePatch> listed;
    juce::MemoryBlock metadata;
    withModel (
        [&] (const ControllerModel& m)
        {
            size = m.patchBank.patchDataSize;
            listed = m.patchBank.patches;
            for (auto* effect : m.engine.installedEffects.snapshot())
            {
                putU32 (metadata, effect->effectId);
                const uint8_t tail[4] = { (uint8_t) (effect->favourite != 0 ? 1 : 0), 0, 0, 0 };
                metadata.append (tail, 4);
            }
        });

    // Outside the model lock: storing the name asks the patch context.
    juce::MemoryBlock patches;
    for (auto& patch : listed)
    {
        // A block of its own: the listed record's bytes stay as they are.
        patch.rawData = patch.rawData != nullptr ? std::make_shared<juce::MemoryBlock> (*patch.rawData)
                                                 : std::make_shared<juce::MemoryBlock>();
        patch.storeNameAndComment();
        auto data = *patch.rawData;
        // A short record is padded with zeros, since the restore cuts the set at multiples of the
        // record size.
        if (data.getSize() < size)
            data.setSize (size, true);
        patches.append (data.getData(), data.getSize());
    }

    // An empty set keeps the older entry; a failed write must stop the change before the device is touched.
    if (patches.getSize() > 0 &&
        !Cache::Save (patchBackupPrefix + name, patches, Cache::ContentType::PatchBackup))
        fail (*this, "ERROR writing the patch backup of " + name);
    if (metadata.getSize() > 0 &&
        !Cache::Save (metadataBackupPrefix + name, metadata, Cache::ContentType::PatchBackup))
        fail (*this, "ERROR writing the metadata backup of " + name);
}
