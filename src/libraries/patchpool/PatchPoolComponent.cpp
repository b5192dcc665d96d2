/*
 * Keeps a library of patches in two halves: one file per patch in the patches folder, and a tree
 * of nodes that holds each patch's name and file name and is saved as the index. Adding runs from
 * addPatches to storePatch, which writes the file, reads it back and only then adds a node;
 * deleting takes the nodes out and records an action for each. Both open one undo transaction, put
 * a SerializeAction first in it and save the index at the end. Selections are read from the tree
 * view's rows but passed on as nodes, which stay valid when the rows go.
 */
#include "libraries/patchpool/PatchPoolComponent.h"

#include "catalogue/formats/PatchData.h"
#include "constants/DataFolders.h"
#include "constants/PlainChildFile.h"
#include "constants/PlainName.h"
#include "constants/Utilities.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "libraries/undo/DeletePoolItemUndoAction.h"
#include "libraries/undo/DummyFileCreateUndoAction.h"
#include "libraries/undo/SerializeAction.h"
#include "libraries/undo/UndoHistory.h"
#include "platform/StagedFile.h"

#include <algorithm>

namespace
{
const juce::Identifier rootType ("PoolRoot");
const juce::Identifier groupType ("PatchGroup");
const juce::Identifier patchType ("Patch");
const juce::Identifier nameProperty ("name");
const juce::Identifier fileNameProperty ("filename");
const juce::Identifier groupCountProperty ("GroupCount");
const juce::Identifier backupProperty ("isBackup");
const juce::Identifier slotProperty ("slot");
const char* const indexName = "PatchPool.db";
const char* const patchExtension = ".vpch";
const char* const fallbackName = "Patch";
// No patch comes near this; a larger file is not one of ours and is not read.
constexpr juce::int64 largestPatchFile = 1024 * 1024;

// The count starts at 1, so the first group named automatically becomes "New Patch Group 1".
juce::ValueTree makeDefaultTree()
{
    juce::ValueTree root (rootType);
    root.setProperty (nameProperty, "root", nullptr);
    root.setProperty (groupCountProperty, 1, nullptr);
    return root;
}

bool loadPoolPatch (const juce::File& file, DevicePatch& patch)
{
    return file.existsAsFile() && file.getSize() <= largestPatchFile && loadPatchFile (file, patch);
}
} // namespace

/** Tells the pool when the device leaves Connected, for the restore's message: the pool's own
    stateChanged belongs to its view. Called off the message thread; hands over. */
class PatchPoolComponent::StateWatch : public TonewrightDeviceDelegate
{
public:
    explicit StateWatch (PatchPoolComponent& owner)
        : pool (owner)
    {
    }

    void stateChanged() override
    {
        // The lambda takes the pool's address and not this watch, so a posted call does not depend
        // on the watch still being there.
        auto* owner = &pool;
        pool.handOver.post ([owner] { owner->restoreStateChanged(); });
    }

private:
    PatchPoolComponent& pool;
};

PatchPoolComponent::PatchPoolComponent (DeviceStatus& deviceStatus, PatchStorage& patchStorage,
                                        PatchCompatibility& patchCompatibility,
                                        CurrentModelName& currentModel)
    : status (deviceStatus)
    , storage (patchStorage)
    , compatibility (patchCompatibility)
    , modelName (currentModel)
    , clock ([] { return juce::Time::getCurrentTime(); })
    , store (getPatchesDirectory().getChildFile (indexName), schema(), [this] { return rebuildFromFiles(); })
    , temp (PoolTempFolder::forPool (DataFolders::libraries(), "Patches"))
{
    addAndMakeVisible (treeView);
    treeView.setDefaultOpenness (false);
    treeView.setMultiSelectEnabled (true);

    // The index file lives in this folder, so the folder is made before the index is loaded.
    StagedFile::ensureFolder (getPatchesDirectory());
    deserialize();
    recoverFromTemp();

    // A tree view opens a hidden root by itself, so the top rows show even though items are closed
    // by default.
    treeView.setRootItemVisible (false);
    status.addDelegate (this);
    stateWatch = std::make_unique<StateWatch> (*this);
    status.addDelegate (stateWatch.get());

    migrateOlderVersion();
}

