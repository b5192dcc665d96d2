/*
 * Shows one node of the pool's value tree as a row and turns clicks, menus and drops into changes
 * of that tree. Child rows are derived from the node: they are built when the row opens, deleted
 * when it closes and rebuilt when the node's children change. Dialogs, imports and saving go
 * through the owning IRPoolComponent. An edit can delete the very row that started it, so handlers
 * copy what they still need into locals before changing the tree.
 */
#include "libraries/irpool/IRPoolItem.h"

#include "app/widgets/AppFont.h"
#include "libraries/irpool/IRPoolComponent.h"
#include "libraries/undo/UndoHistory.h"

namespace
{
const juce::Identifier nameProperty ("name");
const juce::Identifier irType ("IR");
const juce::Identifier groupType ("IRGroup");
const juce::Colour nameColour (169, 169, 169);

bool isWavFile (const juce::String& path)
{
    // Looks at the extension alone, ignoring case, so "Hall.WAV" passes; the content is not read.
    return juce::File::createFileWithoutCheckingPath (path).hasFileExtension ("wav");
}
} // namespace

IRPoolItem::IRPoolItem (juce::ValueTree node, IRPoolComponent* poolOwner, juce::UndoManager* manager)
    : tree (std::move (node))
    , owner (poolOwner)
    , undoManager (manager)
{
    // Changes in all nodes below are reported here too, which is why the callbacks check which
    // parent they concern. The destructor removes the listener through this same handle.
    tree.addListener (this);
}

IRPoolItem::~IRPoolItem()
{
    tree.removeListener (this);
}

bool IRPoolItem::mightContainSubItems()
{
    // Asks the node and not the rows, so a closed group, which has no rows, can still be opened.
    return tree.getNumChildren() > 0;
}

juce::String IRPoolItem::getUniqueName() const
{
    // The tree view stores openness under this string, so after a move a group is found again by
    // its name.
    return tree.getProperty (nameProperty).toString();
}

int IRPoolItem::getItemHeight() const
{
    return 26;
}

void IRPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (nameColour);
    g.setFont (getAppFont (18.0f, juce::Font::bold));
    g.drawText (tree.getProperty (nameProperty).toString(), 4, 0, width - 4, height,
                juce::Justification::centredLeft, true);
}

void IRPoolItem::itemOpennessChanged (bool isNowOpen)
{
    // The count test keeps rows that are already there from being built a second time.
    if (isNowOpen && getNumSubItems() == 0)
        refreshSubItems();
    else if (!isNowOpen)
        clearSubItems();
}

void IRPoolItem::refreshSubItems()
{
    // Clearing deletes the old rows, which this item owns, so the new ones follow the node's order
    // without duplicates.
    clearSubItems();
    for (auto child : tree)
        addSubItem (new IRPoolItem (child, owner, undoManager));
}

void IRPoolItem::itemClicked (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showPopupMenu();
}

void IRPoolItem::itemDoubleClicked (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu() && owner != nullptr)
        owner->showRenameDialog (tree);
}

void IRPoolItem::itemSelectionChanged (bool)
{
    // Change messages are delivered later and merged, so selecting many rows at once does not call
    // the listeners once per row.
    if (owner != nullptr)
        owner->sendChangeMessage();
}

juce::var IRPoolItem::getDragSourceDescription()
{
    return tree.hasType (irType) ? IRPoolComponent::irDescription : IRPoolComponent::groupDescription;
}

bool IRPoolItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;
    // One file of another type refuses the whole drag.
    for (const auto& path : files)
        if (!isWavFile (path))
            return false;
    return true;
}

void IRPoolItem::filesDropped (const juce::StringArray& files, int insertIndex)
{
    if (owner == nullptr)
        return;

    std::vector<juce::File> wavFiles;
    for (const auto& path : files)
        if (isWavFile (path))
            wavFiles.push_back (juce::File::createFileWithoutCheckingPath (path));
    if (wavFiles.empty())
        return;

    // For a group row the index passed on is the group's own position among its siblings, for
    // example 2 for the third, and not a place inside it.
    const int index = tree.hasType (groupType) ? tree.getParent().indexOf (tree) : insertIndex;
    juce::String groupName;
    // The import may rebuild this row: it is the last use of the item.
    owner->importIRFiles (wavFiles, index, groupName);
}

