#pragma once

#include "catalogue/formats/DevicePatch.h"
#include "controller/PatchStorage.h"
#include "libraries/undo/ConnectionStamp.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

/**
    ".vpch" files written into consecutive device slots from startSlot (files dropped on the patch
    list, pool patches read into the device, a backup restored), with the patches they replace kept
    for the undo, or each file into a slot of its own. perform fails, writing nothing, while the device
    is not Connected or when a file's slot lies past the device list (or two files share one); an empty list
   still starts the controller's pass, which ends with patchListChanged. The writes run on the controller's
   thread: perform and undo return at once. undo writes the kept patches back to their own slots, only on the
   connection the perform wrote to; otherwise it returns false and the history is cleared.

    Message thread.
*/
class WritePatchesToDeviceUndoAction : public juce::UndoableAction
{
public:
    WritePatchesToDeviceUndoAction (PatchStorage& storage, std::vector<juce::File> patchFiles,
                                    uint32_t startSlot);

    /** File i into slots[i] (a backup restored to the slots it was read from); the completion is
        handed on to the controller's pass and told, on the controller's thread, how it ended. */
    WritePatchesToDeviceUndoAction (PatchStorage& storage, std::vector<juce::File> patchFiles,
                                    std::vector<uint32_t> slots,
                                    PatchStorage::PatchWriteCompletion completion = nullptr);

    bool perform() override;
    bool undo() override;

private:
    PatchStorage& storage;
    std::vector<juce::File> patchFiles;
    std::vector<DevicePatch> replacedPatches;
    uint32_t startSlot;
    std::vector<uint32_t> slots;
    PatchStorage::PatchWriteCompletion completion;
    ConnectionStamp connection;
};
