#pragma once

#include "catalogue/formats/DevicePatch.h"
#include "controller/PatchWriteOutcome.h"
#include "device/DeviceState.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/**
    What the undoable actions ask of the device's patches: copies of the device patch list, its
    replacement as a whole, the controller's patch writes, and who the device is and which connection
    it came on, so that an action never writes saved patches over another device or a device that
    was reloaded since. TW implements it; the tests hand the actions a small fake.

    The list copies are deep (each patch with a data block of its own), so a change made through a
    copy never reaches the controller's records. Any thread may ask for copies; the writes follow
    TW's rules (the single-patch write waits for the device unless enqueue is set; the list forms
    return at once and write on a tracked thread of the controller's).
*/
class PatchStorage
{
public:
    using PatchWriteCompletion = std::function<void (const PatchWriteOutcome&)>;

    virtual ~PatchStorage() = default;

    virtual DeviceState getState() const = 0;
    virtual bool isConnected() const = 0;

    /** The "Identity" reply's id; 0 while no device is connected. */
    virtual uint32_t getDeviceId() const = 0;

    /** Raised each time the controller becomes Connected: a reconnect, the end of All Initialize or
        of an emulation change each give a new value. */
    virtual uint64_t getConnectionSerial() const = 0;

    /** The device patch list, one patch per slot in slot order. */
    virtual std::vector<DevicePatch> getDevicePatches() const = 0;

    /** The patch of the slot; nothing for a slot past the list. */
    virtual std::optional<DevicePatch> getDevicePatch (uint32_t slot) const = 0;

    /** Replaces the device patch list whole (copied deeply); false, with nothing changed, when the
        new list holds another number of patches than the device list. Nothing is sent. */
    virtual bool replaceDevicePatches (const std::vector<DevicePatch>& patches) = 0;

    /** The controller's patch writes (see TW). */
    virtual bool WritePatch (DevicePatch* patch, bool nameOnly, bool throughPatchWrite, uint8_t disableUi,
                             bool enqueue) = 0;
    virtual void WritePatch (std::vector<DevicePatch>& patches,
                             PatchWriteCompletion completion = nullptr) = 0;
    virtual void WritePatch (std::vector<juce::File>& files, std::vector<unsigned int> slots,
                             PatchWriteCompletion completion = nullptr) = 0;
    virtual bool writePatchFileToSlot (const juce::File& file, uint32_t slot, bool throughPatchWrite,
                                       uint8_t disableUi) = 0;

    /** A copy of the patch that shares nothing with it: its data block is copied too. */
    static DevicePatch deepCopy (const DevicePatch& patch)
    {
        DevicePatch copy = patch;
        if (patch.rawData != nullptr)
            copy.rawData = std::make_shared<juce::MemoryBlock> (*patch.rawData);
        return copy;
    }

    static std::vector<DevicePatch> deepCopy (const std::vector<DevicePatch>& patches)
    {
        std::vector<DevicePatch> copies;
        copies.reserve (patches.size());
        for (const auto& patch : patches)
            copies.push_back (deepCopy (patch));
        return copies;
    }
};
