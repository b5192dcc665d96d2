/*
 * Starts a controller pass that writes several files into device slots, and can start another that
 * writes the displaced patches back. Both constructors reduce to one slot per file, which perform
 * checks in full before it starts the pass. A true result means that the pass was started, not
 * that its writes succeeded.
 */
#include "libraries/undo/WritePatchesToDeviceUndoAction.h"

#include <exception>

WritePatchesToDeviceUndoAction::WritePatchesToDeviceUndoAction (PatchStorage& s,
                                                                std::vector<juce::File> files, uint32_t first)
    : storage (s)
    , patchFiles (std::move (files))
    , startSlot (first)
{
    // Three files from slot 10 on get slots 10, 11 and 12.
    for (size_t i = 0; i < patchFiles.size(); ++i)
        slots.push_back (startSlot + (uint32_t) i);
}

WritePatchesToDeviceUndoAction::WritePatchesToDeviceUndoAction (PatchStorage& s,
                                                                std::vector<juce::File> files,
                                                                std::vector<uint32_t> targetSlots,
                                                                PatchStorage::PatchWriteCompletion done)
    : storage (s)
    , patchFiles (std::move (files))
    , startSlot (targetSlots.empty() ? 0 : targetSlots.front())
    , slots (std::move (targetSlots))
    , completion (std::move (done))
{
}

bool WritePatchesToDeviceUndoAction::perform()
{
    connection = ConnectionStamp::take (storage);
    if (!storage.isConnected())
        return false;
    auto patches = storage.getDevicePatches();
    if (slots.size() != patchFiles.size())
        return false;
    std::vector<bool> taken (patches.size(), false);
    for (const auto slot : slots)
    {
        // The range test comes first because it guards the index into taken. A repeated slot is
        // refused since the later file would overwrite the earlier one.
        if (slot >= patches.size() || taken[slot])
            return false;
        taken[slot] = true;
    }

    std::vector<DevicePatch> replaced;
    std::vector<unsigned int> targets;
    for (const auto slot : slots)
    {
        replaced.push_back (patches[slot]);
        targets.push_back (slot);
    }

    // The pass gets its own list, so patchFiles stays whole for a redo.
    auto files = patchFiles;
    try
    {
        storage.WritePatch (files, std::move (targets), completion);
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
