#pragma once

#include "catalogue/formats/DevicePatch.h"
#include "controller/PatchStorage.h"
#include "libraries/undo/ConnectionStamp.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/**
    The device's patch list reordered (the patch list's own rows dropped at a new place). The new
    list is a reordered copy of the device list, its patches still carrying their old slot indexes.
    perform keeps the device list, gives each kept patch the index the new list carries at its
    position, installs the new list and has the controller write every patch whose index moved (on
    the controller's threads; it returns at once). undo installs the kept list and writes again: the
    renumbering then marks and rewrites exactly the slots that perform rewrote.

    perform fails, with nothing changed, while the device is not Connected or when the new list does
    not hold as many patches as the device list; undo, in addition, only on the connection the
    perform wrote to. A false undo clears the history.

    Message thread.
*/
class ReplaceAllDevicePatchesUndoAction : public juce::UndoableAction
{
public:
    /** The list is copied with data blocks of its own. */
    ReplaceAllDevicePatchesUndoAction (PatchStorage& storage, const std::vector<DevicePatch>& newPatches);

    bool perform() override;
    bool undo() override;

private:
    /** Installs the list and starts the write of every patch whose index moved. */
    bool install (const std::vector<DevicePatch>& patches);

    PatchStorage& storage;
    std::vector<DevicePatch> newPatches;
    std::vector<DevicePatch> oldPatches;
    ConnectionStamp connection;
};
