/*
 * Builds and tears down the controller, answers questions about its model and tells the views what
 * changed. Most queries run a small lambda through withModel and return a copy or a plain value,
 * so callers hold no reference into the model. Patch records ask through a shared Answers object
 * that can outlive the controller, which is why teardown stops the link and the threads before it
 * detaches that object. Broadcasts to the views carry pointers to kept snapshots, and two static
 * helpers at the end deal with compatibility and command replies.
 */
#include "controller/TW.h"

#include "catalogue/formats/PatchContext.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/ServerModelInfo.h"
#include "constants/DeviceTables.h"
#include "constants/Utilities.h"
#include "device/CommandRegistry.h"

#include <stdexcept>

/**
    The controller's answers to the patch records. The records may ask on any thread at any time, also
    while the controller is going away, so they ask this object, which they share, and it asks the
    controller only while it is attached; detach waits for a question under way and leaves the defaults.
*/
class TW::Answers : public PatchContext
{
public:
    // Holds a plain pointer, so the controller must call detach before it is destroyed.
    explicit Answers (TW& controller)
        : owner (&controller)
    {
    }

    void detach()
    {
        // Questions keep this lock while the owner's method runs and takes the model lock. The
        // order is therefore this lock first, then the model's; detaching with the model lock held
        // could deadlock.
        std::lock_guard<std::mutex> guard (lock);
        owner = nullptr;
    }

    /** The server's list of port names, on the server's thread; dropped once detached. */
    void takePortNames (std::vector<std::string> names)
    {
        std::lock_guard<std::mutex> guard (lock);
        if (owner != nullptr)
            owner->setPortNames (std::move (names));
    }

    bool isEnglish() const override
    {
        std::lock_guard<std::mutex> guard (lock);
        // The qualified call bypasses virtual dispatch. Unqualified, it would enter this override
        // again and lock the same non-recursive mutex twice.
        return owner != nullptr ? owner->isEnglish() : PatchContext::isEnglish();
    }

    uint32_t getDeviceId() const override
    {
        std::lock_guard<std::mutex> guard (lock);
        return owner != nullptr ? owner->getDeviceId() : PatchContext::getDeviceId();
    }

    uint32_t getMaxEffectUnits() const override
    {
        std::lock_guard<std::mutex> guard (lock);
        return owner != nullptr ? owner->getMaxEffectUnits() : PatchContext::getMaxEffectUnits();
    }

    uint8_t getUnitIndexAtSlot (uint8_t slot) const override
    {
        std::lock_guard<std::mutex> guard (lock);
        return owner != nullptr ? owner->getUnitIndexAtSlot (slot) : PatchContext::getUnitIndexAtSlot (slot);
    }

    VfxEffect* findInstalledEffect (uint32_t effectId) const override
    {
        std::lock_guard<std::mutex> guard (lock);
        return owner != nullptr ? owner->findInstalledEffect (effectId) : nullptr;
    }

    // Searches the effects of the current model, not those installed on the device; gives null
    // when detached, when no model is current or when the id is not found.
    VfxEffect* findModelEffect (uint32_t effectId) const override
    {
        std::lock_guard<std::mutex> guard (lock);
        if (owner == nullptr)
            return nullptr;
        auto* currentModel = owner->getCurrentModel();
        return currentModel != nullptr ? findEffectById (currentModel->effects.snapshot(), effectId)
                                       : nullptr;
    }

    VfxEffect* getBypassEffect() const override
    {
        std::lock_guard<std::mutex> guard (lock);
        return owner != nullptr ? owner->getBypassEffect() : nullptr;
    }

    VfxEffect* getInvalidEffect() const override
    {
        std::lock_guard<std::mutex> guard (lock);
        return owner != nullptr ? owner->getInvalidEffect() : nullptr;
    }

private:
    mutable std::mutex lock;
    TW* owner;
};

