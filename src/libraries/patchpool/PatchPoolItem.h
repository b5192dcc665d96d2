#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PatchPoolComponent;

/**
    One row of the Patch Pool's tree: the hidden root ("PoolRoot"), a group ("PatchGroup") or a patch
    ("Patch"), showing one node of the pool's index (a handle on the shared tree, not a copy) and
    following its changes. A group's rows are made when it opens and deleted when it closes.

    Rows draw their name grey (169,169,169) when the connected device takes the patch and nearly
    black (20,20,20) when it does not; a patch whose effects are missing on the device shows the
    warning badge. The root item rewrites the index whenever a "name" changes anywhere below it.

    Message thread only.
*/
class PatchPoolItem : public juce::TreeViewItem, private juce::ValueTree::Listener
{
public:
    /** Drag descriptions given and taken by pool rows. */
    static constexpr const char* patchDescription = "PatchPoolItem";
    static constexpr const char* incompatibleDescription = "PatchPoolItemIncompatible";
    static constexpr const char* groupDescription = "PatchPoolGroup";
    static constexpr const char* patchListRowsDescription = "PatchListRows";

    /** The pool and the undo manager outlive the item. */
    PatchPoolItem (juce::ValueTree node, PatchPoolComponent* owner, juce::UndoManager* undoManager);
    ~PatchPoolItem() override;

    const juce::ValueTree& getNode() const { return tree; }
    bool isCompatible() const { return compatible; }
    bool hasMissingEffects() const { return missingEffects; }

    /** Whether the node has "isBackup" and it reads as the integer 1. */
    bool isBackupGroup() const;

    /** Replaces the sub-items with one new item per child node, then checks their compatibility. */
    void refreshSubItems();

    /** Checks this row (or, with sub-items, every sub-item) against the connected device; whether any
        flag changed. A file that does not read keeps its flags. */
    bool updateCompatibility();

    /** A row without child nodes: its file written into the slot through the undo history, when the
        device takes it. */
    void copyToDevice (int slot);

    /** Moves the nodes (last to first) into the new parent at the index, through the undo manager,
        keeping the tree's openness. A node is never moved into itself or below itself. */
    static void moveItems (juce::TreeView& treeView, const std::vector<juce::ValueTree>& nodes,
                           juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager);

    /** The row's context menu and its chosen item (ids 1 "Copy to Device", 2 "Delete", 3 "Undo",
        4 "Properties..."). */
    void showPopupMenu();
    void menuItemChosen (int result);
    static void menuCallback (int result, PatchPoolItem* item);
    /** The four menu items, enabled as the device, the pool's chosen slot and the history allow. */
    juce::PopupMenu makePopupMenu() const;
    /** The row of the view that shows the node, or null when none does (a closed group's child). */
    static PatchPoolItem* findItemFor (juce::TreeView& view, const juce::ValueTree& node);

    /** The properties dialog of the row: a group's name, or a patch's name and comment. Returns at
        once; a confirmed patch dialog rewrites the file and renames the node as one undo step. A
        patch whose file does not read opens nothing, so its file is never overwritten. */
    void showProperties();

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
    PatchPoolComponent* owner;
    juce::UndoManager* undoManager;
    bool compatible = true;
    bool missingEffects = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPoolItem)
};
