#pragma once

#include "catalogue/formats/DevicePatch.h"

#include <cstdint>
#include <string>
#include <vector>

/**
    What the save dialog asks of the controller: the device's patches as they are now, the label the
    device shows for a slot, and the save itself. TW implements it.

    Threads: copyDevicePatches and getPatchNumberString may be asked on any thread; the copy is taken
    under the controller's model lock, and the list may be shorter at the next call (a disconnect
    empties it), so a caller checks every slot against the copy it reads. Save waits for the device
    on the caller's thread and reports nothing: its failures are logged and swallowed.
*/
class PatchSaving
{
public:
    /** What Save does: store the device's edit buffer in a slot, or read the edit buffer again. */
    enum class SaveCommand
    {
        saveToSlot = 1,
        reloadEditBuffer = 2
    };

    virtual ~PatchSaving() = default;

    /** saveToSlot: "Patch Save" of the slot (-1 and -2: the editing index), waited for.
        reloadEditBuffer with a slot of 0 or more: the editing patch is read again and the views are
        told. Anything else does nothing. */
    virtual void Save (SaveCommand command, int slot) = 0;

    /** The slot's label as the device numbers its patches. */
    virtual std::string getPatchNumberString (uint32_t index) const = 0;

    /** A copy of the device's patch list, in slot order; empty while no device is connected. The
        copies share their packed data with the controller's records: read it, never change it. */
    virtual std::vector<DevicePatch> copyDevicePatches() const = 0;
};
