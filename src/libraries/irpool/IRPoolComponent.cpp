/*
 * Keeps a tree of impulse responses and the WAV files its nodes name in step. Files are copied
 * into the pool folder on import, moved to a Temp folder on deletion and copied out again for a
 * drag. The value tree in rootNode is the shared state: IRPoolItem rows mirror it, and
 * PoolIndexStore loads and saves it. Import and deletion open a transaction on the shared undo
 * history, change nodes and files through it, and write the index last. At start the index has to
 * be loaded before stranded files are recovered, because recovery walks the loaded nodes.
 */
#include "libraries/irpool/IRPoolComponent.h"

#include "app/widgets/AppFont.h"
#include "constants/DataFolders.h"
#include "constants/PlainChildFile.h"
#include "constants/PlainName.h"
#include "libraries/irpool/IRPoolItem.h"
#include "libraries/irpool/IRPropertiesComponent.h"
#include "libraries/undo/DeletePoolItemUndoAction.h"
#include "libraries/undo/DummyFileCreateUndoAction.h"
#include "libraries/undo/SerializeAction.h"
#include "libraries/undo/UndoHistory.h"
#include "platform/StagedFile.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace
{
// These strings are stored in the index and checked by schema(), so changing one would make saved
// pools fail to match. IRPoolItem.cpp repeats "name", "IR" and "IRGroup"; the two sets must stay
// equal.
const juce::Identifier rootType ("PoolRoot");
const juce::Identifier groupType ("IRGroup");
const juce::Identifier irType ("IR");
const juce::Identifier nameProperty ("name");
const juce::Identifier fileNameProperty ("filename");
const juce::Identifier groupCountProperty ("GroupCount");

const char* const poolFolderName = "ImpulseResponses";
const char* const wavExtension = ".wav";
const char* const fallbackName = "IR";

const juce::Colour paneColour (41, 47, 57);
const juce::Colour headerColour (54, 66, 79);
const juce::Colour dialogBackground (28, 32, 38);

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

juce::String plainName (const juce::String& name)
{
    return fromUtf8 (makePlainName (name.toStdString(), fallbackName));
}

/** Copies the whole file through a temporary beside the target; false, with no target made, when
    anything fails. */
bool copyWhole (const juce::File& source, const juce::File& target)
{
    if (!source.existsAsFile())
        return false;
    juce::FileInputStream in (source);
    if (!in.openedOk())
        return false;

    StagedFile staged (target);
    auto* out = staged.open();
    if (out == nullptr)
        return false;
    // The length is taken before copying. The -1 below copies to the end of the stream and returns
    // the bytes written, so a short copy shows as a different number and returns before the
    // commit.
    const auto size = in.getTotalLength();
    if (out->writeFromInputStream (in, -1) != size)
        return false;
    return staged.finish (size) && staged.commit();
}

/** The file name's number after its last "-" (the milliseconds of the import), or -1. */
juce::int64 importTimeOf (const juce::File& file)
{
    const auto base = file.getFileNameWithoutExtension();
    if (!base.containsChar ('-'))
        return -1;
    // The part from "_" on is cut because JUCE pads a taken name that ends in a digit with "_" and
    // a number: "Hall-1700000000000_2" still gives 1700000000000.
    const auto stamp =
        base.fromLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("_", false, false);
    // A "-" alone does not make an import name: "Room-left" yields "left", which is not all
    // digits, so the result is -1.
    return stamp.isNotEmpty() && stamp.containsOnly ("0123456789") ? stamp.getLargeIntValue() : -1;
}

/** The name an imported file was given: its base name without the "-" and milliseconds. */
juce::String importedNameOf (const juce::File& file)
{
    const auto base = file.getFileNameWithoutExtension();
    // Cutting at the last "-" drops a "_2" along with the time, so "Hall-1700000000000_2" becomes
    // "Hall", while "Room-left" stays whole.
    return importTimeOf (file) >= 0 ? base.upToLastOccurrenceOf ("-", false, false) : base;
}

// Visits the IR nodes at every depth, parents before their children. The visitor must not add or
// remove nodes, since the loop is iterating over the live child list.
void forEachIR (const juce::ValueTree& node, const std::function<void (const juce::ValueTree&)>& visit)
{
    for (const auto& child : node)
    {
        if (child.hasType (irType))
            visit (child);
        forEachIR (child, visit);
    }
}
} // namespace