TW* TW::getInstance()
{
    // Constructed on the first call, which C++ makes thread-safe, and destroyed at program exit,
    // so the pointer must not be used during later static destruction.
    static TW instance (nullptr, ServerConnection::getInstance());
    return &instance;
}

TW::TW (std::shared_ptr<MidiBackend> midiBackend, ServerConnection& serverConnection)
    : VornDevice (defaultMidiPortNames, std::move (midiBackend))
    , server (serverConnection)
{
    // Two built-in records stand at the ends of the id range: 0 for an empty unit and 0xFFFFFFFF
    // for an invalid one. They are members, so pointers to them last as long as the controller.
    bypassEffect.name = "Bypass";
    bypassEffect.effectId = 0;
    invalidEffect.name = "Invalid";
    invalidEffect.effectId = 0xFFFFFFFF;

    // Every handler captures this, so no command may still be dispatched once the members are
    // being destroyed; the destructor's shutdown comes first for that reason.
    CommandHandlers handlers;
    handlers.commandReceived = [this] (Command& c, bool isReply) { return commandReceived (c, isReply); };
    handlers.filesystemCommandReceived = [this] (Command& c, bool isReply)
    { return filesystemCommandReceived (c, isReply); };
    handlers.fxCommandReceived = [this] (Command& c, bool isReply) { return fxCommandReceived (c, isReply); };
    handlers.patchCommandReceived = [this] (Command& c, bool isReply)
    { return patchCommandReceived (c, isReply); };
    handlers.linuxCommandReceived = [this] (Command& c, bool isReply)
    { return linuxCommandReceived (c, isReply); };
    registerDeviceCommands (commandManager, handlers);

    // Shared ownership lets a patch record or the server's handler go on holding the object after
    // the controller has gone.
    answers = std::make_shared<Answers> (*this);
    PatchContext::setInstance (answers);

    // The device is looked for under the names the server lists; without them only the built-in
    // stand-in name would be looked for.
    server.setPortNamesHandler ([sink = answers] (std::vector<std::string> names)
                                { sink->takePortNames (std::move (names)); });
}

TW::~TW()
{
    // The link first: no connect, reply or queued command may run into the members below.
    shutdown();

    enabled = false;
    waitForCalls();
    operationThreads.joinAll();

    // Another controller may have installed its own answers since, and those must stay in place.
    if (PatchContext::get() == answers)
        PatchContext::setInstance (nullptr);
    // Whoever still holds the object gets the default answers from here on.
    answers->detach();
}

void TW::shutdown()
{
    VornDevice::shutdown();
    // Their commands fail at once now, so they end soon; the destructor must not meet them.
    operationThreads.joinAll();
    waitForCalls();
}

void TW::setState (DeviceState newState)
{
    // Raised before the state is stored, so that whoever sees Connected sees the new connection.
    if (newState == DeviceState::Connected && VornDevice::getState() != DeviceState::Connected)
        ++connectionSerial;
    VornDevice::setState (newState);
    // During shutdown the state is still stored, but the views are no longer told.
    if (!isStopping())
        notify ([] (TonewrightDeviceDelegate* d) { d->stateChanged(); });
}

void TW::notify (const std::function<void (TonewrightDeviceDelegate*)>& fn)
{
    try
    {
        call (fn);
    }
    catch (const std::exception& e)
    {
        // What was stored stands, and the run that stored it goes on, even when the views cannot be told.
        debugLog ("ERROR broadcasting to the views : %s", e.what());
    }
}

void TW::notifyEffectParamValueChanged()
{
    // Takes a copy first, so that the snapshot and the broadcast happen outside withModel. Without
    // an editing patch nothing is sent.
    const auto patch = getEditingPatch();
    if (!patch.has_value())
        return;

    const auto* kept = snapshots.keep (*patch);
    // Captures the pointer by value, because a delegate may run after this method has returned.
    notify ([kept] (TonewrightDeviceDelegate* d) { d->effectParamValueChanged (kept); });
}

