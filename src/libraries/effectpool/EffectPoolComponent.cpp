/*
 * Groups the connected model's effects into a ValueTree of root, category groups and effects, and
 * shows it through EffectPoolItem rows with the info panel below. Device callbacks only post work
 * through handOver; once it runs, a connection rebuilds the tree and a changed effect list just
 * renews the marks. Selected rows lead to nodes, nodes to ids, and ids to records looked up in a
 * new snapshot of the catalogue, so no record pointer is kept between calls. The view only borrows
 * rootItem, which is why it must be detached before that item is replaced or destroyed.
 */
#include "libraries/effectpool/EffectPoolComponent.h"

#include "app/widgets/AppFont.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/server/ServerModelInfo.h"
#include "libraries/effectpool/EffectPoolItem.h"

#include <algorithm>

namespace
{
const juce::Colour paneColour (41, 47, 57);
const juce::Colour headerColour (54, 66, 79);

juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// The presence of the property is the mark; its value 1 is not read. A cleared mark must therefore
// be removed, not set to 0, because the rows test with hasProperty. The null undo manager keeps
// marks out of the undo history.
void setMark (juce::ValueTree& node, const char* mark, bool present)
{
    if (present)
        node.setProperty (mark, 1, nullptr);
    else
        node.removeProperty (mark, nullptr);
}
} // namespace

EffectPoolComponent::EffectPoolComponent (DeviceStatus& status, EffectLibrary& library)
    : status (status)
    , library (library)
    , infoPanel (status, this)
{
    treeView.setDefaultOpenness (false);
    treeView.setMultiSelectEnabled (true);
    treeView.setRootItemVisible (false);
    treeView.setColour (juce::TreeView::backgroundColourId, paneColour);
    treeView.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (54, 66, 80));
    treeView.setColour (juce::TreeView::dragAndDropIndicatorColourId, juce::Colour (246, 171, 109));
    addAndMakeVisible (treeView);
    addAndMakeVisible (infoPanel);

    // Registered last, when the tree view and panel that the posted work touches are set up.
    status.addDelegate (this);
}

EffectPoolComponent::~EffectPoolComponent()
{
    status.removeDelegate (this);
    // The TreeView does not own its root, so it lets go before the items are deleted. They are
    // deleted here by hand because infoPanel, to which they hold plain pointers, is declared after
    // rootItem and would be destroyed first.
    treeView.setRootItem (nullptr);
    rootItem.reset();
}

std::vector<juce::ValueTree> EffectPoolComponent::getSelectedTrees() const
{
    std::vector<juce::ValueTree> nodes;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<EffectPoolItem*> (treeView.getSelectedItem (i)))
            nodes.push_back (item->getNode());
    return nodes;
}

std::vector<VfxEffect*> EffectPoolComponent::getSelectedEffects() const
{
    std::vector<VfxEffect*> effects;
    const auto nodes = getSelectedTrees();

    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        if (!EffectPoolItem::isEffectNode (*it))
            continue;
        auto* model = status.getCurrentModel();
        if (model == nullptr)
            continue;
        // The tree stores ids as int, and casting back restores the unsigned value: 0x81000001 is
        // held as -2130706431 and becomes 0x81000001 again.
        if (auto* effect = findEffectById (model->effects.snapshot(), (uint32_t) (int) (*it)["id"]))
            effects.push_back (effect);
    }
    return effects;
}

void EffectPoolComponent::loadSelectedToDevice()
{
    const auto effects = getSelectedEffects();
    if (!effects.empty())
        library.addEffectsToDevice (effects);
}

bool EffectPoolComponent::isEffectSelected (int effectId) const
{
    const auto nodes = getSelectedTrees();
    return std::any_of (nodes.rbegin(), nodes.rend(),
                        [effectId] (const juce::ValueTree& node) { return (int) node["id"] == effectId; });
}

juce::ValueTree EffectPoolComponent::getRootNode() const
{
    // After Disconnected, rootItem still holds the last tree while the view has no root, so a
    // non-null rootItem alone does not mean that a tree is shown.
    if (rootItem == nullptr || treeView.getRootItem() != rootItem.get())
        return {};
    return rootItem->getNode();
}

void EffectPoolComponent::setMarks (juce::ValueTree& node, const VfxEffect& effect) const
{
    // This check outranks the install state. Returning early leaves "new" and "deleted" untouched,
    // and nameColour tests "incompatible" first. Once the check passes, the last setMark below
    // clears the mark again unless the state itself says incompatible.
    if (!library.isEffectCompatible (effect.compatibility))
    {
        setMark (node, "incompatible", true);
        return;
    }

    const auto state = effect.installState;
    setMark (node, "deleted", state == VfxEffect::deleted);
    setMark (node, "new", state == VfxEffect::notOnDevice);
    setMark (node, "incompatible", state == VfxEffect::incompatible);
}