// The store gets its rebuild callback before the members declared after it exist. That works
// because rebuildFromFiles uses only static functions and no member of the pool.
IRPoolComponent::IRPoolComponent (DeviceStatus& deviceStatus)
    : status (deviceStatus)
    , store (getPoolFolder().getChildFile (indexFileName), schema(), [this] { return rebuildFromFiles(); })
    , clock ([] { return juce::Time::getCurrentTime(); })
{
    treeView.setDefaultOpenness (false);
    treeView.setMultiSelectEnabled (true);
    // With its row hidden, the tree view opens the root itself when it is set, and that is what
    // makes IRPoolItem build the first rows. This is therefore set before deserialize().
    treeView.setRootItemVisible (false);
    treeView.setColour (juce::TreeView::backgroundColourId, paneColour);
    treeView.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (54, 66, 80));
    treeView.setColour (juce::TreeView::dragAndDropIndicatorColourId, juce::Colour (246, 171, 109));
    addAndMakeVisible (treeView);

    StagedFile::ensureFolder (getPoolFolder());
    deserialize();
    recoverStrandedFiles (rootNode);

    // Joined last, so that a callback from the controller finds the pool fully built.
    status.addDelegate (this);
}

IRPoolComponent::~IRPoolComponent()
{
    // First, so that no callback arrives while the pool goes.
    status.removeDelegate (this);

    // The safe pointer is null once a dismissed dialog has deleted itself, so only a window that
    // is still open is deleted here.
    if (auto* window = renameWindow.getComponent())
        delete window;

    // Files the index on disk still lists (its last write failed) must not go with Temp.
    juce::MemoryBlock bytes;
    // The index on disk is used here instead of rootNode, because the disk copy is what the next
    // start will load. The size is checked first so that an oversized file is not read into
    // memory. Recovery has to come before the Temp folder is deleted.
    if (store.getIndexFile().existsAsFile() &&
        store.getIndexFile().getSize() <= PoolIndexStore::maximumSize &&
        store.getIndexFile().loadFileAsData (bytes))
        recoverStrandedFiles (store.parse (bytes));
    getTempFolders().deleteTempFolder();

    // The tree view does not own its root item. It is detached first, or it would be left pointing
    // at a destroyed row.
    treeView.setRootItem (nullptr);
    rootItem.reset();
}

juce::File IRPoolComponent::getPoolFolder()
{
    return DataFolders::libraries().getChildFile (poolFolderName);
}

PoolTempFolder IRPoolComponent::getTempFolders()
{
    return PoolTempFolder::forPool (DataFolders::libraries(), poolFolderName);
}

juce::File IRPoolComponent::getDragFolder()
{
    return getPoolFolder().getChildFile ("Temp");
}

void IRPoolComponent::setClock (std::function<juce::Time()> newClock)
{
    clock = std::move (newClock);
}

//==============================================================================
// The index

PoolIndexStore::Schema IRPoolComponent::schema()
{
    using K = PoolIndexStore::Kind;
    PoolIndexStore::Schema s;
    s.rootType = rootType;
    s.rootRequired = { { nameProperty, K::text }, { groupCountProperty, K::integer } };
    // Each entry gives a node type, the parents it may sit under and the properties it must have.
    // Groups are allowed only in the root, so they cannot nest; moveItems in IRPoolItem.cpp keeps
    // the same rule for drops.
    s.nodes = {
        { groupType, { rootType }, { { nameProperty, K::text } } },
        { irType, { rootType, groupType }, { { nameProperty, K::text }, { fileNameProperty, K::text } } }
    };
    return s;
}

juce::ValueTree IRPoolComponent::makeEmptyPool()
{
    // The name "root" is more than a label: IRPoolItem looks for it to decide which row saves the
    // index after a rename. The count of 1 makes the first automatic group "New IR Group 1".
    juce::ValueTree root (rootType);
    root.setProperty (nameProperty, "root", nullptr);
    root.setProperty (groupCountProperty, 1, nullptr);
    return root;
}