void TW::notifyEditingPatchRestored()
{
    const auto unedited = withModel ([] (const ControllerModel& m) { return m.unedited; });
    const auto* kept = snapshots.keep (unedited);
    notify ([kept] (TonewrightDeviceDelegate* d) { d->editingPatchRestored (kept); });
}

std::vector<DevicePatch> TW::getDevicePatches() const
{
    return withModel ([] (const ControllerModel& m) { return PatchStorage::deepCopy (m.patchBank.patches); });
}

std::optional<DevicePatch> TW::getDevicePatch (uint32_t slot) const
{
    return withModel (
        [slot] (const ControllerModel& m) -> std::optional<DevicePatch>
        {
            if (slot >= m.patchBank.patches.size())
                return std::nullopt;
            return PatchStorage::deepCopy (m.patchBank.patches[slot]);
        });
}

bool TW::replaceDevicePatches (const std::vector<DevicePatch>& patches)
{
    // The deep copy is made before entering the model, which keeps the time spent under its lock
    // short; inside, the finished list is just moved in.
    auto copies = PatchStorage::deepCopy (patches);
    return withModel (
        [&copies] (ControllerModel& m)
        {
            // Checked in the same withModel call as the replacement, so the list cannot change
            // size between the two.
            if (copies.size() != m.patchBank.patches.size())
                return false;
            m.patchBank.patches = std::move (copies);
            return true;
        });
}

DeviceIdentity TW::getDeviceIdentity() const
{
    return withModel ([] (const ControllerModel& m) { return m.identity; });
}

uint32_t TW::getDeviceId() const
{
    return withModel ([] (const ControllerModel& m) { return m.identity.deviceId; });
}

GlobalParams TW::getGlobalParams() const
{
    return withModel ([] (const ControllerModel& m) { return m.globals; });
}

uint32_t TW::getEmulatedModel() const
{
    return withModel ([] (const ControllerModel& m) { return m.emulatedModel; });
}

std::string TW::getFirmwareVersion() const
{
    return withModel ([] (const ControllerModel& m) { return m.identity.systemVersion; });
}

uint32_t TW::getEffectGenerationMask() const
{
    return withModel ([] (const ControllerModel& m) { return m.globals.effectCompatibility.generationMask; });
}

bool TW::areAllEffectsLoaded() const
{
    return withModel ([] (const ControllerModel& m) { return m.globals.effectsRead; });
}

std::optional<DevicePatch> TW::getEditingPatch() const
{
    return withModel (
        [] (const ControllerModel& m) -> std::optional<DevicePatch>
        {
            const auto& bank = m.patchBank;
            // Negative indexes are refused before the cast, and an index past the list also counts
            // as no editing patch.
            if (bank.editingIndex < 0 || (size_t) bank.editingIndex >= bank.patches.size())
                return std::nullopt;
            // An ordinary copy, unlike getDevicePatch: its rawData still points to the
            // controller's block, so callers must not write through it.
            return bank.patches[(size_t) bank.editingIndex];
        });
}

std::vector<VfxEffect*> TW::getInstalledEffects() const
{
    return withModel ([] (const ControllerModel& m) { return m.engine.installedEffects.snapshot(); });
}

uint32_t TW::getDspCapacity() const
{
    return withModel ([] (const ControllerModel& m) { return (uint32_t) m.engine.dspCapacity; });
}

uint32_t TW::getStorageTotal() const
{
    return withModel ([] (const ControllerModel& m) { return m.identity.spaceTotal; });
}

uint32_t TW::getStorageFree() const
{
    return withModel ([] (const ControllerModel& m) { return m.identity.spaceFree; });
}

CompatRecord TW::getDeviceEffectCompatibility() const
{
    return withModel ([] (const ControllerModel& m) { return m.globals.effectCompatibility; });
}

