#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "controller/DeviceStatus.h"
#include "controller/EffectLibrary.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "libraries/effectpool/EffectPoolInfoComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class EffectPoolItem;
class VfxEffect;

/**
    The Effect Pool: every effect the server offers for the connected model, grouped by category,
    with an information panel below, from which modules are loaded to the device. Its tree items are
    dragged with the description "EffectPoolItem"; the effect list loads the pool's selection when
    such a drag is dropped on it.

    The tree is built in memory from a copy of the model's catalogue at every Connected state and
    emptied at Disconnected: groups by category name in category order, effects by display name
    byte for byte. Each effect is marked "incompatible", "new" (not on the device) or "deleted"; the
    marks follow the records at every effectListChanged, the grouping only at the next rebuild. The
    forward-delete key removes the selected rows from this tree only; the device and the catalogue
    are not touched and the next rebuild shows them again.

    Message thread, except the delegate callbacks, which hand their work over and read the
    controller afresh there.
*/
class EffectPoolComponent : public juce::Component,
                            public juce::DragAndDropContainer,
                            public TonewrightDeviceDelegate
{
public:
    /** The drag description of the pool's items. */
    static constexpr const char* dragDescription = "EffectPoolItem";

    EffectPoolComponent (DeviceStatus& status, EffectLibrary& library);
    ~EffectPoolComponent() override;

    /** The effects of the selected items, from the last selected row to the first (a group alone
        selects none); ids the catalogue no longer has are left out. */
    std::vector<VfxEffect*> getSelectedEffects() const;

    /** Loads the selected effects that are not on the device to it; waits for the device. Nothing is
        asked of the controller when no effect is selected. */
    void loadSelectedToDevice();

    /** Whether a selected row's node has this "id" (a group's is its category number). */
    bool isEffectSelected (int effectId) const;

    /** The selected rows' nodes, groups included, in tree order. */
    std::vector<juce::ValueTree> getSelectedTrees() const;

    /** Builds the tree anew from the connected model's catalogue; empty without a model. */
    void rebuildTree();

    /** Sets the marks of the node's effects from their records again. */
    void updateEffectStates (juce::ValueTree node);

    /** Removes the selected rows' nodes from the tree shown (undoably, though nothing undoes it). */
    void deleteSelectedItems();

    /** The root node shown; invalid while the tree is empty. */
    juce::ValueTree getRootNode() const;

    juce::TreeView& getTreeView() { return treeView; }
    EffectPoolInfoComponent& getInfoPanel() { return infoPanel; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void stateChanged() override;
    void effectListChanged() override;

private:
    /** The marks of an effect node from its record; an incompatible record keeps its other marks. */
    void setMarks (juce::ValueTree& node, const VfxEffect& effect) const;

    DeviceStatus& status;
    EffectLibrary& library;
    juce::TreeView treeView;
    std::unique_ptr<EffectPoolItem> rootItem;
    EffectPoolInfoComponent infoPanel;
    juce::UndoManager undoManager{ 30000, 30 };
    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPoolComponent)
};
