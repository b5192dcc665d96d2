#pragma once

#include "controller/DeviceStatus.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "libraries/store/PoolIndexStore.h"
#include "libraries/undo/PoolTempFolder.h"
#include "libraries/undo/Serializable.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class IRPoolItem;

/**
    The IR Pool: the user's impulse responses on the computer, as WAV files in "ImpulseResponses"
    under the data root, arranged by the index "IRPool.db" into groups, shown as a tree on the IR
    page. Its rows drag as "IRPoolItem" (an IR) or "IRPoolGroup" (a group); the IR list loads the
    pool's selection when such a drag is dropped on it.

    Index ("IRPool.db", a value tree in the framework's stream form): "PoolRoot" ("name" "root",
    "GroupCount" the number the next automatic group name gets) holding "IRGroup" nodes ("name") and
    "IR" nodes ("name" the name shown, "filename" the plain name of the stored copy in the folder);
    IRs sit in groups or directly in the root. It is read and written through PoolIndexStore: a file
    that fails its checks is set aside and the index rebuilt from the folder's ".wav" files as root
    IRs; a failed write keeps the previous file. A missing index gives the empty pool, written at the
    first change.

    Imported files are copied whole (written beside the target, then renamed) as the plain base name,
    "-", the clock's milliseconds and ".wav". Every change is one transaction of the application's
    undo history and ends with the index written. Deleted files wait in the pool's sub-folder of the
    data root's "Temp" for an undo; that sub-folder is deleted when the pool goes. Files the index
    lists that are found only there (a crash or a failed index write after the move) are moved back
    when the pool is made, and again before it deletes the sub-folder.

    Dragged out of the application, the selection is copied into "ImpulseResponses/Temp" under plain
    names made from the IR names (one IR as "<name>.wav", more as numbered files in a folder
    "New IR Group <date time>"); files that are missing are not offered.

    Message thread only; stateChanged, which arrives on a controller thread, does nothing.
*/
class IRPoolComponent : public juce::Component,
                        public Serializable,
                        public juce::DragAndDropContainer,
                        public TonewrightDeviceDelegate,
                        public juce::ChangeBroadcaster
{
public:
    static constexpr const char* irDescription = "IRPoolItem";
    static constexpr const char* groupDescription = "IRPoolGroup";
    static constexpr const char* indexFileName = "IRPool.db";

    /** Makes the pool folder, reads the index, moves back files stranded in Temp, joins the
        delegates. */
    explicit IRPoolComponent (DeviceStatus& status);
    ~IRPoolComponent() override;

    /** "ImpulseResponses" under the data root. */
    static juce::File getPoolFolder();
    /** Where deleted files wait for an undo. */
    static PoolTempFolder getTempFolders();
    /** Where copies for a drag out of the application are made. */
    static juce::File getDragFolder();

    /** Writes the index; false, with the previous file kept, when it cannot be written. */
    bool serialize() override;
    /** Reads the index (or the empty pool, or one rebuilt from the files) and shows it. */
    void deserialize() override;

    /** One file: beside the first selected node (or into the root) at the index; several: a new group
        ("New IR Group n" when groupName is empty; the name is handed back) at the index, beside the
        selection, or appended. A group is inserted only when at least one of its files was stored.
        One undo transaction; the index is written. */
    void importIRFiles (const std::vector<juce::File>& files, int index, juce::String& groupName);

    /** Copies one ".wav" file into the pool and adds its "IR" node to the parent at the index (-1
        appends), through the undo history; false, and nothing changed, for another extension or a
        copy that failed. */
    bool importIRFile (const juce::File& file, juce::ValueTree& parent, int index);

    /** The selection removed in one undo transaction, its files moved into Temp, empty groups after. */
    void deleteSelectedItems();

    /** The selected rows' nodes, in tree order. */
    std::vector<juce::ValueTree> getSelectedTrees() const;
    /** The selected IR nodes: a selected group's IRs, or a selected IR unless its group is selected
        too. */
    std::vector<juce::ValueTree> collectSelectedIRTrees() const;

    /** The number of IRs the selection holds, groups counted by their IRs. */
    int getNumSelectedIRs() const;

    /** At most maxCount of the selection's IR files and their pool names, in tree order, groups
        expanded to their IRs. The files lie in the pool folder; one that is missing is handed out
        all the same (its load fails). */
    void getSelectedIRFiles (std::vector<juce::File>& files, std::vector<juce::String>& names,
                             int maxCount) const;

    /** Removes the root's groups that have no children, through the undo history. */
    void removeEmptyGroups (IRPoolItem* root);

    /** The rename dialog ("Rename IR") for the node, an IR or a group. */
    void showRenameDialog (const juce::ValueTree& node);
    /** What the row menu's choice does for the node it was opened on (0: nothing). */
    void menuItemChosen (int result, const juce::ValueTree& node);

    /** The clock that names imported files and dragged-out folders; tests fix it. */
    void setClock (std::function<juce::Time()> clock);

    juce::TreeView& getTreeView() { return treeView; }
    IRPoolItem* getRootItem() const { return rootItem.get(); }
    juce::ValueTree getRootNode() const { return rootNode; }
    const PoolIndexStore& getStore() const { return store; }
    juce::DialogWindow* getRenameWindow() const { return renameWindow.getComponent(); }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;
    /** The files a drag out offers, copied into the drag folder now; empty when none could be. */
    juce::StringArray prepareExternalDrag();

    void stateChanged() override;

private:
    static PoolIndexStore::Schema schema();
    static juce::ValueTree makeEmptyPool();
    juce::ValueTree rebuildFromFiles() const;
    /** Moves back every file the tree lists that waits in Temp and is missing from the pool folder. */
    static void recoverStrandedFiles (const juce::ValueTree& index);
    /** The stored copy a node's "filename" names, always inside the pool folder. */
    static juce::File fileOfNode (const juce::ValueTree& node);
    juce::File copyIntoPool (const juce::File& source) const;

    DeviceStatus& status;
    PoolIndexStore store;
    juce::TreeView treeView;
    juce::ValueTree rootNode;
    std::unique_ptr<IRPoolItem> rootItem;
    std::function<juce::Time()> clock;
    juce::Component::SafePointer<juce::DialogWindow> renameWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRPoolComponent)
};
