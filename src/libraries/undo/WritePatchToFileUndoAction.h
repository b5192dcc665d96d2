#pragma once

#include "catalogue/formats/DevicePatch.h"

#include <juce_data_structures/juce_data_structures.h>

/**
    New contents for a pool's ".vpch" file ("Properties..." of a Patch Pool item). perform and undo
    are the same swap: the file is read, the held patch's data replace it through a staged copy, and
    the patch read is held for the next swap. Nothing is written, and the swap returns false (the
    history is then cleared), when the file does not read as a patch or either side has no data.

    Message thread.
*/
class WritePatchToFileUndoAction : public juce::UndoableAction
{
public:
    /** The patch is copied with a data block of its own. */
    WritePatchToFileUndoAction (juce::File patchFile, const DevicePatch& patch);

    bool perform() override { return swap(); }
    bool undo() override { return swap(); }

private:
    bool swap();

    juce::File patchFile;
    DevicePatch patch;
};
