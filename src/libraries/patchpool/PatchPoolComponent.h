#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "catalogue/formats/DevicePatch.h"
#include "controller/CurrentModelName.h"
#include "controller/DeviceStatus.h"
#include "controller/PatchCompatibility.h"
#include "controller/PatchStorage.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "libraries/store/PoolIndexStore.h"
#include "libraries/undo/PoolTempFolder.h"
#include "libraries/undo/Serializable.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PatchPoolItem;

/**
    The Patch Pool: the user's patches on the computer, as ".vpch" files in "Patches" under the data
    root, arranged by the index "PatchPool.db" into plain patches and named groups, some of them
    backups of every device patch. Shown as a tree beside the device's patch list on the patch page.

    Index ("PatchPool.db", a value tree in JUCE's stream form): "PoolRoot" ("name" "root",
    "GroupCount" the number the next automatic group gets) holding "PatchGroup" nodes ("name", and
    "isBackup" 1 for a backup) and "Patch" nodes ("name" the patch name as it was, "filename" the plain
    name of its file in "Patches"; in a backup also "slot", the device slot it was read from). The
    index is read and written through PoolIndexStore: a file that does not read is set aside and the
    index rebuilt from the ".vpch" files of "Patches"; a failed write keeps the old file.

    Every change is one undo transaction of the application's history that starts with a
    SerializeAction, so an undo from anywhere rewrites the index. Deleted files wait in the data
    root's "Temp" for an undo; the pool deletes that folder when it goes, and moves back, when it is
    made, every file the index lists that is found only there.

    Names: a file name made from a patch or group name is one plain name (makePlainName), checked to
    lie in its folder; the node's "name" keeps the text as it was. Imports and the migration read only
    ".vpch" files that load; an older version's folders lose only the files that were stored.

    Failures the user sees: a backup that could not keep every patch, and a restore that could not
    write every slot, say which (a message with OK). "Restoring backup..." closes on
    patchListChanged, at the end of the restore's pass, or as soon as the device leaves Connected.

    Message thread only; the device callbacks hand their work over (MessageThreadHandOver) and read
    the controller afresh there.

    @code
        PatchPoolComponent pool (*TW::getInstance(), *TW::getInstance(), *TW::getInstance(),
                                 *TW::getInstance());
        juce::String name;
        pool.addPatchGroup (storage.getDevicePatches(), -1, true, name); // a backup of the device
        pool.restoreBackup();                                             // with that backup selected
    @endcode
*/
class PatchPoolComponent : public juce::Component,
                           public Serializable,
                           public juce::DragAndDropContainer,
                           public TonewrightDeviceDelegate,
                           public juce::ChangeBroadcaster
{
public:
    PatchPoolComponent (DeviceStatus& status, PatchStorage& storage, PatchCompatibility& compatibility,
                        CurrentModelName& modelName);
    ~PatchPoolComponent() override;

    /** "Patches" under the data root. */
    static juce::File getPatchesDirectory();

    /** Writes the patch's raw data as prefix + name (+ "-" + milliseconds when addTime) + ".vpch" in
        the folder, the name made plain and a free sibling taken when the file exists. The file
        written; an invalid file when nothing could be written. */
    static juce::File writePatchFile (const DevicePatch& patch, const juce::File& folder, bool addTime,
                                      const juce::String& prefix);

    /** Writes the index; false, with the old file kept, when it cannot be written. */
    bool serialize() override;
    /** Reads the index (or the default tree, or a rebuilt one) and shows it. */
    void deserialize() override;

    /** One patch written into the pool and its node inserted into the parent at the index (-1 or
        past the end: appended). */
    void addPatch (const DevicePatch& patch, juce::ValueTree& parent, int index);
    /** Reads the file's patch name into the node ("name", then "filename"); false when it does not
        load. */
    static bool readPatchNode (const juce::File& file, juce::ValueTree& node);

    /** One patch beside the selection (or into the root), several as a new group (a backup when
        isBackup); groupName receives the name given when it came in empty. A group is inserted only
        when at least one of its patches was stored. */
    void addPatchGroup (const std::vector<DevicePatch>& patches, int index, bool isBackup,
                        juce::String& groupName);

    /** The loadable ".vpch" files of the paths, in natural order, as one patch or one group appended
        at the end; nothing when none loads. */
    void importPatchFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup);

    /** The selected rows' nodes, in tree order. */
    std::vector<juce::ValueTree> getSelectedTrees() const;
    /** The selected patch nodes: a selected group's children, or a selected row's own node when its
        parent row is not selected too. */
    std::vector<juce::ValueTree> collectSelectedPatchTrees() const;
    int getNumSelectedPatches() const;

    /** The selected patches written to the device from the slot on, as far as the device's list
        reaches. */
    void copySelectedToDevice (int firstSlot);
    /** The one selected backup written back to the device, each patch to the slot it was read from,
        behind "Restoring backup...". */
    void restoreBackup();
    bool canRestoreBackup() const;

    void deleteSelectedItems();
    /** Removes the root's groups left without children. */
    void removeEmptyGroups (PatchPoolItem* root);

    /** The device slot last selected in the patch list; -1 for none. */
    int selectedDeviceSlot = -1;

    /** The clock that names files and backups; tests fix it. */
    void setClock (std::function<juce::Time()> clock);

    /** The device slots the last restore could not write, and those the last backup left out; empty
        when all went. */
    const std::vector<uint32_t>& getLastRestoreFailures() const { return lastRestoreFailures; }
    const std::vector<uint32_t>& getLastBackupFailures() const { return lastBackupFailures; }
    bool isRestoringBackup() const { return restoringBackup; }
    /** "Restoring backup..." while it is up; the last failure message while it is up. */
    juce::DialogWindow* getRestoreMessage() const { return restoreMessage.getComponent(); }
    juce::DialogWindow* getFailureMessage() const { return failureMessage.getComponent(); }

    /** Where the index lives and how it was found when the pool was made. */
    const PoolIndexStore& getIndexStore() const { return store; }
    /** Where deleted files wait for an undo (the data root's "Temp"). */
    const PoolTempFolder& getTempFolder() const { return temp; }

    juce::TreeView& getTreeView() { return treeView; }
    PatchPoolItem* getRootItem() const { return rootItem.get(); }
    juce::ValueTree getRootNode() const;

    DeviceStatus& getDeviceStatus() const { return status; }
    PatchStorage& getPatchStorage() const { return storage; }
    PatchCompatibility& getPatchCompatibility() const { return compatibility; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

    void stateChanged() override;
    void effectListChanged() override;
    void patchListChanged() override;

private:
    class StateWatch;

    static PoolIndexStore::Schema schema();
    juce::ValueTree rebuildFromFiles() const;
    void recoverFromTemp();
    void migrateOlderVersion();

    /** The node's file in "Patches"; an invalid File for a "filename" that is not one plain name. */
    static juce::File fileOfNode (const juce::ValueTree& node);
    static juce::File writePatchFileAt (const DevicePatch& patch, const juce::File& folder,
                                        const juce::String& prefix, juce::int64 milliseconds, bool addTime);
    bool storePatch (const DevicePatch& patch, juce::ValueTree& parent, int index, int slot);
    /** addPatchGroup's work: whether each patch was stored. A backup of the device records each
        patch's slot and says what it left out. */
    std::vector<bool> addPatches (const std::vector<DevicePatch>& patches, int index, bool isBackup,
                                  juce::String& groupName, bool fromDevice);
    /** importPatchFiles' work: the files whose patches were stored. */
    std::vector<juce::File> importFiles (const juce::StringArray& paths, const juce::String& groupName,
                                         bool isBackup);

    void closeRestoreMessage();
    void restoreFinished (int serial, std::vector<uint32_t> failedSlots, bool neverStarted);
    void restoreStateChanged();
    void showFailure (const juce::String& message);

    DeviceStatus& status;
    PatchStorage& storage;
    PatchCompatibility& compatibility;
    CurrentModelName& modelName;

    juce::TreeView treeView;
    std::unique_ptr<PatchPoolItem> rootItem;
    bool restoringBackup = false;
    std::function<juce::Time()> clock;

    PoolIndexStore store;
    PoolTempFolder temp;
    juce::Component::SafePointer<juce::DialogWindow> restoreMessage;
    juce::Component::SafePointer<juce::DialogWindow> failureMessage;
    int restoreSerial = 0;
    std::vector<uint32_t> lastRestoreFailures;
    std::vector<uint32_t> lastBackupFailures;
    std::unique_ptr<StateWatch> stateWatch;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPoolComponent)
};
