#pragma once

#include "catalogue/formats/DevicePatch.h"
#include "controller/PatchStorage.h"
#include "libraries/undo/ConnectionStamp.h"

#include <juce_data_structures/juce_data_structures.h>

/**
    One ".vpch" file written into one device slot ("Copy to Device" of a Patch Pool item), with the
    patch it replaced kept for the undo. perform fails, keeping nothing, while the device is not
    Connected, for a slot past the device list, or when the controller refuses or fails the write.
    undo writes the kept patch back to its slot, waiting for the device, only on the connection the
    perform wrote to; otherwise, or when that write fails, it returns false and the history is cleared.

    Message thread; perform and undo wait for the device.
*/
class WritePatchToDeviceUndoAction : public juce::UndoableAction
{
public:
    /** A negative slot is taken as slot 0. */
    WritePatchToDeviceUndoAction (PatchStorage& storage, juce::File patchFile, int slot);

    bool perform() override;
    bool undo() override;

private:
    PatchStorage& storage;
    juce::File patchFile;
    int slot;
    DevicePatch replacedPatch;
    ConnectionStamp connection;
};
