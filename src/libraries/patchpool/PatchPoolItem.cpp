#include "libraries/patchpool/PatchPoolItem.h"

#include "libraries/patchpool/PatchPoolComponent.h"

PatchPoolItem::PatchPoolItem (juce::ValueTree node, PatchPoolComponent* poolOwner, juce::UndoManager* manager)
    : tree (std::move (node))
    , owner (poolOwner)
    , undoManager (manager)
{
    tree.addListener (this);
}

PatchPoolItem::~PatchPoolItem()
{
    tree.removeListener (this);
}

bool PatchPoolItem::isBackupGroup() const
{
    return tree.hasProperty ("isBackup") && static_cast<int> (tree.getProperty ("isBackup")) == 1;
}

bool PatchPoolItem::mightContainSubItems()
{
    return tree.getNumChildren() > 0;
}

juce::String PatchPoolItem::getUniqueName() const
{
    return tree.getProperty ("name").toString();
}

int PatchPoolItem::getItemHeight() const
{
    return 26;
}

void PatchPoolItem::itemOpennessChanged (bool isNowOpen)
{
    // Rows are built from the nodes as they are when the group opens: rows made while it was closed
    // (a change below it rebuilds them) would otherwise be dropped and the group shown empty.
    if (isNowOpen)
        refreshSubItems();
    else
        clearSubItems();
}

void PatchPoolItem::refreshSubItems()
{
    clearSubItems();

    for (auto child : tree)
        addSubItem (new PatchPoolItem (child, owner, undoManager));

    updateCompatibility();
}

void PatchPoolItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Every item listens to the whole branch below it; only the root rewrites the index.
    if (property == juce::Identifier ("name") && tree.getProperty ("name").toString() == "root" &&
        owner != nullptr)
        owner->serialize();

    repaintItem();
}

void PatchPoolItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void PatchPoolItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void PatchPoolItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}

void PatchPoolItem::childrenChanged (const juce::ValueTree& parent)
{
    if (parent != tree)
        return;

    const auto wasOpen = isOpen();
    refreshSubItems();
    treeHasChanged();
    setOpen (wasOpen);
}