PatchPoolComponent::~PatchPoolComponent()
{
    // First, so that no callback posts work while the pool goes.
    status.removeDelegate (stateWatch.get());
    status.removeDelegate (this);
    closeRestoreMessage();
    if (failureMessage != nullptr)
        failureMessage->exitModalState (0);
    // The view holds only a plain pointer to the root item, so it lets go before rootItem deletes
    // it.
    treeView.setRootItem (nullptr);
    temp.deleteTempFolder();
    rootItem.reset();
}

juce::File PatchPoolComponent::getPatchesDirectory()
{
    return DataFolders::libraries().getChildFile ("Patches");
}

//==============================================================================
// The index

PoolIndexStore::Schema PatchPoolComponent::schema()
{
    // Groups may stand only in the root, and patches in the root or a group, which limits the tree
    // to two levels below the root. GroupCount, isBackup and slot are not listed here; addPatches
    // reads a missing GroupCount as 0.
    PoolIndexStore::Schema s;
    s.rootType = rootType;
    s.rootRequired = { { nameProperty, PoolIndexStore::Kind::text } };
    s.nodes.push_back ({ groupType, { rootType }, { { nameProperty, PoolIndexStore::Kind::text } } });
    s.nodes.push_back ({ patchType,
                         { rootType, groupType },
                         { { nameProperty, PoolIndexStore::Kind::text },
                           { fileNameProperty, PoolIndexStore::Kind::text } } });
    return s;
}

// Makes a new tree from the patch files alone. Group membership is not in the files, so each patch
// lands directly in the root, named by what its file holds; files that do not load are passed
// over.
juce::ValueTree PatchPoolComponent::rebuildFromFiles() const
{
    auto files = getPatchesDirectory().findChildFiles (juce::File::findFiles, false,
                                                       juce::String ("*") + patchExtension);
    // Pool files end in "-" and the time they were added: that is the order they came in.
    const auto added = [] (const juce::File& f)
    {
        // "Bass-1700000000000_2" is cut to "1700000000000_2" and then to 1700000000000. A name
        // without "-" or leading digits gives 0 and so sorts to the front.
        return f.getFileNameWithoutExtension()
            .fromLastOccurrenceOf ("-", false, false)
            .upToFirstOccurrenceOf ("_", false, false)
            .getLargeIntValue();
    };
    std::sort (files.begin(), files.end(),
               [&] (const juce::File& a, const juce::File& b)
               {
                   // Patches stored in the same millisecond tie on time. Natural order then puts
                   // the suffix "_2" before "_10", and the comparison stays the same from run to
                   // run.
                   const auto ta = added (a), tb = added (b);
                   return ta != tb ? ta < tb : a.getFileName().compareNatural (b.getFileName()) < 0;
               });

    auto root = makeDefaultTree();
    for (const auto& file : files)
    {
        juce::ValueTree node (patchType);
        // The name is tested before the file is read, because fileOfNode would refuse a node whose
        // file name is not plain.
        if (isPlainName (file.getFileName().toStdString()) && readPatchNode (file, node))
            root.appendChild (node, nullptr);
    }
    return root;
}

// Returns false when there is no root item yet, or when the store cannot save.
bool PatchPoolComponent::serialize()
{
    return rootItem != nullptr && store.save (rootItem->getNode());
}

void PatchPoolComponent::deserialize()
{
    auto root = store.load (makeDefaultTree, false);

    // The view drops the old root first, since the assignment below deletes that item while the
    // view would still point at it.
    treeView.setRootItem (nullptr);
    rootItem = std::make_unique<PatchPoolItem> (root, this, getUndoManager());
    treeView.setRootItem (rootItem.get());
}

// Turns the name kept in the index into a file of the patches folder. A name that is not plain
// gives an empty File, so an index entry cannot lead to another folder; callers must expect that
// result.
juce::File PatchPoolComponent::fileOfNode (const juce::ValueTree& node)
{
    const auto name = node.getProperty (fileNameProperty).toString();
    if (!isPlainName (name.toStdString()))
        return {};
    return getPatchesDirectory().getChildFile (name);
}

//==============================================================================
// Patch files

