/*
 * Exchanges the contents of a patch file with the patch held in memory, so that running the same
 * step twice restores both.
 */
#include "libraries/undo/WritePatchToFileUndoAction.h"

#include "catalogue/formats/PatchData.h"
#include "controller/PatchStorage.h"
#include "platform/StagedFile.h"

namespace
{
// An empty block counts as no data, just like a null one.
bool hasData (const DevicePatch& patch)
{
    return patch.rawData != nullptr && patch.rawData->getSize() > 0;
}
} // namespace

WritePatchToFileUndoAction::WritePatchToFileUndoAction (juce::File file, const DevicePatch& newPatch)
    : patchFile (std::move (file))
    , patch (PatchStorage::deepCopy (newPatch))
{
}

bool WritePatchToFileUndoAction::swap()
{
    DevicePatch previous;
    if (!hasData (patch) || !loadPatchFile (patchFile, previous) || !hasData (previous))
        return false;

    StagedFile staged (patchFile);
    auto* out = staged.open();
    if (out == nullptr)
        return false;
    const auto& data = *patch.rawData;
    if (!out->write (data.getData(), data.getSize()) || !staged.finish ((juce::int64) data.getSize()) ||
        !staged.commit())
        return false;

    // Reached only after the commit, so a failed swap still holds the patch it started with.
    patch = std::move (previous);
    return true;
}
