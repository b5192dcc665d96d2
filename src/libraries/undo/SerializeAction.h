#pragma once

#include "libraries/undo/Serializable.h"

#include <juce_data_structures/juce_data_structures.h>

/**
    The first action of a pool's delete transaction: perform does nothing, so its undo comes last
    and rewrites the pool's index file from the restored tree. The undo is false when the index
    file could not be written. The pool outlives the history (it clears it when it goes).

    Message thread.
*/
class SerializeAction : public juce::UndoableAction
{
public:
    explicit SerializeAction (Serializable& target)
        : target (target)
    {
    }

    bool perform() override { return true; }
    bool undo() override { return target.serialize(); }

private:
    Serializable& target;
};