juce::ValueTree IRPoolComponent::rebuildFromFiles() const
{
    juce::Array<juce::File> files;
    // The search is not recursive, so copies made for a drag in the "Temp" folder below are not
    // taken for pool files.
    for (const auto& file : getPoolFolder().findChildFiles (juce::File::findFiles, false, "*"))
        if (file.hasFileExtension (wavExtension) && isPlainName (file.getFileName().toStdString()))
            files.add (file);

    // Imports are named with the time they were made: that is the order they came in. Files named
    // otherwise come after them.
    const auto timeOf = [] (const juce::File& f)
    {
        const auto t = importTimeOf (f);
        return t >= 0 ? t : std::numeric_limits<juce::int64>::max();
    };
    std::sort (files.begin(), files.end(),
               [&timeOf] (const juce::File& a, const juce::File& b)
               {
                   // Equal times, including files with no time at all, fall back to natural name
                   // order, which puts "Room 2.wav" before "Room 10.wav".
                   const auto ta = timeOf (a), tb = timeOf (b);
                   return ta != tb ? ta < tb : a.getFileName().compareNatural (b.getFileName()) < 0;
               });

    auto root = makeEmptyPool();
    for (const auto& file : files)
    {
        // Only what the file name holds can be restored: "Hall-1700000000000.wav" is listed as
        // "Hall". Groups and later renames lived in the index alone and are not recreated.
        juce::ValueTree ir (irType);
        ir.setProperty (nameProperty, importedNameOf (file), nullptr);
        ir.setProperty (fileNameProperty, file.getFileName(), nullptr);
        root.appendChild (ir, nullptr);
    }
    return root;
}

bool IRPoolComponent::serialize()
{
    // Before a tree has been loaded there is nothing to write, and the result is false.
    return rootNode.isValid() && store.save (rootNode);
}

void IRPoolComponent::deserialize()
{
    // The old rows go before rootNode is replaced, since they listen to the old tree. The view is
    // detached first because it does not own them.
    treeView.setRootItem (nullptr);
    rootItem.reset();

    rootNode = store.load ([] { return makeEmptyPool(); }, false);
    rootItem = std::make_unique<IRPoolItem> (rootNode, this, getUndoManager());
    treeView.setRootItem (rootItem.get());
}

void IRPoolComponent::recoverStrandedFiles (const juce::ValueTree& index)
{
    if (!index.isValid())
        return;
    const auto folders = getTempFolders();
    forEachIR (index,
               [&folders] (const juce::ValueTree& ir)
               {
                   const auto name = ir.getProperty (fileNameProperty).toString();
                   // moveBack takes plain names only and never replaces a file in the pool.
                   if (folders.getTempFolder().getChildFile (name).existsAsFile())
                       folders.moveBack (name);
               });
}

juce::File IRPoolComponent::fileOfNode (const juce::ValueTree& node)
{
    // The index is a file anyone can edit: its names reach no further than the folder.
    return plainChildFile (getPoolFolder(), node.getProperty (fileNameProperty).toString(),
                           juce::String (fallbackName) + wavExtension);
}

//==============================================================================
// Imports

juce::File IRPoolComponent::copyIntoPool (const juce::File& source) const
{
    if (!source.hasFileExtension (wavExtension))
        return {};

    const auto folder = getPoolFolder();
    // "Hall.wav" imported at 1700000000000 ms is stored as "Hall-1700000000000.wav". A second
    // "Hall.wav" in the same millisecond finds that name taken and gets "_2" after the digits.
    const auto prefix =
        plainName (source.getFileNameWithoutExtension()) + "-" + juce::String (clock().toMilliseconds());
    const auto target = folder.getNonexistentChildFile (prefix, wavExtension, false);
    // The parent check refuses a target that would lie outside the pool folder. An empty File is
    // the failure value importIRFile tests for.
    if (target.getParentDirectory() != folder || !copyWhole (source, target))
        return {};
    return target;
}

bool IRPoolComponent::importIRFile (const juce::File& file, juce::ValueTree& parent, int index)
{
    // The copy comes first, so a failure leaves neither an undo action nor a node behind. This
    // method neither opens a transaction nor writes the index; importIRFiles does both.
    const auto stored = copyIntoPool (file);
    if (stored == juce::File())
        return false;

    auto* undo = getUndoManager();
    // Recorded before the node is added. Undo runs backwards, so the node leaves the tree before
    // this file action is undone.
    undo->perform (new DummyFileCreateUndoAction (stored));

    juce::ValueTree ir (irType);
    // The shown name keeps the source's own base name; only the stored file carries the plain name
    // and the time.
    ir.setProperty (nameProperty, file.getFileNameWithoutExtension(), nullptr);
    ir.setProperty (fileNameProperty, stored.getFileName(), nullptr);
    parent.addChild (ir, index, undo);
    return true;
}