void EffectPoolComponent::rebuildTree()
{
    // Must precede the replacement of rootItem below, which deletes the old rows. It also leaves
    // the view empty when there is no model.
    treeView.setRootItem (nullptr);

    auto* model = status.getCurrentModel();
    if (model == nullptr)
        return;

    // A copy: the controller's threads add to the model's list while they resolve ids.
    auto effects = model->effects.snapshot();
    // Comparing std::string goes by bytes, so "Wah" comes before "chorus". Effects with equal
    // names keep their catalogue order.
    std::stable_sort (effects.begin(), effects.end(),
                      [] (const VfxEffect* a, const VfxEffect* b) { return a->name < b->name; });

    juce::ValueTree root ("root");
    root.setProperty ("name", juce::String ((juce::uint64) status.getDeviceId()), nullptr);

    std::vector<juce::ValueTree> groups;
    for (auto* effect : effects)
    {
        const auto category = utf8 (effect->secondName);
        // The name also becomes the node's type below, and a juce::Identifier must not be empty.
        const auto groupName = category.isEmpty() ? juce::String ("<unknown>") : category;

        auto group = std::find_if (groups.begin(), groups.end(),
                                   [&groupName] (const juce::ValueTree& g)
                                   { return g["name"].toString() == groupName; });
        if (group == groups.end())
        {
            juce::ValueTree node{ juce::Identifier (groupName) };
            node.setProperty ("name", groupName, nullptr);
            // The group number is the top byte of the first effect met in name order: 0x03000012
            // gives 3. Later effects of the same category name join the group without changing it.
            node.setProperty ("id", (int) (effect->effectId >> 24), nullptr);
            groups.push_back (node);
            // push_back may move the vector's storage, so the iterator is taken anew.
            group = groups.end() - 1;
        }

        juce::ValueTree node ("effect");
        node.setProperty ("name", utf8 (effect->getName (true)), nullptr);
        node.setProperty ("id", (int) effect->effectId, nullptr);
        setMarks (node, *effect);
        group->appendChild (node, nullptr);
    }

    // Groups with the same number stay in the order in which their first effects appeared.
    std::stable_sort (groups.begin(), groups.end(),
                      [] (const juce::ValueTree& a, const juce::ValueTree& b)
                      { return (int) a["id"] < (int) b["id"]; });
    for (auto& group : groups)
        root.appendChild (group, nullptr);

    auto item = std::make_unique<EffectPoolItem> (root, &undoManager, &infoPanel);
    rootItem = std::move (item);
    // As the root row is hidden, the TreeView opens the root itself, and itemOpennessChanged then
    // makes the group rows.
    treeView.setRootItem (rootItem.get());

    // The new rows start unselected: the panel must not keep offering the old selection.
    infoPanel.refresh();
}

void EffectPoolComponent::updateEffectStates (juce::ValueTree node)
{
    // Root and groups only pass the call down to their children. The node is a shared handle, so
    // marks set on it reach the rows listening to the tree. An effect without a record keeps its
    // marks.
    if (!EffectPoolItem::isEffectNode (node))
    {
        for (auto child : node)
            updateEffectStates (child);
        return;
    }

    auto* model = status.getCurrentModel();
    if (model == nullptr)
        return;
    if (auto* effect = findEffectById (model->effects.snapshot(), (uint32_t) (int) node["id"]))
        setMarks (node, *effect);
}

void EffectPoolComponent::deleteSelectedItems()
{
    auto nodes = getSelectedTrees();
    // The nodes were collected beforehand because each removal rebuilds rows and loses their
    // selection. Going backwards removes a selected effect before its selected group.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto parent = it->getParent();
        if (parent.isValid())
            parent.removeChild (*it, &undoManager);
    }

    // The rows removed may have held the effect the panel shows.
    infoPanel.refresh();
}

void EffectPoolComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour (paneColour);
    g.fillRect (0, 30, w, h - 222);
    g.setColour (headerColour);
    g.fillRect (0, 0, w, 30);

    // An empty header, made only because drawTableHeaderColumn needs one to draw the caption in
    // the table style.
    juce::TableHeaderComponent header;
    getLookAndFeel().drawTableHeaderColumn (g, header, juce::translate ("Effect Pool"), 1, w, 35, false,
                                            false, 0);
}

bool EffectPoolComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::deleteKey && !key.getModifiers().isAnyModifierKeyDown())
    {
        deleteSelectedItems();
        return true;
    }
    return juce::Component::keyPressed (key);
}

void EffectPoolComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // With h = 600 the tree covers y 48 to 408 and the panel 412 to 600; the background painted
    // above also ends at 408.
    treeView.setBounds (8, 48, w - 8, h - 240);
    infoPanel.setBounds (0, h - 188, w, 188);
}

void EffectPoolComponent::stateChanged()
{
    handOver.post (
        [this]
        {
            // The state is read when the posted work runs, so it may be newer than the one that
            // caused the call.
            switch (status.getState())
            {
                case DeviceState::Connected:
                    rebuildTree();
                    break;
                case DeviceState::Disconnected:
                    treeView.setRootItem (nullptr);
                    infoPanel.showEffect (-1);
                    break;
                default:
                    break;
            }
        });
}

void EffectPoolComponent::effectListChanged()
{
    handOver.post (
        [this]
        {
            if (rootItem != nullptr)
            {
                // Only marks change here, so open groups and the selection survive. The panel is
                // refreshed because its button depends on the install state.
                updateEffectStates (rootItem->getNode());
                infoPanel.refresh();
            }
            repaint();
        });
}
