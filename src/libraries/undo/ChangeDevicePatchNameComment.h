#pragma once

#include "controller/PatchStorage.h"
#include "libraries/undo/ConnectionStamp.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <string>

/**
    A new name and comment for a device patch (a patch-list cell, "Properties...", the editor page's
    name). perform and undo are the same swap: the slot's current name and comment are kept, the
    held ones written with the controller's single-patch write (name only, or the whole patch with
    save), and the kept ones held for the next swap.

    perform fails, with nothing held changed, while the device is not Connected, for a slot past the
    device list, or when the write is refused or fails; undo, in addition, only on the connection the
    perform wrote to. A false undo clears the history.

    Message thread; the write waits for the device.
*/
class ChangeDevicePatchNameComment : public juce::UndoableAction
{
public:
    ChangeDevicePatchNameComment (PatchStorage& storage, uint32_t slot, juce::String name,
                                  juce::String comment, bool nameOnly);

    bool perform() override;
    bool undo() override;

private:
    bool swap();

    PatchStorage& storage;
    uint32_t slot;
    // The patch's own bytes: a name the device gave is swapped back exactly as it came.
    std::string name;
    std::string comment;
    bool nameOnly;
    ConnectionStamp connection;
};