void IRPoolComponent::importIRFiles (const std::vector<juce::File>& files, int index, juce::String& groupName)
{
    if (files.empty())
        return;

    auto* undo = getUndoManager();
    undo->beginNewTransaction();
    // Taken before anything changes, because adding nodes rebuilds rows and so can alter the
    // selection.
    const auto selected = getSelectedTrees();

    if (files.size() == 1)
    {
        if (selected.empty() || !selected.front().getParent().isValid())
            importIRFile (files.front(), rootNode, index);
        else
        {
            const auto& first = selected.front();
            auto parent = first.getParent();
            // Without an index the file goes in front of the first selected node: if that is child
            // 2 of its parent, the new node becomes child 2 and the selected one moves to 3.
            importIRFile (files.front(), parent, index != -1 ? index : parent.indexOf (first));
        }
    }
    else
    {
        const bool automaticName = groupName.isEmpty();
        const int number = static_cast<int> (rootNode.getProperty (groupCountProperty, 1));
        const auto name = automaticName ? "New IR Group " + juce::String (number) : groupName;

        juce::ValueTree group (groupType);
        group.setProperty (nameProperty, name, nullptr);
        // The group is filled before it joins the pool, so no row is rebuilt for each file. A file
        // that fails is skipped and the others still go in.
        for (const auto& file : files)
            importIRFile (file, group, -1);

        // A group none of whose files could be stored is not made, nor its number used up.
        if (group.getNumChildren() > 0)
        {
            if (automaticName)
            {
                // Set without the undo manager, so an undo does not give the number back: after
                // "New IR Group 3" is undone, the next automatic group is number 4.
                rootNode.setProperty (groupCountProperty, number + 1, nullptr);
                groupName = name;
            }

            int position = index;
            if (position == -1 && !selected.empty())
            {
                // Groups live only in the root, so a selected IR inside a group is replaced by
                // that group. If the group is child 2 of the root, the new one is inserted at 2,
                // in front of it. With no selection the position stays -1, which appends.
                auto anchor = selected.front();
                if (anchor.getParent() != rootNode && anchor.getParent().isValid())
                    anchor = anchor.getParent();
                position = rootNode.indexOf (anchor);
            }
            rootNode.addChild (group, position, undo);
        }
    }

    serialize();
}

//==============================================================================
// Selection

std::vector<juce::ValueTree> IRPoolComponent::getSelectedTrees() const
{
    // The result holds nodes, not rows. A ValueTree is a shared handle, so the nodes stay usable
    // after the rows have been rebuilt or deleted.
    std::vector<juce::ValueTree> nodes;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<IRPoolItem*> (treeView.getSelectedItem (i)))
            nodes.push_back (item->getNode());
    return nodes;
}

std::vector<juce::ValueTree> IRPoolComponent::collectSelectedIRTrees() const
{
    std::vector<juce::ValueTree> nodes;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
    {
        auto* item = dynamic_cast<IRPoolItem*> (treeView.getSelectedItem (i));
        if (item == nullptr)
            continue;

        const auto& node = item->getNode();
        // A selected group stands for its IRs; an empty group adds nothing.
        if (node.getNumChildren() > 0)
        {
            for (const auto& child : node)
                if (child.hasType (irType))
                    nodes.push_back (child);
        }
        else if (node.hasType (irType))
        {
            // An IR whose group is selected as well has already been added with the group. Without
            // this test, selecting a group of A and B together with B's own row would list B
            // twice.
            auto* parent = item->getParentItem();
            if (parent == nullptr || !parent->isSelected())
                nodes.push_back (node);
        }
    }
    return nodes;
}

int IRPoolComponent::getNumSelectedIRs() const
{
    return (int) collectSelectedIRTrees().size();
}