juce::File PatchPoolComponent::writePatchFile (const DevicePatch& patch, const juce::File& folder,
                                               bool addTime, const juce::String& prefix)
{
    return writePatchFileAt (patch, folder, prefix, juce::Time::currentTimeMillis(), addTime);
}

// Writes the patch's raw bytes and returns the file, or an empty File on failure. The time is a
// parameter so that storePatch can pass the pool's own clock. A patch "Bass" at 1700000000000 with
// no prefix becomes "Bass-1700000000000.vpch".
juce::File PatchPoolComponent::writePatchFileAt (const DevicePatch& patch, const juce::File& folder,
                                                 const juce::String& prefix, juce::int64 milliseconds,
                                                 bool addTime)
{
    // Without raw data there is nothing to write, and this counts as a failure.
    if (patch.rawData == nullptr || patch.rawData->getSize() == 0)
        return {};

    // The name part is made plain on its own, so that the time and the extension always follow it.
    auto base = juce::String (
        makePlainName ((prefix + juce::String::fromUTF8 (patch.name.c_str())).toStdString(), fallbackName));
    if (addTime)
        base << "-" << juce::String (milliseconds);

    auto file = plainChildFile (folder, base + patchExtension, juce::String (fallbackName) + patchExtension);
    // Two patches of one name can share a millisecond. The false asks for a number without
    // brackets, and after a digit JUCE sets "_" before it, giving "Bass-1700000000000_2.vpch";
    // rebuildFromFiles cuts at that "_" to get the time back.
    if (file.exists())
        file = file.getNonexistentSibling (false);

    const auto& data = *patch.rawData;
    StagedFile staged (file);
    auto* out = staged.open (32768);
    // Each step runs only if the one before it worked, and commit comes last, after finish has
    // been given the full byte count.
    if (out == nullptr || !out->write (data.getData(), data.getSize()) ||
        !staged.finish ((juce::int64) data.getSize()) || !staged.commit())
    {
        debugLog ("ERROR writing patch file %s", file.getFullPathName().toRawUTF8());
        return {};
    }
    return file;
}

// Fills the node only once the file has loaded, so on false the node is as it was. Only the bare
// file name is stored; fileOfNode supplies the folder.
bool PatchPoolComponent::readPatchNode (const juce::File& file, juce::ValueTree& node)
{
    DevicePatch patch;
    if (!loadPoolPatch (file, patch))
        return false;
    node.setProperty (nameProperty, juce::String::fromUTF8 (patch.name.c_str()), nullptr);
    node.setProperty (fileNameProperty, file.getFileName(), nullptr);
    return true;
}

//==============================================================================
// Adding patches

void PatchPoolComponent::addPatch (const DevicePatch& patch, juce::ValueTree& parent, int index)
{
    // No slot is recorded. Unlike addPatches, this begins no transaction and does not save the
    // index.
    storePatch (patch, parent, index, -1);
}

// Stores one patch as a file plus a node in the given parent. On false the parent has not changed
// and the history has no new action. The caller begins the transaction, so that several patches
// can share one.
bool PatchPoolComponent::storePatch (const DevicePatch& patch, juce::ValueTree& parent, int index, int slot)
{
    auto* history = getUndoManager();
    const auto file = writePatchFileAt (patch, getPatchesDirectory(), {}, clock().toMilliseconds(), true);
    if (file == juce::File())
        return false;

    juce::ValueTree node (patchType);
    if (!readPatchNode (file, node))
    {
        // Written but not a patch that reads back: nothing may point at it, so it does not stay.
        file.deleteFile();
        return false;
    }
    // A negative slot means none is known, and then the property is left out altogether.
    if (slot >= 0)
        node.setProperty (slotProperty, slot, nullptr);

    // The file is recorded before the node. Undo runs backwards, so the node leaves the tree
    // before the file's action is undone. The history owns the action.
    history->perform (new DummyFileCreateUndoAction (file));
    // An index outside 0 to the number of children becomes -1, which addChild takes as the end.
    if (index < 0 || index > parent.getNumChildren())
        index = -1;
    parent.addChild (node, index, history);
    return true;
}

void PatchPoolComponent::addPatchGroup (const std::vector<DevicePatch>& patches, int index, bool isBackup,
                                        juce::String& groupName)
{
    addPatches (patches, index, isBackup, groupName, true);
}

