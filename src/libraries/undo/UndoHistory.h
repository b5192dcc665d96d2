#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The application's one undo history. Every user operation that changes device patches, pool trees
    or pool files begins a new transaction on it and performs its actions there, so that one "Undo"
    takes back exactly that operation. It keeps at most 10 units and at least one transaction, so
    only the latest operation can be undone, once. Message thread only.
*/
juce::UndoManager* getUndoManager();
