#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "app/widgets/TWInlineEditableTableListBox.h"
#include "controller/DeviceStatus.h"
#include "controller/ImpulseResponseSlots.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "device/TrackedThreads.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class IRPoolComponent;

/**
    The IR page's table of the device's impulse-response slots: one row per slot ("IR Number",
    "IR Category", "IR Name"), the first factoryCount rows FACTORY, the rest USER. A USER name is
    renamed in place (9 characters) through analyzeIR; IR Pool items and WAV files dropped on USER
    rows are loaded into consecutive slots from the row under the drop.

    Row i is slot i: each installed record of category 0x1B gives the row of its own slot (its id
    - 0x1B000010), named from the slot list's entry for that slot when there is one.

    Each drop's loads run on one worker thread of the list's own, behind the button-less "Importing
    IRs..." message that the list closes itself when the worker is done; a failed load skips the
    rest and shows "Invalid IR data." The worker touches no component: it reaches the list through
    a liveness token and the hand-over, and stops after its current file once the list goes; the
    destructor waits for it.

    Threads: message thread; the delegate callbacks arrive on the controller's threads and are
    handed over (MessageThreadHandOver). It leaves the delegates first when it goes.
*/
class IRListComponent : public TWInlineEditableTableListBox,
                        public juce::TableListBoxModel,
                        public juce::DragAndDropTarget,
                        public juce::FileDragAndDropTarget,
                        public TonewrightDeviceDelegate,
                        public juce::ChangeBroadcaster
{
public:
    struct IRRow
    {
        std::string name;
        bool inUse = false;
    };

    enum ColumnId
    {
        numberColumn = 1,
        categoryColumn = 2,
        nameColumn = 3
    };

    static constexpr int rowHeight = 56;
    static constexpr int headerHeight = 35;
    static constexpr int nameLength = 9;
    /** Slots are sent as two 7-bit bytes. */
    static constexpr uint32_t slotLimit = 1u << 14;

    static constexpr const char* inUseBadge = "ir_in_use.png";

    IRListComponent (DeviceStatus& status, ImpulseResponseSlots& slots);
    ~IRListComponent() override;

    /** Set once by the page. */
    void setIRPool (IRPoolComponent* pool) { irPool = pool; }

    /** Rebuilds the rows from the controller's records, names and factory count. */
    void refreshRows();

    const std::vector<IRRow>& getRows() const { return rows; }
    int getFactoryCount() const { return factoryCount; }
    int getDropIndex() const { return dropIndex; }
    int getDraggedCount() const { return draggedCount; }
    bool isDragActive() const { return dragActive; }
    int getLastClickedRow() const { return lastClickedRow; }

    /** Whether the row is outlined as a target of the drag under way. */
    bool isDropTarget (int row) const;

    /** The progress message while an import runs; null otherwise. */
    juce::DialogWindow* getProgressWindow() const { return progressWindow.getComponent(); }
    /** From a drop that started loads until the list has heard that they are over. */
    bool isImporting() const { return importing; }

    /** The name as the device keeps it: UTF-8, at most 9 bytes, never a split character. */
    static std::string deviceName (const juce::String& name);

    // TWInlineEditableTableListBox
    juce::String getCellText (int columnId, int row) override;
    void cellTextEdited (int columnId, int row, const juce::String& text) override;

    // Component
    void paintOverChildren (juce::Graphics& g) override;

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height,
                             bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height,
                    bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existing) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    /** A click on a row: remembered, and that row and the one before repainted. */
    void listBoxItemClickedAt (int row);

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // TonewrightDeviceDelegate, on the controller's threads
    void stateChanged() override;
    void irListChanged() override;

private:
    struct Load
    {
        juce::File file;
        std::string name;
    };

    void updateDropIndex (int x, int y);
    void resetDrag();
    /** Shows the progress message and starts one worker for the loads from slot first. */
    void startImport (std::vector<Load> loads, int first);
    /** On the message thread once a worker is done. */
    void importFinished (bool failed);
    void closeProgressMessage();
    void showInvalidIRError();

    DeviceStatus& status;
    ImpulseResponseSlots& slots;
    IRPoolComponent* irPool = nullptr;
    int lastClickedRow = -1;
    std::vector<IRRow> rows;
    bool dragActive = false;
    int draggedCount = 0;
    int dropIndex = -1;
    int factoryCount = 50;

    juce::Component::SafePointer<juce::DialogWindow> progressWindow;
    bool importing = false;
    /** Cleared when the list goes; the workers stop after their current file. */
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    TrackedThreads workers;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRListComponent)
};
