/*
 * Hands out one function-local UndoManager, constructed on the first call.
 */
#include "libraries/undo/UndoHistory.h"

juce::UndoManager* getUndoManager()
{
    static juce::UndoManager manager (10, 1);
    return &manager;
}
