#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EffectPoolInfoComponent;

/**
    One row of the Effect Pool's tree: the hidden root, a category group or an effect, showing one
    node of the pool's in-memory tree and following its changes. A group's rows are made when it
    opens and deleted when it closes; the nodes keep the effects and their marks meanwhile.

    An effect's name is drawn in the colour of its mark ("incompatible" (20,20,20), "new" white,
    "deleted" (244,215,90); grey (169,169,169) without one, and for every group); a group that holds a
    "new" effect shows "NEW" after its name, closed or open. Every row drags as "EffectPoolItem"; none
    accepts a drop. Message thread only.
*/
class EffectPoolItem : public juce::TreeViewItem, private juce::ValueTree::Listener
{
public:
    /** The pool's undo manager and panel, both outliving the item; the panel may be null. */
    EffectPoolItem (juce::ValueTree node, juce::UndoManager* undoManager, EffectPoolInfoComponent* infoPanel);
    ~EffectPoolItem() override;

    /** Replaces the sub-items with one new, closed item per child node. */
    void buildSubItems();

    const juce::ValueTree& getNode() const { return tree; }

    /** Whether the node is an effect (a child of a group), not the root or a group. */
    static bool isEffectNode (const juce::ValueTree& node);

    /** The colour an effect's or group's name is drawn in, by its marks. */
    static juce::Colour nameColour (const juce::ValueTree& node);

    /** Whether a group holds an effect marked "new". */
    static bool holdsNewEffect (const juce::ValueTree& node);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void childrenChanged (const juce::ValueTree& parent);

    juce::ValueTree tree;
    juce::UndoManager* undoManager;
    EffectPoolInfoComponent* infoPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPoolItem)
};
