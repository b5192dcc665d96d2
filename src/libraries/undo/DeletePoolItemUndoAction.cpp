/*
 * Parks the files behind a removed pool node in the Temp sub-folder and records those that really
 * moved, so that undo touches no others.
 */
#include "libraries/undo/DeletePoolItemUndoAction.h"

namespace
{
const juce::Identifier fileNameProperty ("filename");
} // namespace

DeletePoolItemUndoAction::DeletePoolItemUndoAction (const juce::ValueTree& n, PoolTempFolder f)
    : node (n)
    , folders (std::move (f))
{
}

bool DeletePoolItemUndoAction::perform()
{
    std::vector<juce::String> names;
    if (node.getNumChildren() > 0)
    {
        for (const auto& child : node)
            names.push_back (child.getProperty (fileNameProperty).toString());
    }
    else
        names.push_back (node.getProperty (fileNameProperty).toString());

    movedFileNames.clear();
    for (const auto& name : names)
        if (folders.moveIntoTemp (name))
            movedFileNames.push_back (name);
    return true;
}

bool DeletePoolItemUndoAction::undo()
{
    bool allBack = true;
    // moveBack stands on the left of && so that it still runs for the remaining files after one
    // has failed.
    for (const auto& name : movedFileNames)
        allBack = folders.moveBack (name) && allBack;
    return allBack;
}
