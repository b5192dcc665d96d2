// Placeholder bodies: the pool's drags and drops come with the patch page.
#include "libraries/patchpool/PatchPoolItem.h"

#include "libraries/patchpool/PatchPoolComponent.h"

juce::var PatchPoolItem::getDragSourceDescription()
{
    return {};
}

bool PatchPoolItem::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
}

void PatchPoolItem::filesDropped (const juce::StringArray&, int) {}

bool PatchPoolItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&)
{
    return false;
}

void PatchPoolItem::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int) {}

void PatchPoolItem::moveItems (juce::TreeView&, const std::vector<juce::ValueTree>&, juce::ValueTree, int,
                               juce::UndoManager*)
{
}