void IRPoolComponent::getSelectedIRFiles (std::vector<juce::File>& files, std::vector<juce::String>& names,
                                          int maxCount) const
{
    const auto nodes = collectSelectedIRTrees();
    // A negative maxCount counts as 0. The results are appended to both vectors, one entry each
    // per IR, without clearing them.
    const auto count = std::min ((int) nodes.size(), std::max (maxCount, 0));
    for (int i = 0; i < count; ++i)
    {
        files.push_back (fileOfNode (nodes[(size_t) i]));
        names.push_back (nodes[(size_t) i].getProperty (nameProperty).toString());
    }
}

//==============================================================================
// Deleting

void IRPoolComponent::deleteSelectedItems()
{
    auto* undo = getUndoManager();
    undo->beginNewTransaction();
    // Collected before the first removal, since each removal rebuilds the rows that the selection
    // is read from.
    const auto nodes = collectSelectedIRTrees();

    // First, so that its undo comes last and writes the restored index.
    undo->perform (new SerializeAction (*this));
    // Going from the last to the first leaves the positions of the nodes still to be removed
    // unchanged.
    for (auto i = nodes.size(); i-- > 0;)
    {
        auto node = nodes[i];
        auto parent = node.getParent();
        if (!parent.isValid())
            continue;
        // The node is taken out before its file is moved. Undo reverses this, so the file's move
        // is undone before the node is back in the tree.
        parent.removeChild (node, undo);
        undo->perform (new DeletePoolItemUndoAction (node, getTempFolders()));
    }

    // Runs in the same transaction, so one undo brings an emptied group back first and then its
    // IRs.
    removeEmptyGroups (rootItem.get());
    serialize();
}

void IRPoolComponent::removeEmptyGroups (IRPoolItem*)
{
    auto* undo = getUndoManager();
    // The index advances only when nothing was removed, because the next child slides into the
    // freed position. No transaction is begun here: the removals belong to the caller's.
    for (int i = 0; i < rootNode.getNumChildren();)
    {
        auto child = rootNode.getChild (i);
        if (child.hasType (groupType) && child.getNumChildren() == 0)
            rootNode.removeChild (i, undo);
        else
            ++i;
    }
}

//==============================================================================
// Menu and rename

void IRPoolComponent::menuItemChosen (int result, const juce::ValueTree& node)
{
    // The numbers are the item ids set in IRPoolItem::showPopupMenu; 0, a dismissed menu, falls
    // through to the default.
    switch (result)
    {
        case 1:
            showRenameDialog (node);
            break;
        case 2:
            deleteSelectedItems();
            break;
        case 3:
            getUndoManager()->undo();
            // Undo changes only the tree and files, so the index is written afterwards to match
            // them.
            serialize();
            break;
        default:
            break;
    }
}

void IRPoolComponent::showRenameDialog (const juce::ValueTree& node)
{
    // A node taken out of the pool since the menu opened is not offered.
    if (!node.isValid() || (node != rootNode && !node.isAChildOf (rootNode)))
        return;

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate ("Rename IR");
    options.dialogBackgroundColour = dialogBackground;
    options.useNativeTitleBar = false;
    auto content = std::make_unique<IRPropertiesComponent> (&node, getUndoManager());
    content->setSize (IRPropertiesComponent::dialogWidth, IRPropertiesComponent::dialogHeight);
    // The dialog window takes ownership of the content and deletes it with itself.
    options.content.setOwned (content.release());

    // Set up before it goes modal: changing the title bar makes the window anew, and a modal window
    // that is briefly not showing is dismissed.
    auto* window = options.create();
    if (window == nullptr)
        return;
    window->setTitleBarHeight (24);
    window->setTitleBarButtonsRequired (0, false);
    renameWindow = window;

    // Not a nested modal loop: the pool may go while the dialog is open.
    juce::Component::SafePointer<IRPoolComponent> pool (this);
    // The last argument makes the window delete itself when dismissed, which also clears
    // renameWindow. The callback runs later, hence the check that the pool still exists before its
    // rows are repainted.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [pool] (int result)
                                 {
                                     if (result != 0 && pool != nullptr)
                                         pool->treeView.repaint();
                                 }),
                             true);
}

//==============================================================================
// Look

void IRPoolComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (paneColour);
    g.setColour (headerColour);
    g.fillRect (0, 0, w, 30);

    // This header is never shown. It is only the argument drawTableHeaderColumn needs to draw the
    // pane's title like a table column.
    juce::TableHeaderComponent header;
    getLookAndFeel().drawTableHeaderColumn (g, header, juce::translate ("IR Pool"), 1, w, 35, false, false,
                                            0);
}

