#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class IRPoolComponent;

/**
    One row of the IR Pool's tree: the hidden root ("PoolRoot"), a group ("IRGroup") or an IR ("IR"),
    showing one node of the pool's index (a handle on the shared tree, not a copy) and following its
    changes. A group's rows are made when it opens and deleted when it closes, so a row never
    outlives its parent's openness; menus and dialogs hold the node, never the row.

    The root item hears every change below it and rewrites the index when a "name" changes anywhere.
    Rows drag as "IRPoolItem" (an IR) or "IRPoolGroup" (anything else); a group moves only into the
    root, IRs into the root or an open group; ".wav" files dropped on a row are imported.

    Message thread only.
*/
class IRPoolItem : public juce::TreeViewItem, private juce::ValueTree::Listener
{
public:
    /** The pool and the undo manager outlive the item. */
    IRPoolItem (juce::ValueTree node, IRPoolComponent* owner, juce::UndoManager* undoManager);
    ~IRPoolItem() override;

    const juce::ValueTree& getNode() const { return tree; }

    /** Replaces the sub-items with one new item per child node, in order. */
    void refreshSubItems();

    /** Moves the nodes (last to first) into the new parent at the index, through the undo manager,
        keeping the tree's openness. A node is never moved into itself or below itself, and a group
        only into the root (the index holds no group inside a group). */
    static void moveItems (juce::TreeView& treeView, const std::vector<juce::ValueTree>& nodes,
                           juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager);

    /** The row's menu: 1 "Rename", 2 "Delete", 3 "Undo" (enabled while the history can undo). */
    void showPopupMenu();

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemDoubleClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

private:
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void childrenChanged (const juce::ValueTree& parent);

    juce::ValueTree tree;
    IRPoolComponent* owner;
    juce::UndoManager* undoManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRPoolItem)
};
