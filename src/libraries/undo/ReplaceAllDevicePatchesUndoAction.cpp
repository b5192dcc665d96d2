/*
 * Swaps the whole device list for a reordered one and keeps the old list, renumbered so that undo
 * can run through the same install step.
 */
#include "libraries/undo/ReplaceAllDevicePatchesUndoAction.h"

#include <exception>

ReplaceAllDevicePatchesUndoAction::ReplaceAllDevicePatchesUndoAction (PatchStorage& s,
                                                                      const std::vector<DevicePatch>& patches)
    : storage (s)
    , newPatches (PatchStorage::deepCopy (patches))
{
}

bool ReplaceAllDevicePatchesUndoAction::perform()
{
    connection = ConnectionStamp::take (storage);
    if (!storage.isConnected())
        return false;
    const auto current = storage.getDevicePatches();
    if (current.size() != newPatches.size())
        return false;

    // Moved patches are found by index, so the old list needs the new list's numbers. With A B C D
    // reordered to B A C D, the new list carries 1 0 2 3; A B C D kept as 1 0 2 3 makes undo
    // rewrite slots 0 and 1 only.
    auto kept = current;
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].index = newPatches[i].index;
    if (!install (newPatches))
    {
        storage.replaceDevicePatches (current);
        return false;
    }
    oldPatches = std::move (kept);
    return true;
}

bool ReplaceAllDevicePatchesUndoAction::undo()
{
    return connection.matches (storage) && storage.getDevicePatches().size() == oldPatches.size() &&
           install (oldPatches);
}

bool ReplaceAllDevicePatchesUndoAction::install (const std::vector<DevicePatch>& patches)
{
    if (!storage.replaceDevicePatches (patches))
        return false;
    try
    {
        return storage.WritePatch (nullptr, false, true, 0, true);
    }
    catch (const std::exception&)
    {
        return false;
    }
}
