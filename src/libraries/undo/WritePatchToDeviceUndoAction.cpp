/*
 * Writes a patch file into one slot and can put the displaced patch back. perform reads the slot
 * before writing, since the old contents are replaced afterwards, and holds that patch only once
 * the write has succeeded.
 */
#include "libraries/undo/WritePatchToDeviceUndoAction.h"

#include <exception>

WritePatchToDeviceUndoAction::WritePatchToDeviceUndoAction (PatchStorage& s, juce::File file, int slotIndex)
    : storage (s)
    , patchFile (std::move (file))
    , slot (slotIndex < 0 ? 0 : slotIndex)
{
}

bool WritePatchToDeviceUndoAction::perform()
{
    connection = ConnectionStamp::take (storage);
    if (!storage.isConnected())
        return false;
    auto replaced = storage.getDevicePatch ((uint32_t) slot);
    if (!replaced.has_value())
        return false;

    try
    {
        if (!storage.writePatchFileToSlot (patchFile, (uint32_t) slot, true, 0))
            return false;
    }
    catch (const std::exception&)
    {
        return false;
    }
    replacedPatch = std::move (*replaced);
    return true;
}

bool WritePatchToDeviceUndoAction::undo()
{
    if (!connection.matches (storage))
        return false;
    // The write gets a copy, so replacedPatch stays as it was kept whatever happens to the
    // argument.
    auto patch = PatchStorage::deepCopy (replacedPatch);
    try
    {
        return storage.WritePatch (&patch, false, true, 0, false);
    }
    catch (const std::exception&)
    {
        return false;
    }
}
