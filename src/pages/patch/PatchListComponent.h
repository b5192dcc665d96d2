#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "controller/DeviceStatus.h"
#include "controller/PatchSaving.h"
#include "controller/PatchSelection.h"
#include "controller/PatchStorage.h"
#include "controller/TonewrightDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    Message thread, except the delegate callbacks, which hand their work over and read the
    controller afresh there.
*/
class PatchListComponent : public juce::TableListBox,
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

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height,
                             bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height,
                    bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    // TonewrightDeviceDelegate
    void stateChanged() override;
    void effectListChanged() override;
    void patchListChanged() override;
    void editingPatchChanged() override;
    void editorPageLeft() override;

    // juce::DragAndDropTarget, juce::FileDragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    DeviceStatus& status;
    PatchStorage& storage;
    PatchSaving& saving;
    PatchSelection& selection;

    PatchPoolComponent* patchPool = nullptr;
    int selectedRow = -1;
    int currentRow = -1;
    std::vector<Row> rows;
    bool onEditorPage;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchListComponent)
};
