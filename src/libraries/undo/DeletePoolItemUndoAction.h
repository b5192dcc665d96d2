#pragma once

#include "libraries/undo/PoolTempFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/**
    The files of a pool node removed from its tree (a group: each child's "filename"; an item: its
    own) moved into the pool's Temp sub-folder, and back by the undo. The node's removal itself is
    the tree change before it in the same transaction.

    Only a plain name of an existing file in the pool folder moves; any other value (absolute,
    "../", "~", empty) and a file already gone move nothing and are not recorded. undo moves every
    recorded file back and returns false when one of them cannot be (the history is then cleared and
    the file waits in Temp until the pool closes).

    Message thread.
*/
class DeletePoolItemUndoAction : public juce::UndoableAction
{
public:
    /** The node is read only by perform. */
    DeletePoolItemUndoAction (const juce::ValueTree& node, PoolTempFolder folders);

    bool perform() override;
    bool undo() override;

    /** The file names moved into Temp by the last perform. */
    const std::vector<juce::String>& getMovedFileNames() const { return movedFileNames; }

private:
    juce::ValueTree node;
    PoolTempFolder folders;
    std::vector<juce::String> movedFileNames;
};