// Adds one patch on its own, or several (and any backup) as a new group. The result has one flag
// per patch in the order given, or is empty if there is no root item. groupName receives the name
// used when a group is added.
std::vector<bool> PatchPoolComponent::addPatches (const std::vector<DevicePatch>& patches, int index,
                                                  bool isBackup, juce::String& groupName, bool fromDevice)
{
    std::vector<bool> stored;
    if (rootItem == nullptr)
        return stored;

    auto* history = getUndoManager();
    history->beginNewTransaction();
    // Standing first in the transaction, this action is the last one undo reaches, after the nodes
    // have been put back.
    history->perform (new SerializeAction (*this));

    auto root = rootItem->getNode();
    const auto selected = getSelectedTrees();

    if (patches.size() == 1 && !isBackup)
    {
        // With no selection, or with the root itself selected, there is no parent to insert into,
        // so the patch goes into the root.
        if (selected.empty() || !selected.front().getParent().isValid())
        {
            stored.push_back (storePatch (patches.front(), root, index, -1));
        }
        else
        {
            // The index counts in the parent the patch goes into, never in the root.
            auto parent = selected.front().getParent();
            // Without an index the patch takes the selected node's place: with the node at 2
            // selected, the new one becomes 2 and the selected one moves to 3. If a group is
            // selected, the patch lands beside it, not inside it.
            if (index == -1)
                index = parent.indexOf (selected.front());
            stored.push_back (storePatch (patches.front(), parent, index, -1));
        }
    }
    else
    {
        juce::ValueTree group (groupType);
        juce::String name = groupName;
        // Stays -1 unless an automatic name is used, so a given name uses up no number.
        int nextGroupCount = -1;

        if (isBackup)
        {
            // The name ends in the day, hour and minute, so a backup made at 14:07 ends in
            // "_14_07".
            if (name.isEmpty())
                name = "Backup_" + juce::String (modelName.getCurrentModelName()) + "_" +
                       clock().formatted ("%Y%m%d_%H_%M");
            group.setProperty (nameProperty, name, nullptr);
            group.setProperty (backupProperty, 1, nullptr);
        }
        else
        {
            if (name.isEmpty())
            {
                // A count of 3 gives "New Patch Group 3" and, once the group is in the tree, a
                // stored count of 4.
                const int n = root.hasProperty (groupCountProperty)
                                  ? static_cast<int> (root.getProperty (groupCountProperty))
                                  : 0;
                nextGroupCount = n + 1;
                name = "New Patch Group " + juce::String (n);
            }
            group.setProperty (nameProperty, name, nullptr);
        }

        // The group is filled before it joins the root. Only a backup read from the device records
        // patch.index as the slot; patches imported from files get none.
        for (const auto& patch : patches)
            stored.push_back (storePatch (patch, group, -1, isBackup && fromDevice ? (int) patch.index : -1));

        // If no patch could be stored, no empty group appears, the count does not move and
        // groupName keeps its value.
        if (group.getNumChildren() > 0)
        {
            int position = index;
            // Climbs from the selected node to its ancestor directly in the root, as groups stand
            // only there. A patch selected inside the root's third child gives position 2. A
            // selected root is not its own child, gives -1 and so means the end.
            if (index == -1 && !selected.empty() && !isBackup)
            {
                auto first = selected.front();
                while (first.getParent().isValid() && first.getParent() != root)
                    first = first.getParent();
                position = root.indexOf (first);
            }
            if (position < 0 || position > root.getNumChildren())
                position = -1;

            // The nullptr keeps the count out of the history.
            if (nextGroupCount >= 0)
                root.setProperty (groupCountProperty, nextGroupCount, nullptr);
            groupName = name;
            root.addChild (group, position, history);
        }
    }

    serialize();

    if (isBackup && fromDevice)
    {
        // The list describes the latest device backup only, so it is cleared even when that backup
        // lost nothing.
        lastBackupFailures.clear();
        // A backup always takes the group branch, which adds one flag per patch, so both vectors
        // have the same length.
        for (size_t i = 0; i < patches.size(); ++i)
            if (!stored[i])
                lastBackupFailures.push_back (patches[i].index);
        if (!lastBackupFailures.empty())
        {
            juce::StringArray numbers;
            // Slots count from 0 in the code and from 1 in the message, so index 0 is shown as 1.
            for (const auto slot : lastBackupFailures)
                numbers.add (juce::String (slot + 1));
            showFailure (juce::translate ("The backup could not keep every patch.") + "\n" +
                         juce::translate ("Patches left out:") + " " + numbers.joinIntoString (", "));
        }
    }
    return stored;
}

