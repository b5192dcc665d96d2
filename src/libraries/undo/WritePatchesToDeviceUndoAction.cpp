#include "libraries/undo/WritePatchesToDeviceUndoAction.h"

#include <exception>

WritePatchesToDeviceUndoAction::WritePatchesToDeviceUndoAction (PatchStorage& s,
                                                                std::vector<juce::File> files, uint32_t first)
    : storage (s)
    , patchFiles (std::move (files))
    , startSlot (first)
{
}

bool WritePatchesToDeviceUndoAction::perform()
{
    connection = ConnectionStamp::take (storage);
    if (!storage.isConnected())
        return false;
    auto patches = storage.getDevicePatches();
    if ((uint64_t) startSlot + patchFiles.size() > patches.size())
        return false;

    std::vector<DevicePatch> replaced;
    std::vector<unsigned int> slots;
    for (size_t i = 0; i < patchFiles.size(); ++i)
    {
        const auto slot = startSlot + (uint32_t) i;
        replaced.push_back (std::move (patches[slot]));
        slots.push_back (slot);
    }

    auto files = patchFiles;
    try
    {
        storage.WritePatch (files, std::move (slots));
    }
    catch (const std::exception&)
    {
        return false; // the pass never started
    }
    replacedPatches = std::move (replaced);
    return true;
}

bool WritePatchesToDeviceUndoAction::undo()
{
    if (!connection.matches (storage))
        return false;
    auto patches = PatchStorage::deepCopy (replacedPatches);
    try
    {
        storage.WritePatch (patches);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}