bool IRPoolItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    // A closed group has no rows and so refuses drops until it is opened. Of the rows that remain,
    // a group takes IRs only, while the root takes groups as well.
    if (tree.hasType (irType) || getNumSubItems() == 0)
        return false;

    const auto description = details.description.toString();
    if (description == IRPoolComponent::groupDescription)
        return !tree.hasType (groupType);
    return description == IRPoolComponent::irDescription;
}

void IRPoolItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    const auto description = details.description.toString();
    if (owner == nullptr ||
        (description != IRPoolComponent::irDescription && description != IRPoolComponent::groupDescription))
        return;

    // The move rebuilds the rows of the parents it changes, this one among them: nothing of the item
    // is used once it has begun.
    auto* pool = owner;
    auto* undo = undoManager;
    const auto target = tree;
    undo->beginNewTransaction();
    moveItems (pool->getTreeView(), pool->getSelectedTrees(), target, insertIndex, undo);
    // Runs before the save and in the same transaction, so a group emptied by the move is gone
    // from the index and one undo restores it.
    pool->removeEmptyGroups (pool->getRootItem());
    pool->serialize();
}

void IRPoolItem::moveItems (juce::TreeView& treeView, const std::vector<juce::ValueTree>& nodes,
                            juce::ValueTree newParent, int insertIndex, juce::UndoManager* undo)
{
    if (nodes.empty())
        return;

    // Changing the tree replaces rows, and new rows start closed; the state saved here reopens
    // them at the end.
    const auto openness = treeView.getOpennessState (false);
    // Only the root has no parent; groups live directly in it.
    const bool intoRoot = !newParent.getParent().isValid();

    // Inserting from last to first at one index keeps the order: moving A and B to 0 in X, A, B
    // gives B, X, A and then A, B, X.
    for (auto i = nodes.size(); i-- > 0;)
    {
        auto node = nodes[i];
        auto oldParent = node.getParent();
        // Skips nodes no longer in a tree and a move of a node into itself or its own descendant.
        if (!oldParent.isValid() || node == newParent || newParent.isAChildOf (node))
            continue;
        if (node.hasType (groupType) && !intoRoot)
            continue;

        // Taking out an earlier sibling shifts the target down by one. Dropping A at 2 in A, B, C
        // lowers the index to 1, and the result is B, A, C.
        if (oldParent == newParent && oldParent.indexOf (node) < insertIndex)
            --insertIndex;
        oldParent.removeChild (node, undo);
        newParent.addChild (node, insertIndex, undo);
    }

    if (openness != nullptr)
        treeView.restoreOpennessState (*openness, false);
}

void IRPoolItem::showPopupMenu()
{
    if (owner == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&owner->getTreeView().getLookAndFeel());
    // The ids are interpreted by IRPoolComponent::menuItemChosen and must match its cases.
    menu.addItem (1, juce::translate ("Rename"));
    menu.addItem (2, juce::translate ("Delete"));
    menu.addItem (3, juce::translate ("Undo"), getUndoManager()->canUndo());

    // The row may be gone when the menu ends (its group closed, the tree rebuilt): keep the node.
    juce::Component::SafePointer<IRPoolComponent> pool (owner);
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [pool, node = tree] (int result)
                        {
                            if (pool != nullptr)
                                pool->menuItemChosen (result, node);
                        });
}

// A name set anywhere in the pool is saved from here, without its setter calling serialize().
// Other properties, such as the group count, depend on the caller to save.
void IRPoolItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Every item listens to the whole branch below it; only the root rewrites the index.
    if (property == nameProperty && tree.getProperty (nameProperty).toString() == "root" &&
        !tree.getParent().isValid() && owner != nullptr)
        owner->serialize();

    repaintItem();
}

void IRPoolItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void IRPoolItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void IRPoolItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}

void IRPoolItem::childrenChanged (const juce::ValueTree& parent)
{
    // Changes further down arrive here too; the row for the node concerned handles them itself.
    if (parent != tree)
        return;

    // A closed group keeps no rows: they are made when it opens.
    const auto wasOpen = isOpen();
    if (wasOpen)
        refreshSubItems();
    else
        clearSubItems();
    treeHasChanged();
    setOpen (wasOpen);
}