void PatchPoolComponent::importPatchFiles (const juce::StringArray& paths, const juce::String& groupName,
                                           bool isBackup)
{
    importFiles (paths, groupName, isBackup);
}

// Loads the files and adds them through addPatches, then returns the source files whose patches
// were stored. Paths that are not absolute, or files that do not load, are left out of the result
// without a message.
std::vector<juce::File> PatchPoolComponent::importFiles (const juce::StringArray& paths,
                                                         const juce::String& groupName, bool isBackup)
{
    auto sorted = paths;
    // Natural order places "Patch 2" before "Patch 10", and the patches enter the group in this
    // order.
    sorted.sortNatural();

    std::vector<DevicePatch> patches;
    std::vector<juce::File> sources;
    for (const auto& path : sorted)
    {
        if (!juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        DevicePatch patch;
        // The extension must match exactly, including its case.
        if (file.getFileExtension() == patchExtension && loadPoolPatch (file, patch))
        {
            // Both vectors grow together, so a flag from addPatches leads back to its source by
            // position.
            patches.push_back (std::move (patch));
            sources.push_back (file);
        }
    }

    std::vector<juce::File> stored;
    if (patches.empty() || rootItem == nullptr)
        return stored;

    // One patch with a selection goes to the end of the selected node's parent.
    int index = rootItem->getNode().getNumChildren();
    const auto selected = getSelectedTrees();
    if (patches.size() == 1 && !isBackup && !selected.empty() && selected.front().getParent().isValid())
        index = selected.front().getParent().getNumChildren();

    // addPatches writes the final name into its argument, so it gets a copy.
    auto name = groupName;
    const auto flags = addPatches (patches, index, isBackup, name, false);
    for (size_t i = 0; i < flags.size() && i < sources.size(); ++i)
        if (flags[i])
            stored.push_back (sources[i]);
    return stored;
}

//==============================================================================
// Deleting

void PatchPoolComponent::deleteSelectedItems()
{
    if (rootItem == nullptr)
        return;

    auto* history = getUndoManager();
    history->beginNewTransaction();
    // The nodes are gathered before anything is removed, because the selection is read from rows
    // that go with their nodes.
    const auto nodes = collectSelectedPatchTrees();
    history->perform (new SerializeAction (*this));

    // Going from last to first leaves the positions of the nodes still to be removed unchanged,
    // and undo then puts them back from first to last.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto node = *it;
        auto parent = node.getParent();
        // A node without a parent, such as the root, has nothing to be removed from.
        if (!parent.isValid())
            continue;
        parent.removeChild (node, history);
        history->perform (new DeletePoolItemUndoAction (node, temp));
    }

    // This belongs to the same transaction, so one undo brings back a group along with the patches
    // whose removal emptied it.
    removeEmptyGroups (rootItem.get());
    serialize();
}

// Looks only at direct children of the node given, which is enough because groups stand only in
// the root. Any empty group goes, not just one emptied by the latest deletion.
void PatchPoolComponent::removeEmptyGroups (PatchPoolItem* root)
{
    if (root == nullptr)
        return;

    auto node = root->getNode();
    // The index moves on only when nothing was removed, since the next child slides into the freed
    // place. With empty groups at 0 and 1, both are removed while i is 0.
    for (int i = 0; i < node.getNumChildren();)
    {
        auto child = node.getChild (i);
        if (child.getNumChildren() == 0 && child.getType() == groupType)
            node.removeChild (i, getUndoManager());
        else
            ++i;
    }
}

//==============================================================================

void PatchPoolComponent::setClock (std::function<juce::Time()> newClock)
{
    // This clock sets the times in stored file names, backup names and drag folder names.
    // writePatchFile uses the system time instead.
    clock = std::move (newClock);
}

