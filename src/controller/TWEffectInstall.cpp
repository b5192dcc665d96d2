/*
 * Changes which effects the device holds by uploading or unlinking their files and rewriting its
 * effect list. The calls that add, delete or mark effects go through writeVfxList, which works at
 * once or on a thread; either way ListWriteHold lets one batch run at a time. Each effect then
 * passes through syncVfxListOnDevice, which edits a copy of the model's list, moves the files and
 * sends the whole list. Files go first, so an added entry does not reach the device before its
 * module. A list that cannot be written stays in the model, and effectListRewriteDue makes the
 * next batch send it first.
 */
#include "controller/TW.h"

#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/FxListEdits.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/ServerLocations.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
/** The device that plays an emulated model; its catalogue record is the emulated model's. */
constexpr uint32_t emulatingDeviceId = 0x6E001000;

/** Icons of devices from this generation on are uploaded with their modules. */
constexpr int iconGeneration = 2;

void pause (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

void transferPause()
{
    pause (Timing::get().fileTransferPauseMs.load());
}

FxListEdits::Command listCommand (TW::FxCmd command)
{
    switch (command)
    {
        case TW::FxCmd::modify:
            return FxListEdits::Command::modify;
        case TW::FxCmd::remove:
            return FxListEdits::Command::remove;
        case TW::FxCmd::add:
            return FxListEdits::Command::add;
        case TW::FxCmd::restore:
            break;
    }
    return FxListEdits::Command::restore;
}

/** Holds the effect-list write flag: one list write at a time, the others poll for it. */
class ListWriteHold
{
public:
    explicit ListWriteHold (std::atomic<bool>& flagIn)
        : flag (flagIn)
    {
        // exchange returns the old value: false means this caller now holds the flag, true means
        // another does. A thread that already holds it must not build a second hold, as it would
        // poll forever.
        while (flag.exchange (true))
            pause (Timing::get().effectListWritePollMs.load());
    }

    ~ListWriteHold() { flag = false; }

    ListWriteHold (const ListWriteHold&) = delete;
    ListWriteHold& operator= (const ListWriteHold&) = delete;

private:
    std::atomic<bool>& flag;
};
} // namespace

// With wait, the result is the number of effects whose list write succeeded; without it the result
// is 0, since the work has yet to run. The thread copies the pointers, not the records, so the
// records must outlive it.
uint32_t TW::writeVfxList (std::vector<VfxEffect*> effects, FxCmd command, bool wait)
{
    if (wait)
    {
        const ListWriteHold hold (effectListWriting);
        return writeVfxListHeld (effects, command);
    }

    // Raised before the thread starts, so that a write still waiting to run is counted too.
    ++pendingEffectListWrites;
    try
    {
        operationThreads.start (
            [this, effects = std::move (effects), command]
            {
                // Lowers the count on every way out of the thread function. Being declared before
                // the hold, it is destroyed after it, so the count drops once the write flag is
                // free.
                struct Done
                {
                    std::atomic<uint32_t>& pending;
                    ~Done() { --pending; }
                } done{ pendingEffectListWrites };

                const ListWriteHold hold (effectListWriting);
                writeVfxListHeld (effects, command);
            });
    }
    catch (const std::exception& e)
    {
        --pendingEffectListWrites;
        debugLog ("Unable to write VFX list: %s", e.what());
    }
    return 0;
}

