#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "app/widgets/TWInlineEditableTableListBox.h"
#include "catalogue/formats/DevicePatch.h"
#include "controller/DeviceStatus.h"
#include "controller/PatchSaving.h"
#include "controller/PatchSelection.h"
#include "controller/PatchStorage.h"
#include "controller/TonewrightDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class PatchPoolComponent;

/**
    The table of the device's patch slots (number, name, comment), in one of two flavours chosen at
    construction. On the editor page it chooses the editing patch (asking first whether unsaved edits
    are to be saved) and follows the patch the device reports; on the patch page it auditions the
    patch clicked, edits names and comments in place, reorders rows by dragging, takes Patch Pool
    items and ".vpch" files dropped on it, and offers the Patch Pool operations in a menu. Every
    change to the device's patches goes through the application's undo history.

    The rows are a snapshot of the controller's patch list, rebuilt when the device is Connected and
    after every patch-list, effect-list or editing-patch report; they are emptied when the device
    disconnects, unloads or initialises. Names and comments are edited in place
    (TWEditableLabelCellComponent: 10 characters for a name, 200 for a comment).

    The "Save Changes" question is asked for the slot last selected, else for the editing slot; with
    neither inside the device's list no dialog opens and the answer is no. The editor page handles a
    key press only Timing::patchListKeyIntervalMs after the last one it handled, until the device
    reports the new editing patch.

    A drop of ".vpch" files shows "Importing patches..." while the controller writes them; the list
    closes that message itself (it keeps its window) on the next patch-list report, when the device
    disconnects or unloads, or at once when the write could not be started. It never dismisses other
    modal components for that.

    Threads: message thread, except the delegate callbacks, which hand their work over
    (MessageThreadHandOver) and read the controller afresh there, and selectCurrentPatch and
    clearSelection, which may be called on any thread and then run on the message thread later. The
    two dialogs run modal loops on the message thread; the list may go while they are open, and
    nothing of it is touched after they return in that case. The concerns outlive the list.
*/
class PatchListComponent : public TWInlineEditableTableListBox,
                           public juce::TableListBoxModel,
                           public juce::DragAndDropTarget,
                           public juce::FileDragAndDropTarget,
                           public TonewrightDeviceDelegate,
                           public juce::ChangeBroadcaster
{
public:
    /** The drag description of the list's own rows (patch page only). */
    static constexpr const char* dragDescription = "PatchListRows";

    struct Row
    {
        std::string name;
        std::string comment;
        bool hasMissingEffects = false;
    };

    enum ColumnId
    {
        numberColumn = 1,
        nameColumn = 2,
        commentColumn = 3
    };

    enum MenuItem
    {
        saveToPoolItem = 1,
        readFromPoolItem = 2,
        undoItem = 3,
        propertiesItem = 4
    };

    static constexpr int rowHeight = 56;
    static constexpr int headerHeight = 35;
    static constexpr int nameLength = 10;
    static constexpr int commentLength = 200;

    /** Asks whether the edits go into the slot; true when they were saved. Production: the "Save
        Changes" dialog, waited for in a modal loop. */
    using SaveQuestion = std::function<bool (uint32_t slot)>;
    /** Lets the user edit the patch's name and comment; true when they were changed. Production: the
        "Patch Properties" dialog, waited for in a modal loop. */
    using PropertiesEditor = std::function<bool (DevicePatch& patch)>;

    PatchListComponent (bool onEditorPage, DeviceStatus& status, PatchStorage& storage, PatchSaving& saving,
                        PatchSelection& selection);
    ~PatchListComponent() override;

    /** The Patch Pool the patch page's list works with; null on the editor page. */
    void setPatchPool (PatchPoolComponent* pool);

    /** Editor page: selects the row of the editing slot (forceNotify: tells it even when the row was
        selected already). Any thread. */
    void selectCurrentPatch (bool forceNotify);
    /** Editor page: no row selected or current. Any thread. */
    void clearSelection();

    /** Rebuilds the rows from the device's patch list. */
    void refreshRows();

    bool isOnEditorPage() const { return onEditorPage; }
    const std::vector<Row>& getRows() const { return rows; }
    int getCurrentRow() const { return currentRow; }
    /** The row last handed to selectedRowsChanged; -1 before any. */
    int getLastSelectedRow() const { return selectedRow; }

    bool isDragActive() const { return dragActive; }
    int getDropCount() const { return dropCount; }
    int getDropIndex() const { return dropIndex; }
    /** The slots the drop hovering now would write, first and last; nothing when none. */
    std::optional<std::pair<int, int>> getDropTargetSlots() const;

    bool isImporting() const { return importing; }
    /** The "Importing patches..." window while it is open. */
    juce::DialogWindow* getImportWindow() const { return importWindow.getComponent(); }

    void setSaveQuestion (SaveQuestion question) { saveQuestion = std::move (question); }
    void setPropertiesEditor (PropertiesEditor editor) { editProperties = std::move (editor); }

    /** The slot the save question is about: the row last selected, else the editing slot, when it is
        inside the device's list. */
    std::optional<uint32_t> saveQuestionSlot() const;
    /** Asks the save question for that slot; false, with nothing shown, without one. */
    bool showSaveChangesDialog();
    /** Edits the current row's name and comment; a change is written as one undo transaction. */
    void showPatchProperties();

    /** A click on a row: it becomes current; on the patch page a popup click opens the menu. */
    void listBoxItemClicked (int row, const juce::MouseEvent& e);
    void listBoxItemClickedAt (int row, bool popupClick);

    /** The patch page's menu for a row, shown at the mouse; nothing on the editor page. */
    void showPopupMenu (int row);
    juce::PopupMenu buildPopupMenu() const;
    void menuItemChosen (int result, int row);

    // Component
    bool keyPressed (const juce::KeyPress& key) override;
    void paintOverChildren (juce::Graphics& g) override;

    // ListBox
    juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;

    // TWInlineEditableTableListBox
    juce::String getCellText (int columnId, int row) override;
    void cellTextEdited (int columnId, int row, const juce::String& text) override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height,
                             bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height,
                    bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existing) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;
    void listWasScrolled() override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& selectedRows) override;

    // TonewrightDeviceDelegate
    void stateChanged() override;
    void effectListChanged() override;
    void patchListChanged() override;
    void editingPatchChanged() override;
    void editorPageLeft() override;

    // juce::DragAndDropTarget, juce::FileDragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    /** The device patch of a row, as the controller has it now. */
    std::optional<DevicePatch> devicePatch (int row) const;
    /** Runs the work now on the message thread, else hands it over. */
    void onMessageThread (std::function<void()> work);

    void beginDrag (int count, juce::Point<int> position);
    void moveDrag (juce::Point<int> position);
    void endDrag();

    void reorderSelectedRows (int insertion);
    void importFiles (const juce::StringArray& files, int insertion);
    void closeImportMessage();

    bool askToSave (uint32_t slot);
    bool editInDialog (DevicePatch& patch);

    DeviceStatus& status;
    PatchStorage& storage;
    PatchSaving& saving;
    PatchSelection& selection;

    PatchPoolComponent* patchPool = nullptr;
    /** Millisecond counter at the last key handled on the editor page; 0: none since the device last
        reported the editing patch. */
    std::atomic<uint32_t> lastKeyTime{ 0 };
    int selectedRow = -1;
    int currentRow = -1;
    std::vector<Row> rows;
    bool dragActive = false;
    bool fileDrag = false;
    int dropCount = 0;
    int dropIndex = -1;
    bool onEditorPage;
    bool importing = false;
    juce::Component::SafePointer<juce::DialogWindow> importWindow;

    SaveQuestion saveQuestion;
    PropertiesEditor editProperties;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchListComponent)
};