bool IRPoolComponent::keyPressed (const juce::KeyPress& key)
{
    // Deleting goes through the row menu only.
    if (key.getKeyCode() == juce::KeyPress::deleteKey)
        return true;
    return juce::Component::keyPressed (key);
}

void IRPoolComponent::focusOfChildComponentChanged (FocusChangeType)
{
    // Listeners get the same message as for a selection change, which IRPoolItem sends.
    sendChangeMessage();
}

void IRPoolComponent::resized()
{
    // The tree begins 8 pixels in and 48 down and reaches the right and bottom edges: in a 400 by
    // 300 pane it is 392 by 252.
    treeView.setBounds (8, 48, getWidth() - 8, getHeight() - 48);
}

void IRPoolComponent::stateChanged() {}

//==============================================================================
// Dragging out

bool IRPoolComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                            juce::StringArray& files, bool& canMoveFiles)
{
    files = prepareExternalDrag();
    // The receiver may move the files because they are copies made for this drag, not the pool's
    // own.
    canMoveFiles = true;
    return true;
}

juce::StringArray IRPoolComponent::prepareExternalDrag()
{
    // Both forms of the selection are needed: the IR list decides between a single file and a
    // folder, while the selected nodes drive the numbering below.
    const auto selected = getSelectedTrees();
    const auto irs = collectSelectedIRTrees();

    const auto dragFolder = getDragFolder();
    // Copies from the previous drag stay until now. Clearing them keeps the names free, so "Hall"
    // is offered as "Hall.wav" and not as "Hall2.wav".
    if (dragFolder.exists())
        dragFolder.deleteRecursively();
    if (!StagedFile::ensureFolder (dragFolder))
        return {};

    // Each copy is named from the IR's name made plain, always inside the folder given.
    const auto copyAs = [] (const juce::ValueTree& ir, const juce::File& folder, const juce::String& prefix)
    {
        const auto target = folder.getNonexistentChildFile (prefix, wavExtension, false);
        return target.getParentDirectory() == folder && copyWhole (fileOfNode (ir), target);
    };

    juce::StringArray offered;
    if (irs.size() == 1 && irs.front().getNumChildren() == 0)
    {
        const auto& ir = irs.front();
        const auto prefix = plainName (ir.getProperty (nameProperty).toString());
        // copyAs works out the same free name again, so this has to run before the copy:
        // afterwards the name would be taken and the path would point to the next free one.
        const auto target = dragFolder.getNonexistentChildFile (prefix, wavExtension, false);
        if (copyAs (ir, dragFolder, prefix))
            offered.add (target.getFullPathName());
        return offered;
    }

    const auto folder =
        dragFolder.getChildFile (plainName ("New IR Group " + clock().formatted ("%Y%m%d %H-%M-%S")));
    if (!StagedFile::ensureFolder (folder))
        return {};

    int copied = 0;
    int counter = 1;
    for (const auto& node : selected)
    {
        // An IR inside a selected group comes with its group.
        if (std::find (selected.begin(), selected.end(), node.getParent()) != selected.end())
            continue;

        // A number is used up even when the copy fails or the node is an empty group, so numbers
        // show the place in the selection and may have gaps.
        if (node.getNumChildren() == 0)
        {
            if (node.hasType (irType) && copyAs (node, folder,
                                                 juce::String (counter) + " - " +
                                                     plainName (node.getProperty (nameProperty).toString())))
                ++copied;
            ++counter;
            continue;
        }

        // With an IR, a group of two and another IR selected, the first is 1, the group's children
        // are 2 + 0 and 2 + 1, and adding 2 to the counter makes the last one 4.
        int k = 0;
        for (const auto& child : node)
        {
            if (child.hasType (irType) &&
                copyAs (child, folder,
                        juce::String (counter + k) + " - " +
                            plainName (child.getProperty (nameProperty).toString())))
                ++copied;
            ++k;
        }
        counter += node.getNumChildren();
    }

    // An empty selection ends here as well, and the folder just made is removed again.
    if (copied == 0)
    {
        folder.deleteRecursively();
        return {};
    }
    offered.add (folder.getFullPathName());
    return offered;
}
