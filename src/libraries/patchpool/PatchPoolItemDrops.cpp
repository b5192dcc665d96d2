/*
 * Handles what is dragged out of and dropped onto the rows of the pool's tree. Patch files and
 * rows of the device's list are first turned into DevicePatch values and then handed to the pool's
 * addPatchGroup, which stores them. Pool rows are not stored again: moveItems rearranges their
 * nodes in the shared tree, inside one undo transaction, and the index is written afterwards. Both
 * drop methods repeat the matching interest check before they change anything.
 */
#include "libraries/patchpool/PatchPoolItem.h"

#include "catalogue/formats/PatchData.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/undo/SerializeAction.h"

namespace
{
const juce::Identifier groupType ("PatchGroup");
const juce::Identifier patchType ("Patch");
const char* const patchExtension = ".vpch";

/** Where a drop on a group lands: at that group's place among the root's children. */
int rootIndexFor (const juce::ValueTree& node, int insertIndex)
{
    // With a patch and two groups under the root, a drop on the second group gives 2, whatever
    // position inside that group was pointed at. Other nodes keep the given index.
    if (!node.hasType (groupType))
        return insertIndex;
    const auto parent = node.getParent();
    return parent.isValid() ? parent.indexOf (node) : insertIndex;
}
} // namespace

juce::var PatchPoolItem::getDragSourceDescription()
{
    if (tree.hasType (patchType))
        return compatible ? patchDescription : incompatibleDescription;
    return groupDescription;
}

bool PatchPoolItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One file with another extension refuses the whole drag. An empty list passes, and
    // filesDropped then stops because it has no patches.
    for (const auto& path : files)
        if (!juce::File (path).hasFileExtension (patchExtension))
            return false;
    return true;
}

void PatchPoolItem::filesDropped (const juce::StringArray& files, int insertIndex)
{
    if (owner == nullptr || !isInterestedInFileDrag (files))
        return;

    auto paths = files;
    // Natural order puts "2.vpch" before "10.vpch", whatever order the files were dropped in.
    paths.sortNatural();

    std::vector<DevicePatch> patches;
    for (const auto& path : paths)
    {
        const juce::File file (path);
        DevicePatch patch;
        // A file that is gone or does not load is passed over, and the rest are still added.
        if (file.existsAsFile() && loadPatchFile (file, patch))
            patches.push_back (std::move (patch));
    }

    if (patches.empty())
        return;

    juce::String groupName;
    owner->addPatchGroup (patches, rootIndexFor (tree, insertIndex), false, groupName);
}

bool PatchPoolItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (tree.hasType (patchType))
        return false;

    const auto description = details.description.toString();
    // Tested before the sub-item count, so device rows can be dropped on an empty root or a closed
    // group. Pool rows need a row with sub-items, which a closed group lacks because closing
    // deletes them.
    if (description == patchListRowsDescription)
        return true;
    if (getNumSubItems() == 0)
        return false;
    // A group is refused by other groups, which keeps drops from nesting them.
    if (description == groupDescription)
        return !tree.hasType (groupType);
    return description == patchDescription || description == incompatibleDescription;
}

void PatchPoolItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    if (owner == nullptr || !isInterestedInDragSource (details))
        return;

    const auto description = details.description.toString();

    if (description == patchDescription || description == groupDescription ||
        description == incompatibleDescription)
    {
        // Moving nodes makes parent rows rebuild their sub-items, which can delete this very item.
        // The pool is therefore kept in a local, and no member may be used once moveItems has run.
        auto* pool = owner;
        // The whole selection moves, not just the row named by the drag.
        const auto nodes = pool->getSelectedTrees();
        undoManager->beginNewTransaction();
        // Undone last, so that an undo from anywhere rewrites the index from the restored tree.
        undoManager->perform (new SerializeAction (*pool));
        moveItems (pool->getTreeView(), nodes, tree, insertIndex, undoManager);
        pool->removeEmptyGroups (pool->getRootItem());
        // Written once the nodes have moved and the emptied groups are gone, so the index matches
        // the final tree.
        pool->serialize();
        return;
    }

    if (description == patchListRowsDescription)
    {
        // Only the device list's rows: it is the table that gives this description.
        auto* list = dynamic_cast<juce::ListBox*> (details.sourceComponent.get());
        if (list == nullptr)
            return;

        // The controller's copies, taken once: its own records may change under its lock meanwhile.
        const auto devicePatches = owner->getPatchStorage().getDevicePatches();
        const auto rows = list->getSelectedRows();
        std::vector<DevicePatch> patches;
        for (int i = 0; i < rows.size(); ++i)
        {
            const int row = rows[i];
            // The list may have shrunk since its rows were drawn, so a row past the end of the
            // copy is skipped.
            if (row >= 0 && row < (int) devicePatches.size())
                patches.push_back (devicePatches[(size_t) row]);
        }

        if (patches.empty())
            return;

        juce::String groupName;
        owner->addPatchGroup (patches, rootIndexFor (tree, insertIndex), false, groupName);
    }
}

void PatchPoolItem::moveItems (juce::TreeView& treeView, const std::vector<juce::ValueTree>& nodes,
                               juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager)
{
    if (nodes.empty())
        return;

    // Rebuilt rows lose their open state, so it is saved before the first change and put back
    // after the last.
    const auto openness = treeView.getOpennessState (false);

    // Going backwards keeps the order: A and B moved to index 0 go in as B, then A before it,
    // giving A, B.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto node = *it;
        auto parent = node.getParent();
        // Skips the root, which has no parent, and moves that would put a node inside its own
        // branch.
        if (!parent.isValid() || newParent == node || newParent.isAChildOf (node))
            continue;

        // Taking out an earlier sibling shifts the target down by one. In A B C D, moving A and B
        // to index 3 lowers it to 2 for B and 1 for A, giving C A B D.
        if (parent == newParent && insertIndex >= 0 && parent.indexOf (node) < insertIndex)
            --insertIndex;

        parent.removeChild (node, undoManager);
        newParent.addChild (node, insertIndex, undoManager);
    }

    if (openness != nullptr)
        treeView.restoreOpennessState (*openness, false);
}