juce::ValueTree PatchPoolComponent::getRootNode() const
{
    return rootItem != nullptr ? rootItem->getNode() : juce::ValueTree();
}

//==============================================================================
// The selection lists

std::vector<juce::ValueTree> PatchPoolComponent::getSelectedTrees() const
{
    // The view lists selected items from top to bottom, so front() in the callers is the topmost
    // selected row.
    std::vector<juce::ValueTree> nodes;

    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (i)))
            nodes.push_back (item->getNode());

    return nodes;
}

// Lists the patches the selection stands for, each once. A selected group gives all its children,
// and a patch whose group is also selected is skipped: a group of three selected with one of its
// patches gives three nodes, not four.
std::vector<juce::ValueTree> PatchPoolComponent::collectSelectedPatchTrees() const
{
    std::vector<juce::ValueTree> nodes;

    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
    {
        auto* item = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (i));

        if (item == nullptr)
            continue;

        const auto& node = item->getNode();

        if (node.getNumChildren() > 0)
        {
            for (auto child : node)
                nodes.push_back (child);
        }
        else if (auto* parent = item->getParentItem(); parent == nullptr || !parent->isSelected())
        {
            // An empty group has no children to stand for it and is listed itself, which lets
            // deleteSelectedItems remove it.
            nodes.push_back (node);
        }
    }

    return nodes;
}

int PatchPoolComponent::getNumSelectedPatches() const
{
    // An empty group that is selected counts as one here.
    return static_cast<int> (collectSelectedPatchTrees().size());
}

//==============================================================================
// The drag out of the application

bool PatchPoolComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    const auto selected = getSelectedTrees();
    const auto patches = collectSelectedPatchTrees();
    const bool single = selected.size() == 1 && selected.front().getNumChildren() == 0;
    const bool oneGroup = selected.size() == 1 && selected.front().getNumChildren() > 0;

    // Each drag starts with a fresh folder, so copies from the drag before go now.
    // rebuildFromFiles does not search subfolders and never picks these copies up.
    auto dragFolder = getPatchesDirectory().getChildFile ("Temp");
    if (dragFolder.isDirectory())
        dragFolder.deleteRecursively();
    if (!StagedFile::ensureFolder (dragFolder))
        return false;

    // fileOfNode may return an empty File and plainChildFile may too, so both ends are checked
    // before copying.
    const auto copyOut = [] (const juce::File& source, const juce::File& target)
    { return source.existsAsFile() && target != juce::File() && source.copyFileTo (target); };

    if (single)
    {
        const auto& node = selected.front();
        const auto name =
            makePlainName (node.getProperty (nameProperty).toString().toStdString(), fallbackName);
        const auto target = dragFolder.getNonexistentChildFile (name, patchExtension, false);
        if (copyOut (fileOfNode (node), target))
            files.add (target.getFullPathName());
    }
    else if (!patches.empty())
    {
        // A single group lends its name to the folder; a mixed selection gets a name made from the
        // time.
        const auto folderName = oneGroup ? selected.front().getProperty (nameProperty).toString()
                                         : "New Patch Group " + clock().formatted ("%Y%m%d %H-%M-%S");
        const auto folder = plainChildFile (dragFolder, folderName, "New Patch Group");
        if (folder == juce::File() || !StagedFile::ensureFolder (folder))
            return false;

        bool anyCopied = false;
        int k = 1;
        for (const auto& node : patches)
        {
            // The number keeps the pool's order in a folder sorted by name, as in "1 - Bass.vpch".
            // It also counts patches whose copy fails, so if the second fails, the files are
            // numbered 1 and 3.
            const auto name = makePlainName (
                (juce::String (k++) + " - " + node.getProperty (nameProperty).toString()).toStdString(),
                fallbackName);
            if (copyOut (fileOfNode (node), folder.getNonexistentChildFile (name, patchExtension, false)))
                anyCopied = true;
        }
        // The folder is offered as one item, and only if at least one patch got into it.
        if (anyCopied)
            files.add (folder.getFullPathName());
    }

    // The receiver may move the files, because they are copies and the pool keeps its own.
    canMoveFiles = true;
    return !files.isEmpty();
}