bool TW::isEffectCompatible (const CompatRecord& required) const
{
    return isVersionCompatible (required, getDeviceEffectCompatibility());
}

VfxEffect* TW::findInstalledEffect (uint32_t effectId)
{
    return withModel ([effectId] (ControllerModel& m)
                      { return m.engine.installedEffects.findById (effectId, 0, true); });
}

uint32_t TW::getMaxEffectUnits() const
{
    // The mask may still hold a value when the device is not connected, so the state decides
    // first.
    if (getState() != DeviceState::Connected)
        return 0;
    // Bit 1 of the generation mask, the embedded flag, turns 9 into 11.
    return 9 | (withModel ([] (const ControllerModel& m)
                           { return m.globals.patchCompatibility.generationMask; }) &
                2u);
}

bool TW::isEmbedded() const
{
    return withModel ([] (const ControllerModel& m)
                      { return (m.globals.patchCompatibility.generationMask & 2u) != 0; });
}

uint8_t TW::getUnitIndexAtSlot (uint8_t slot) const
{
    // Slot 0 belongs to unit 0 whatever the spans are, so it needs neither the model nor an
    // editing patch.
    if (slot == 0)
        return 0;

    return withModel (
        [slot] (const ControllerModel& m) -> uint8_t
        {
            const auto& bank = m.patchBank;
            if (bank.editingIndex < 0 || (size_t) bank.editingIndex >= bank.patches.size())
                return slot;

            const auto& units = bank.patches[(size_t) bank.editingIndex].units;
            // Every unit covers at least one slot, so no unit past the slot's own number can cover it.
            uint32_t position = 0;
            // Position is the first slot of unit i, and span counts the slots it covers beyond
            // that one. With spans 0, 1, 0 and slot 2, unit 0 moves position to 1, then unit 1
            // matches because 1 + 1 is 2, and the result is 1.
            for (size_t i = 0; i < units.size() && i < slot; ++i)
            {
                if (position == slot || position + units[i].span == slot)
                    return (uint8_t) i;
                position += units[i].span + 1u;
            }
            // Reached, for example, when all earlier units have span 0: slot 2 is then unit 2.
            return slot;
        });
}

bool TW::isEnglish() const
{
    return server.isEnglishCached();
}

bool TW::isVersionCompatible (const CompatRecord& required, const CompatRecord& available)
{
    // One shared generation bit is enough, for example required 2 against available 3. A zero mask
    // on either side is never compatible.
    if ((required.generationMask & available.generationMask) == 0)
        return false;

    const auto commonModels = required.modelMask & available.modelMask;
    if (commonModels == 0 || available.version < required.version)
        return false;

    // A single common model with a sufficient level decides. If models 0 and 2 are common, with
    // required levels 3 and 2 against available 1 and 2, model 0 fails but model 2 passes, so the
    // result is true.
    for (size_t i = 0; i < 64; ++i)
        if ((commonModels >> i) & 1u)
            if (available.modelLevels[i] >= required.modelLevels[i])
                return true;
    return false;
}

const SysExMessage* TW::lastReply (const Command& command)
{
    // The index is one past the newest reply: 0 means none has come, and 1 means responses[0]. The
    // returned pointer refers into the command's own list, so it is valid only while that list is
    // unchanged.
    if (command.nextResponseIndex == 0 || command.nextResponseIndex > command.responses.size())
        return nullptr;
    return &command.responses[command.nextResponseIndex - 1];
}

void TW::runBranch (const BranchTable& table, Command& command)
{
    // An id without a branch is left alone: the command is neither failed nor changed.
    const auto branch = table.find (command.id);
    if (branch == table.end())
        return;

    try
    {
        (this->*branch->second) (command);
    }
    catch (const std::exception&)
    {
        // Marks the command failed before the same exception goes on to the caller, so its state
        // is already set when the caller handles the error.
        command.fail();
        throw;
    }
}
