#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "catalogue/formats/ClipData.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "libraries/store/PoolIndexStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ClipOperations;
class ClipboardLabelCellComponent;
class DeviceStatus;

/**
    The Clipboard on the editor page: the table of clips (runs of effect units kept as ".vclp" files
    in the "Clipboard" library folder) with their number, name, DSP load and a strip of their effect
    icons. The rows' order lives in the index "Clips.db" (a "root" node with one "ClipboardItem" per
    row: "filename", the clip file's plain name in the folder, and "usage", its number of effect ids),
    kept by a PoolIndexStore: written whole after every change, read with checks, and rebuilt from the
    folder's clip files when it is damaged.

    Rows come from clips made by the editor page (addClipboardFile) and from one ".vclp" file dropped
    from the desktop (copied in under a new name); they are reordered by dragging ("ClipboardItem"),
    renamed in place and deleted from the row menu. The index's rows, the clip records and the icon
    strips always have the same length. Records and strips are read afresh when the device is
    Connected and whenever its effect list changes; before that the rows are empty.

    Threads: everything runs on the message thread. The device callbacks arrive on controller threads
    and only post the refresh (MessageThreadHandOver), which reads the controller afresh; the view
    leaves the delegates first when it goes.

    Failures: a row whose file is missing or unreadable shows empty cells; a file outside the folder is
    never deleted or renamed; a rename rewrites only a clip file that reads now, changing only its name;
    a failed index write keeps the previous "Clips.db" (logged).
*/
class ClipboardComponent : public juce::TableListBox,
                           public juce::TableListBoxModel,
                           public juce::DragAndDropTarget,
                           public juce::FileDragAndDropTarget,
                           public TonewrightDeviceDelegate
{
public:
    /** The description of a row drag. */
    static constexpr const char* dragDescription = "ClipboardItem";
    static constexpr int rowHeight = 67;
    static constexpr int headerHeight = 35;

    /** Reads "Clips.db" (writing an empty one when there is none) and joins the delegates. */
    ClipboardComponent (DeviceStatus& status, ClipOperations& clipOperations);
    ~ClipboardComponent() override;

    /** "Clipboard" in the libraries' folder. */
    static juce::File getClipboardFolder();

    /** A row's number as shown: row + 1, at least three digits. */
    static juce::String formatRowNumber (int row);

    /** Appends a row for a clip file directly in the folder and writes the index; false, and nothing
        changed, for a file elsewhere or missing. The new row is not selected. */
    bool addClipboardFile (const juce::File& file);

    /** The current clip (the row last clicked) as the overview and the editor page ask for it; the
        empty answer when there is none or its row has gone. */
    juce::String getSelectedFileName() const;
    juce::String getSelectedName() const;
    int getSelectedUsage() const;
    bool isSelectedCompatible() const;
    /** The editing patch's load plus the clip's, in percent. */
    float getSelectedDspLoad() const;

    /** The editing patch's DSP load as a fraction of the device's capacity. */
    void setEditingPatchLoad (float load);

    /** Reads every row's clip file and renders its strip again. */
    void refreshItems();

    /** Renames the clip of the row (column 2 only): the file is read now, its name changed and the
        file rewritten whole; false when the row's file does not read (it is left as it was). */
    bool renameItem (int columnId, int row, const juce::String& text);

    /** Removes the row and deletes its clip file when that is a file of the folder; false for a row
        that does not exist. */
    bool deleteItem (int row);

    /** The row's icon strip for the clip, at the "Icons" column's width and the row height. */
    juce::Image renderClipImage (const ClipData& clip) const;

    /** What the rows hold, for the views that show them. */
    const juce::ValueTree& getIndex() const { return tree; }
    const ClipData* getRowClip (int row) const;
    juce::Image getRowImage (int row) const;
    int getCurrentRow() const { return currentRow; }
    const PoolIndexStore& getStore() const { return store; }

    // juce::Component
    void paintOverChildren (juce::Graphics& g) override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listWasScrolled() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& event) override;

    // juce::FileDragAndDropTarget
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;

    // TonewrightDeviceDelegate
    void stateChanged() override;
    void effectListChanged() override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    static PoolIndexStore::Schema schema();
    juce::ValueTree rebuildFromFiles();
    void loadClipsDb();
    bool saveClipsDb();
    void addClipboardItem (const juce::String& fileName, int usage);
    /** The row's clip file when "filename" is a plain name of a file in the folder; else an empty File. */
    juce::File fileOfRow (int row) const;
    bool hasCurrentClip() const;
    void setInsertIndex (juce::Point<int> position);
    static void menuResult (int result, ClipboardComponent* list, int row);

    DeviceStatus& status;
    ClipOperations& clipOperations;
    PoolIndexStore store;

    std::vector<juce::Image> rowImages;
    std::vector<ClipData> clips;
    int currentRow = -1;
    juce::ValueTree tree{ "root" };
    bool itemDragOver = false;
    bool fileDragOver = false;
    int insertIndex = -1;
    float editingPatchLoad = 0.0f;
    std::unique_ptr<ClipboardLabelCellComponent> nameEditor;
    MessageThreadHandOver handOver{ *this };
};