// Needs the write flag held by the caller. An effect whose sync returns false is passed over,
// while an exception ends the batch; effects written before it stay counted.
uint32_t TW::writeVfxListHeld (const std::vector<VfxEffect*>& effects, FxCmd command)
{
    uint32_t written = 0;
    try
    {
        // The list the device refused last time goes first, so the device has one again.
        if (effectListRewriteDue.load())
            writeEffectListFile (withModel ([] (const ControllerModel& m) { return m.effectListFile; }));

        for (auto* effect : effects)
        {
            if (effect == nullptr)
                continue;
            if (command == FxCmd::add)
            {
                const auto* listed = findEffectById (getInstalledEffects(), effect->effectId);
                if (listed != nullptr && listed->installState == VfxEffect::installed)
                    continue;
            }
            if (syncVfxListOnDevice (effect, command))
                ++written;
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Unable to write VFX list: %s", e.what());
    }

    // In a block of its own, so the flush also runs after a batch that broke off.
    try
    {
        CommandRequest flush;
        flush.commandId = TWCommandIds::fsFlush;
        flush.timeoutMs = (uint32_t) Timing::get().fileWriteTimeoutMs.load();
        executeCommand (flush);

        CommandRequest space;
        space.commandId = TWCommandIds::fsSpace;
        executeCommand (space);

        if (getState() != DeviceState::Unloading)
        {
            countFxUsage (false);
            notify ([] (TonewrightDeviceDelegate* d) { d->effectListChanged(); });
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Unable to finish the VFX list write: %s", e.what());
    }
    return written;
}

// Returns true only when the new list was written. Each changed effect sends the complete list, so
// three changed effects mean three list writes.
bool TW::syncVfxListOnDevice (VfxEffect* effect, FxCmd command)
{
    if (effect == nullptr)
        return false;

    const auto compatibility =
        withModel ([] (const ControllerModel& m) { return m.globals.effectCompatibility; });
    if (!isVersionCompatible (effect->compatibility, compatibility))
        return false;

    FxListEdits::Module module;
    module.effectId = effect->effectId;
    module.deviceName = effect->getVf2FileName();
    module.versionText = effect->versionText;
    module.favourite = effect->favourite;
    module.deleted = effect->installState == VfxEffect::deleted;

    const auto list = withModel ([] (const ControllerModel& m) { return m.effectListFile; });
    const auto edit = FxListEdits::apply (list, module, listCommand (command));
    // Decided before any file is moved: an edit without a change leaves the device untouched.
    if (edit.outcome != FxListEdits::Edit::Outcome::changed)
        return false;

    const auto baseName = effect->getFileBaseName();
    const auto entryName = edit.previous.isFree() ? std::string() : edit.previous.getFileName();

    if (command == FxCmd::modify)
        debugLog ("Modifying effect %s", entryName.c_str());
    else if (command == FxCmd::remove)
    {
        for (const auto& name : { entryName, baseName + ".VKM" })
        {
            CommandRequest unlink;
            unlink.commandId = TWCommandIds::fsUnlink;
            unlink.text = name;
            executeCommand (unlink);
        }
        effect->installState = VfxEffect::deleted;
    }
    else
    {
        const bool replace = command == FxCmd::restore || edit.previous.isFree();
        debugLog ("Adding effect %s (replace: %d, restore: %d) favorite: %d", effect->getName (true).c_str(),
                  replace ? 1 : 0, edit.restored ? 1 : 0, (int) effect->favourite);

        auto* model = getCurrentModel();
        // Older generations, and devices without a current model, skip the icon and get the module
        // alone.
        if (model != nullptr && highestSetBit (compatibility.generationMask) >= iconGeneration)
        {
            std::string iconName, iconPath;
            if (model->coloricon_extension == "VKM")
            {
                iconName = baseName + ".VKM";
                // The model's own record has the device icon file; without one the icon cannot go.
                if (const auto* record = model->effects.findById (effect->effectId, 0, false))
                    iconPath = record->icon.deviceIconPath;
            }
            else if (model->coloricon_extension == "svg")
            {
                iconName = baseName + ".svg";
                iconPath = effect->icon.svgPath;
            }

            if (!iconName.empty())
            {
                transferPause();
                // An empty icon path fails here as well; the module is then not sent and the list
                // is not changed.
                if (!uploadFileToDevice (iconName, iconPath))
                    return false;
            }
        }

        transferPause();
        if (!uploadFileToDevice (module.deviceName, effect->localPath))
            return false;

        effect->installState = VfxEffect::installed;
        withModel (
            [effect] (ControllerModel& m)
            {
                // From the registry, which holds every record.
                m.engine.installedEffects.findById (effect->effectId, effect->version, true);
            });
    }

    // The edited list is checked against the size of the one it was made from. A refused list is
    // neither kept in the model nor sent.
    if (!FxListEdits::isWritable (edit.list, list.getSize()))
    {
        debugLog ("Warning! Attempting to write vfx list smaller than on device. This is possibly invalid!");
        return false;
    }

    // Kept before it goes out, so that a refused write is sent again at the next list write.
    withModel ([&] (ControllerModel& m) { m.effectListFile = edit.list; });
    transferPause();
    return writeEffectListFile (edit.list);
}

bool TW::writeEffectListFile (const juce::MemoryBlock& list)
{
    // The write unlinks the device's list first: a failure would leave the device without one.
    std::string failure;
    // One retry: if the first attempt throws and the second works, the result is true and no error
    // is added. After two failures only the second message is reported.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            // A fresh copy per attempt, so the second starts from the same bytes whatever the
            // first did to its buffer.
            juce::MemoryBlock bytes (list);
            writeFileToDevice (fxListFileName, true, false, &bytes, 0);
            effectListRewriteDue = false;
            return true;
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
    }

    addError ("ERROR writing the effect list : " + failure);
    effectListRewriteDue = true;
    return false;
}

bool TW::uploadFileToDevice (const std::string& deviceName, const std::string& localPath, uint32_t timeoutMs)
{
    const auto path = juce::String::fromUTF8 (localPath.c_str());
    std::unique_ptr<juce::FileInputStream> in;
    // juce::File expects an absolute path, so an empty or relative one opens nothing and takes the
    // same way out as a file that cannot be opened.
    if (juce::File::isAbsolutePath (path))
        in = std::make_unique<juce::FileInputStream> (juce::File (path));
    if (in == nullptr || !in->openedOk())
    {
        debugLog ("Error: Invalid file - %s", localPath.c_str());
        return false;
    }

    auto block = std::make_unique<juce::MemoryBlock>();
    in->readIntoMemoryBlock (*block);
    in.reset();
    // An empty file is refused too, as a size of 0 cannot be told from a failed read.
    if (block->getSize() == 0)
    {
        debugLog ("Error: Unable to read file into memory - %s", localPath.c_str());
        return false;
    }

    try
    {
        // release gives up this method's ownership of the block, so it is not freed here, even
        // when the write throws.
        writeFileToDevice (deviceName, true, true, block.release(), timeoutMs);
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("Error: unable to write [%s], %s", deviceName.c_str(), e.what());
    }

    // A full device, or any other failure: no part of the file may stay.
    try
    {
        CommandRequest unlink;
        unlink.commandId = TWCommandIds::fsUnlink;
        unlink.text = deviceName;
        executeCommand (unlink);
    }
    catch (const std::exception& e)
    {
        debugLog ("Error: unable to unlink [%s], %s", deviceName.c_str(), e.what());
    }
    return false;
}

bool TW::collectMissingEffects (DevicePatch& patch)
{
    // A list that is already filled is kept as it stands; countFxUsage clears and rebuilds it.
    if (!patch.missingEffectIds.empty())
        return true;

    for (const auto* effect : patch.getModelEffects())
        if (effect->installState != VfxEffect::installed)
            patch.missingEffectIds.push_back (effect->effectId);
    return !patch.missingEffectIds.empty();
}

void TW::addEffectToDevice (VfxEffect* effect)
{
    // Makes the next EnterEditorPage read the parameter information again.
    withModel ([] (ControllerModel& m) { m.paramInfoLoaded = false; });
    writeVfxList ({ effect }, FxCmd::add, false);
}

void TW::addEffectsToDevice (const std::vector<VfxEffect*>& effects)
{
    withModel ([] (ControllerModel& m) { m.paramInfoLoaded = false; });
    // Waits for the batch, unlike addEffectToDevice. An empty vector is dropped here, so it causes
    // no flush.
    if (!effects.empty())
        writeVfxList (effects, FxCmd::add, true);
}

void TW::setEffectFavorite (uint32_t effectId, bool favourite)
{
    auto* effect = findEffectById (getInstalledEffects(), effectId);
    if (effect == nullptr)
        return;
    // Set on the record first, because syncVfxListOnDevice takes the favourite for the list entry
    // from there.
    effect->favourite = favourite ? 1 : 0;
    writeVfxList ({ effect }, FxCmd::modify, false);
}

void TW::toggleEffectFavorite (uint32_t effectId)
{
    if (const auto* effect = findEffectById (getInstalledEffects(), effectId))
        setEffectFavorite (effectId, effect->favourite == 0);
}

void TW::deleteEffectFromDevice (uint32_t effectId)
{
    withModel ([] (ControllerModel& m) { m.paramInfoLoaded = false; });
    if (auto* effect = findEffectById (getInstalledEffects(), effectId))
        writeVfxList ({ effect }, FxCmd::remove, false);
}
