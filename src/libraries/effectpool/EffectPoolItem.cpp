/*
 * Connects one ValueTree node to one row of the tree view. Opening a row makes its sub-rows from
 * the child nodes and closing it deletes them, so rows come and go while the nodes remain.
 * Property changes repaint the row, and changes among its own children rebuild the sub-rows.
 * Selection changes are passed on to the info panel.
 */
#include "libraries/effectpool/EffectPoolItem.h"

#include "app/widgets/AppFont.h"
#include "libraries/effectpool/EffectPoolComponent.h"
#include "libraries/effectpool/EffectPoolInfoComponent.h"

namespace
{
const juce::Colour incompatibleColour (20, 20, 20);
const juce::Colour newColour (255, 255, 255);
const juce::Colour deletedColour (244, 215, 90);
const juce::Colour plainColour (169, 169, 169);
} // namespace

EffectPoolItem::EffectPoolItem (juce::ValueTree node, juce::UndoManager* undoManager,
                                EffectPoolInfoComponent* infoPanel)
    : tree (std::move (node))
    , undoManager (undoManager)
    , infoPanel (infoPanel)
{
    // A ValueTree listener hears changes in the whole subtree, not just in its own node. The
    // callbacks below rely on this or filter for it.
    tree.addListener (this);
}

EffectPoolItem::~EffectPoolItem()
{
    tree.removeListener (this);
}

bool EffectPoolItem::isEffectNode (const juce::ValueTree& node)
{
    // By depth, not by type: a group's type is its category name, which may be anything.
    const auto parent = node.getParent();
    // The root has no parent and a group has no grandparent. An effect node that has been removed
    // from its group no longer counts as an effect.
    return parent.isValid() && parent.getParent().isValid();
}

juce::Colour EffectPoolItem::nameColour (const juce::ValueTree& node)
{
    // The order of the tests is the precedence, since a node can carry more than one mark:
    // "incompatible" and "new" together give the incompatible colour.
    if (node.hasProperty ("incompatible"))
        return incompatibleColour;
    if (node.hasProperty ("new"))
        return newColour;
    if (node.hasProperty ("deleted"))
        return deletedColour;
    return plainColour;
}

bool EffectPoolItem::holdsNewEffect (const juce::ValueTree& node)
{
    for (const auto& child : node)
        if (child.hasProperty ("new"))
            return true;
    return false;
}

void EffectPoolItem::buildSubItems()
{
    // Deletes the old rows, and with them their selection and openness. The new ones are owned by
    // this item and make their own sub-rows when opened.
    clearSubItems();
    for (const auto& child : tree)
        addSubItem (new EffectPoolItem (child, undoManager, infoPanel));
}

bool EffectPoolItem::mightContainSubItems()
{
    // Asks the node, not the rows: a closed group has no sub-items but must still offer to open.
    return tree.getNumChildren() > 0;
}

juce::String EffectPoolItem::getUniqueName() const
{
    return tree["name"].toString();
}

void EffectPoolItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        // childrenChanged may already have made the rows while the group was closed.
        if (getNumSubItems() == 0)
            buildSubItems();
        return;
    }

    // A closed group forgets its rows; a selected effect among them is no longer shown.
    clearSubItems();
    if (infoPanel != nullptr)
        infoPanel->refresh();
}

int EffectPoolItem::getItemHeight() const
{
    return 26;
}

void EffectPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto font = getAppFont (18.0f, juce::Font::bold);
    const auto name = tree["name"].toString();

    g.setFont (font);
    g.setColour (nameColour (tree));
    g.drawText (name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);

    if (tree.getNumChildren() > 0 && holdsNewEffect (tree))
    {
        g.setColour (deletedColour);
        // Placed by the width of the name: a name 80 pixels wide puts the word at x 92.
        g.drawText ("NEW", (int) (font.getStringWidthFloat (name) + 12.0f), 0, 40, height,
                    juce::Justification::centredLeft, true);
    }
}

void EffectPoolItem::itemSelectionChanged (bool isNowSelected)
{
    if (infoPanel == nullptr)
        return;

    // A row deselected while others stay selected must not be shown as if it were chosen.
    if (isNowSelected)
        infoPanel->showEffect (isEffectNode (tree) ? (int) tree["id"] : -1);
    else
        infoPanel->refresh();
}

juce::var EffectPoolItem::getDragSourceDescription()
{
    return EffectPoolComponent::dragDescription;
}

bool EffectPoolItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&)
{
    return false;
}

void EffectPoolItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Not limited to this row's own node, because a group must repaint when "new" changes on one
    // of its effects.
    repaintItem();
}

void EffectPoolItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void EffectPoolItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void EffectPoolItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}

void EffectPoolItem::childrenChanged (const juce::ValueTree& parent)
{
    // Compares node identity, not contents. Without this the root, which also hears changes inside
    // groups, would rebuild every group when one effect is removed.
    if (parent != tree)
        return;

    const bool wasOpen = isOpen();
    buildSubItems();
    treeHasChanged();
    // Restores this row's openness only; the sub-rows are new and therefore closed and unselected.
    setOpen (wasOpen);
}
