#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    A pool file just made (a patch added, an IR imported): perform does nothing, undo deletes the
    file, after its node has been taken out of the tree again. The undo is false when the file is
    still there afterwards.

    Message thread.
*/
class DummyFileCreateUndoAction : public juce::UndoableAction
{
public:
    explicit DummyFileCreateUndoAction (juce::File createdFile)
        : createdFile (std::move (createdFile))
    {
    }

    bool perform() override { return true; }
    bool undo() override { return !createdFile.existsAsFile() || createdFile.deleteFile(); }

private:
    juce::File createdFile;
};
