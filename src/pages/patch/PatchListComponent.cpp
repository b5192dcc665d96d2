/*
 * Shows the device's patches as a table and turns renames, reorders and file drops into undoable
 * actions on the device's storage. A row number is also the device slot; painting uses the copy
 * made by refreshRows, while edits read the storage again. One class serves two pages: with
 * onEditorPage set, selecting a row picks the patch to edit and may first ask to save; otherwise
 * rows have a popup menu and take drops. Device callbacks post their work to the message thread.
 * The modal questions run a nested message loop, so their callers check afterwards that the
 * component still exists.
 */
#include "pages/patch/PatchListComponent.h"

#include "app/dialogs/PatchPropertiesComponent.h"
#include "app/dialogs/SavePatchDialogComponent.h"
#include "app/dialogs/TWDialogComponent.h"
#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "app/widgets/DeviceScreen.h"
#include "app/widgets/DeviceText.h"
#include "app/widgets/FollowDeviceState.h"
#include "app/widgets/TWEditableLabelCellComponent.h"
#include "app/widgets/TableColumn.h"
#include "constants/Timing.h"
#include "constants/ViewColours.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/undo/ChangeDevicePatchNameComment.h"
#include "libraries/undo/ReplaceAllDevicePatchesUndoAction.h"
#include "libraries/undo/UndoHistory.h"
#include "libraries/undo/WritePatchesToDeviceUndoAction.h"
#include "pages/patch/PatchReorder.h"

#include <algorithm>
#include <iostream>

namespace
{
const juce::Colour dialogBackground (28, 32, 38);
const juce::Colour commentEditingBackground (200, 210, 225);

constexpr const char* warningBadge = "warning_badge.png";
constexpr const char* poolPatchDescription = "PatchPoolItem";
constexpr const char* poolGroupDescription = "PatchPoolGroup";

constexpr int dialogWidth = 352;
constexpr int saveDialogHeight = 124;
constexpr int propertiesDialogHeight = 347;
constexpr int importDialogHeight = 124;
constexpr int titleBarHeight = 24;

const TableColumn columns[] = {
    { PatchListComponent::numberColumn, "Patch Number", 128, 128, 128, false },
    { PatchListComponent::nameColumn, "Patch Name", 192, 192, 192, false },
    { PatchListComponent::commentColumn, "Comment", 400, 200, 4000, true },
};

bool isPoolDescription (const juce::String& description)
{
    return description == poolPatchDescription || description == poolGroupDescription;
}

/** Slots from first on that count patches fill in a list of size; nothing when none fits. */
std::optional<std::pair<int, int>> slotRange (int first, int count, int size)
{
    // With 10 slots, first 8 and count 4 give slots 8 and 9, as the excess is cut off. First 10
    // gives a last of 9, which lies before it, so nothing fits.
    const int last = std::min (first + count, size) - 1;
    if (first < 0 || count <= 0 || last < first)
        return std::nullopt;
    return std::make_pair (first, last);
}

void hideCloseButton (juce::DialogWindow& window)
{
    // Only hidden: asking for other title-bar buttons would put the window back on the desktop.
    if (auto* close = window.getCloseButton())
        close->setVisible (false);
    window.setTitleBarHeight (titleBarHeight);
}
} // namespace

PatchListComponent::PatchListComponent (bool editorFlavour, DeviceStatus& deviceStatus,
                                        PatchStorage& patchStorage, PatchSaving& patchSaving,
                                        PatchSelection& patchSelection)
    : TWInlineEditableTableListBox ({}, nullptr)
    , status (deviceStatus)
    , storage (patchStorage)
    , saving (patchSaving)
    , selection (patchSelection)
    , onEditorPage (editorFlavour)
{
    setRowHeight (rowHeight);
    setHeaderHeight (headerHeight);
    setMultipleSelectionEnabled (true);

    auto& header = getHeader();
    TableColumn::addAll (header, columns);
    header.setStretchToFitActive (true);

    // showSaveChangesDialog and showPatchProperties go through these two members instead of
    // calling the dialogs directly, and take an empty one as "no".
    saveQuestion = [this] (uint32_t slot) { return askToSave (slot); };
    editProperties = [this] (DevicePatch& patch) { return editInDialog (patch); };

    // The base class was built without a model because this part of the object did not exist yet;
    // by now the members that the table asks about do.
    setModel (this);
    status.addDelegate (this);
}

PatchListComponent::~PatchListComponent()
{
    // Leaving the delegates comes first, so that no further device event is posted while the rest
    // is taken down.
    status.removeDelegate (this);
    closeImportMessage();
    // The table outlives this model part of the object while it goes.
    setModel (nullptr);
}

void PatchListComponent::setPatchPool (PatchPoolComponent* pool)
{
    patchPool = pool;
}

std::optional<DevicePatch> PatchListComponent::devicePatch (int row) const
{
    // The table reports -1 for no row; the cast would turn that into slot 4294967295.
    if (row < 0)
        return std::nullopt;
    return storage.getDevicePatch ((uint32_t) row);
}

void PatchListComponent::onMessageThread (std::function<void()> work)
{
    // On the message thread the work is done before this returns; from any other thread it happens
    // later, so a caller there cannot count on its effect.
    if (juce::MessageManager::existsAndIsCurrentThread())
        work();
    else
        handOver.post (std::move (work));
}

// ---------------------------------------------------------------------------------------------------
// Rows and selection

void PatchListComponent::refreshRows()
{
    // Painting and cell texts use this copy, so the list looks the same until the next refresh
    // even if the storage changes meanwhile.
    rows.clear();

    for (const auto& patch : storage.getDevicePatches())
        rows.push_back ({ patch.name, patch.comment, !patch.missingEffectIds.empty() });

    // Makes the table ask for the row count and the cells again; the repaint covers what is drawn
    // directly, such as numbers and badges.
    updateContent();
    repaint();
}

void PatchListComponent::selectCurrentPatch (bool forceNotify)
{
    if (!onEditorPage)
        return;

    onMessageThread (
        [this, forceNotify]
        {
            // Read inside the work, as both values may have changed while it was waiting in the
            // queue.
            const int editing = selection.getEditingPatchIndex();
            const int count = getNumRows();
            if (editing < 0 || editing >= count)
                return;

            if (forceNotify && currentRow >= 0 && currentRow < count && getSelectedRow (0) == currentRow)
            {
                // The table tells nothing for a selection that did not change.
                selectedRowsChanged (editing);
                return;
            }

            // Set before selectRow, which may call selectedRowsChanged before it returns. The row
            // is scrolled into view and replaces any other selection.
            currentRow = std::min (editing, count - 1);
            selectRow (currentRow, false, true);
        });
}

void PatchListComponent::clearSelection()
{
    if (!onEditorPage)
        return;

    onMessageThread (
        [this]
        {
            // With -1, devicePatch finds nothing, so neither the properties dialog nor the
            // question on leaving the page has a patch to work on.
            currentRow = -1;
            deselectAllRows();
        });
}

void PatchListComponent::selectedRowsChanged (int row)
{
    // Deselecting reports row -1, which ends here and leaves selectedRow at the last real choice.
    auto patch = devicePatch (row);
    if (!patch)
        return;

    if (onEditorPage)
    {
        if (selection.isEditingPatchModified() && !selection.isAutoSaveOn())
        {
            // The question runs a message loop in which this component may be deleted, so no
            // member may be touched before the check.
            juce::Component::SafePointer<PatchListComponent> self (this);
            const bool saved = showSaveChangesDialog();
            if (self == nullptr)
                return;
            if (!saved)
                selection.ResetCurrentPatchToUnedited();
        }

        // Read again after the question: a save may have written the slot, a disconnect emptied
        // the list.
        patch = devicePatch (row);
        if (!patch)
            return;
        // The last argument tells whether the chosen row is the patch that is already being
        // edited.
        selection.SelectEditingPatch (*patch, false, row == selection.getEditingPatchIndex());
        repaint();
    }
    else
    {
        selection.selectPatch (*patch);
        // Listeners are told asynchronously, after this method has returned.
        sendChangeMessage();
    }

    // Updated last on purpose: while the question above is open, selectedRow still names the
    // previous patch, and that is the slot saveQuestionSlot offers for saving.
    selectedRow = row;
    if (patchPool != nullptr)
        patchPool->selectedDeviceSlot = row;
}

void PatchListComponent::cellClicked (int rowNumber, int, const juce::MouseEvent& e)
{
    // Clicks on a cell take the same path as clicks on the row itself.
    listBoxItemClicked (rowNumber, e);
}

void PatchListComponent::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // A click with Ctrl held counts as a popup click on whatever platform this runs.
    listBoxItemClickedAt (row, e.mods.isRightButtonDown() || e.mods.isCtrlDown());
}

void PatchListComponent::listBoxItemClickedAt (int row, bool popupClick)
{
    // currentRow is the row last clicked, which can differ from the table's selection when several
    // rows are selected; the properties dialog works on it.
    const int previous = currentRow;
    currentRow = row;
    repaintRow (row);
    repaintRow (previous);

    if (!onEditorPage && popupClick)
        showPopupMenu (row);
}

void PatchListComponent::listWasScrolled() {}

juce::var PatchListComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    // The list box starts no drag for an empty description, so rows on the editor page stay put.
    if (onEditorPage)
        return {};
    return dragDescription;
}

bool PatchListComponent::keyPressed (const juce::KeyPress& key)
{
    if (onEditorPage)
    {
        // The device cannot answer a selection faster than this; a key press before then is used up.
        const auto now = juce::Time::getMillisecondCounter();
        // The unsigned subtraction stays right when the millisecond counter wraps: now 5 and last
        // 4294967290 give 11.
        const auto last = lastKeyTime.load();
        // A negative setting counts as 0, and an interval of 0 holds no key back.
        const auto interval = (uint32_t) std::max (0, Timing::get().patchListKeyIntervalMs.load());
        if (last != 0 && now - last < interval)
            return true;
        // 0 is reserved for "no key waiting", the value editingPatchChanged stores, so a counter
        // that happens to read 0 is kept as 1.
        lastKeyTime.exchange (now == 0 ? 1 : now);
    }

    return juce::TableListBox::keyPressed (key);
}

// ---------------------------------------------------------------------------------------------------
// Painting

int PatchListComponent::getNumRows()
{
    return static_cast<int> (rows.size());
}

std::optional<std::pair<int, int>> PatchListComponent::getDropTargetSlots() const
{
    // A dropCount of 0 means that rows of this list are being moved; paintRowBackground then draws
    // a line between rows instead of outlining slots.
    if (!dragActive || dropCount <= 0 || dropIndex < 0)
        return std::nullopt;

    const int size = (int) rows.size();
    // Files dropped before the first row go to slot 0, just as for index 1; importFiles works out
    // its first slot the same way.
    if (fileDrag)
        return slotRange (std::max (dropIndex, 1) - 1, dropCount, size);
    if (dropIndex == 0)
        return std::nullopt; // a pool drop before the first row writes nothing
    // Index 5 with 3 pool patches marks slots 4 to 6, starting at the slot that itemDropped passes
    // on.
    return slotRange (dropIndex - 1, dropCount, size);
}

void PatchListComponent::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height,
                                             bool rowIsSelected)
{
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;

    auto& header = getHeader();
    g.setColour (patchListBankColour (rowNumber, selection.getPatchesPerGroup()));
    // These are positions on the screen, not column ids: the number and the name share the bank
    // colour. The 4 pixels taken off leave gaps between cells and between rows.
    for (int position = 0; position < 2; ++position)
    {
        const auto cell = header.getColumnPosition (position);
        g.fillRect (cell.getX(), 0, cell.getWidth() - 4, height - 4);
    }

    if (rows[(size_t) rowNumber].hasMissingEffects)
    {
        // Drawn at half size. With the number column 128 wide, x = 144 puts the badge 16 pixels
        // into the name column, within the left border of the name's text.
        const auto badge = getAppPicture (warningBadge);
        if (badge.isValid())
            g.drawImageTransformed (badge, juce::AffineTransform::scale (0.5f).translated (144.0f, 20.0f));
    }

    if (rowNumber % 2 != 0)
    {
        const auto cell = header.getColumnPosition (2);
        g.setColour (patchListOddRowColour);
        g.fillRect (cell.getX(), 0, cell.getWidth() - 4, height);
    }

    if (rowIsSelected)
    {
        g.setColour (patchListSelectionColour);
        g.drawRect (0, 0, width - 1, height - 4, 2);
    }

    if (!dragActive)
        return;

    g.setColour (patchListDropMarkerColour);
    // Slots that would be overwritten are outlined. A move shows a line in the gap instead: index
    // 0 at the top of row 0, index 3 at the bottom of row 2.
    if (dropCount > 0)
    {
        if (const auto slots = getDropTargetSlots();
            slots && rowNumber >= slots->first && rowNumber <= slots->second)
            g.drawRect (0, 0, width - 1, height - 4, 2);
    }
    else if (dropIndex == 0 && rowNumber == 0)
    {
        g.fillRect (0, 0, width, 2);
    }
    else if (dropIndex > 0 && rowNumber == dropIndex - 1)
    {
        g.fillRect (0, height - 3, width, 2);
    }
}

void PatchListComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int, bool)
{
    // Names and comments are child components that draw themselves, so the number is the one
    // column painted here.
    if (columnId != numberColumn || rowNumber < 0 || rowNumber >= (int) rows.size())
        return;

    g.setFont (getAppFont (27.0f, juce::Font::bold));
    g.setColour (patchListTextColour);
    g.drawText (juce::String (saving.getPatchNumberString ((uint32_t) rowNumber)), 8, 0, width - 16,
                getRowHeight(), juce::Justification::centred, false);
}

void PatchListComponent::paintOverChildren (juce::Graphics& g)
{
    juce::TableListBox::paintOverChildren (g);

    // Painted after the children, as the name and comment cells would otherwise cover the device
    // screen.
    if (!status.isConnected())
        drawDeviceScreen (g, getWidth(), getHeight(), status.getState());
}

juce::ScaledImage PatchListComponent::createSnapshotOfRows (const juce::SparseSet<int>& dragged, int& x,
                                                            int& y)
{
    juce::Rectangle<int> area;
    // Rows scrolled out of sight have no component, so they neither enlarge the area nor appear in
    // the picture.
    for (int i = 0; i < dragged.size(); ++i)
        if (auto* row = getComponentForRowNumber (dragged[i]))
            area = area.getUnion (getLocalArea (row, row->getLocalBounds()));

    area = area.getIntersection (getLocalBounds());
    // The caller gets the picture's top left corner in this list's coordinates, which keeps it
    // under the mouse where the rows were.
    x = area.getX();
    y = area.getY();

    // An image needs at least one pixel each way, even if no dragged row is visible.
    juce::Image snapshot (juce::Image::ARGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()),
                          true);
    for (int i = 0; i < dragged.size(); ++i)
    {
        if (auto* row = getComponentForRowNumber (dragged[i]))
        {
            juce::Graphics g (snapshot);
            // Moves the origin to the row's place in the picture: with the area starting at y =
            // 96, a row at y = 144 is drawn at 48.
            g.setOrigin (getLocalPoint (row, juce::Point<int>()) - area.getPosition());
            if (g.reduceClipRegion (row->getLocalBounds()))
            {
                // The layer fades the row as a whole, so overlapping children do not show through
                // one another.
                g.beginTransparencyLayer (0.3f);
                row->paintEntireComponent (g, false);
                g.endTransparencyLayer();
            }
        }
    }

    return juce::ScaledImage (snapshot);
}

// ---------------------------------------------------------------------------------------------------
// Cells

juce::Component* PatchListComponent::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                              juce::Component* existing)
{
    if (columnId != nameColumn && columnId != commentColumn)
    {
        // The table hands over ownership of the existing component: it must either be returned or
        // be deleted here.
        delete existing;
        return nullptr;
    }

    // A reused cell keeps the fonts, colours and limits it was made with, so just its row and
    // column are set again.
    auto* cell = dynamic_cast<TWEditableLabelCellComponent*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new TWEditableLabelCellComponent (this);

        if (columnId == nameColumn)
        {
            cell->setFont (getAppFont (27.0f, juce::Font::bold));
            cell->setColour (juce::Label::textColourId, patchListTextColour);
            cell->setMaxLength (nameLength);
            cell->setBorderSize (juce::BorderSize<int> (10, 32, 10, 32));
        }
        else
        {
            cell->setFont (getAppFont (15.0f, juce::Font::plain));
            cell->setColour (juce::Label::textColourId, patchListDimTextColour);
            cell->setColour (juce::Label::backgroundWhenEditingColourId, commentEditingBackground);
            cell->setMaxLength (commentLength);
            cell->setBorderSize (juce::BorderSize<int> (10, 16, 10, 16));
        }
    }

    cell->setRowAndColumn (rowNumber, columnId);
    return cell;
}

juce::String PatchListComponent::getCellText (int columnId, int row)
{
    // A cell may still ask for its text after the rows were cleared on a disconnect.
    if (row < 0 || row >= (int) rows.size())
        return {};
    if (columnId == nameColumn)
        return textFromDeviceBytes (rows[(size_t) row].name);
    if (columnId == commentColumn)
        return textFromDeviceBytes (rows[(size_t) row].comment);
    return {};
}

void PatchListComponent::cellTextEdited (int columnId, int row, const juce::String& text)
{
    if (columnId != nameColumn && columnId != commentColumn)
        return;

    // Unsaved edits are settled before the comment is written: saved at once with auto-save on,
    // otherwise by asking. A refusal drops the comment change.
    if (columnId == commentColumn && onEditorPage && selection.isEditingPatchModified())
    {
        if (selection.isAutoSaveOn())
        {
            saving.Save (PatchSaving::SaveCommand::saveToSlot, -1);
        }
        else
        {
            juce::Component::SafePointer<PatchListComponent> self (this);
            const bool saved = showSaveChangesDialog();
            if (self == nullptr)
                return;
            if (!saved)
            {
                refreshRows(); // the cell shows the old comment again
                return;
            }
        }
    }

    // A name goes to the device's edit buffer there: into any other row it would rename the patch
    // being edited instead.
    if (columnId == nameColumn && onEditorPage && row != selection.getEditingPatchIndex())
    {
        // Nothing was written, so the refresh puts the stored name back into the cell.
        refreshRows();
        return;
    }

    // The other text as the device has it now, not as the rows showed it.
    const auto patch = devicePatch (row);
    // The patch may be gone by now, for instance if the device was disconnected while the question
    // was open.
    if (!patch)
    {
        refreshRows();
        return;
    }

    auto& history = *getUndoManager();
    // Starts an undo step of its own, so that one undo takes back this edit and not the one before
    // it.
    history.beginNewTransaction();
    // The action takes both texts, so the one that was not edited goes along unchanged. The last
    // argument is true just for a name edited on the editor page.
    if (columnId == nameColumn)
        history.perform (new ChangeDevicePatchNameComment (
            storage, (uint32_t) row, text, textFromDeviceBytes (patch->comment), onEditorPage));
    else
        history.perform (new ChangeDevicePatchNameComment (storage, (uint32_t) row,
                                                           textFromDeviceBytes (patch->name), text, false));
    refreshRows();
}

// ---------------------------------------------------------------------------------------------------
// Dialogs

std::optional<uint32_t> PatchListComponent::saveQuestionSlot() const
{
    // The row last selected comes first, then the patch being edited. If selectedRow is -1 and
    // slot 7 is being edited, the answer is 7.
    for (const int slot : { selectedRow, selection.getEditingPatchIndex() })
        if (devicePatch (slot))
            return (uint32_t) slot;
    return std::nullopt;
}

bool PatchListComponent::showSaveChangesDialog()
{
    const auto slot = saveQuestionSlot();
    // Without a slot to save to, the callers go on as if the user had declined.
    if (!slot || !saveQuestion)
        return false;
    return saveQuestion (*slot);
}

bool PatchListComponent::askToSave (uint32_t slot)
{
    // Any modal dialog still open is dismissed first, so that the question does not stack on top
    // of it.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();

    auto* content = new SavePatchDialogComponent (saving, slot);
    content->setSize (dialogWidth, saveDialogHeight);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate ("Save Changes");
    options.dialogBackgroundColour = dialogBackground;
    options.useNativeTitleBar = false;
    options.content.setOwned (content);

    // The window deletes itself when its modal state ends, hence the safe pointer; the content
    // belongs to the window through setOwned.
    juce::Component::SafePointer<juce::DialogWindow> window (options.launchAsync());
    if (window == nullptr)
        return false;
    hideCloseButton (*window);
    // Blocks in a nested message loop until the dialog closes; a non-zero exit value means that
    // the patch was saved.
    return window->runModalLoop() != 0;
}

bool PatchListComponent::editInDialog (DevicePatch& patch)
{
    // The dialog works directly on the caller's patch, which stays valid because the modal loop
    // below holds the caller until the window has closed.
    auto* content = new PatchPropertiesComponent (&patch);
    content->setSize (dialogWidth, propertiesDialogHeight);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate ("Patch Properties");
    options.dialogBackgroundColour = dialogBackground;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.content.setOwned (content);

    juce::Component::SafePointer<juce::DialogWindow> window (options.launchAsync());
    if (window == nullptr)
        return false;
    hideCloseButton (*window);
    return window->runModalLoop() != 0;
}

void PatchListComponent::showPatchProperties()
{
    auto patch = devicePatch (currentRow);
    if (!patch || !editProperties)
        return;

    // Noted before the dialog opens: currentRow may move while the modal loop runs, and the change
    // must go to the patch that was shown.
    const auto slot = (uint32_t) currentRow;
    // Editing a deep copy leaves the original as it is when the dialog is cancelled; accepted
    // texts reach the storage through the undoable action alone.
    auto copy = PatchStorage::deepCopy (*patch);
    juce::Component::SafePointer<PatchListComponent> self (this);
    const bool changed = editProperties (copy);
    if (self == nullptr || !changed)
        return;

    auto& history = *getUndoManager();
    history.beginNewTransaction();
    history.perform (new ChangeDevicePatchNameComment (storage, slot, textFromDeviceBytes (copy.name),
                                                       textFromDeviceBytes (copy.comment), false));
    refreshRows();
}

// ---------------------------------------------------------------------------------------------------
// Menu

juce::PopupMenu PatchListComponent::buildPopupMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (saveToPoolItem, juce::translate ("Save to Patch Pool"));
    // Greyed out unless the pool has at least one patch selected; menuItemChosen tests this again,
    // as the selection may change while the menu is open.
    menu.addItem (readFromPoolItem, juce::translate ("Read from Patch Pool"),
                  patchPool != nullptr && patchPool->getNumSelectedPatches() > 0);
    menu.addItem (undoItem, juce::translate ("Undo"), getUndoManager()->canUndo());
    menu.addItem (propertiesItem, juce::translate ("Properties..."));
    return menu;
}

void PatchListComponent::showPopupMenu (int row)
{
    if (onEditorPage)
        return;

    // The choice arrives after this method has returned, possibly after the component is gone, so
    // the callback holds a safe pointer instead of this.
    juce::Component::SafePointer<PatchListComponent> self (this);
    buildPopupMenu().showMenuAsync (juce::PopupMenu::Options(),
                                    [self, row] (int result)
                                    {
                                        if (self != nullptr)
                                            self->menuItemChosen (result, row);
                                    });
}

void PatchListComponent::menuItemChosen (int result, int row)
{
    switch (result)
    {
        case saveToPoolItem:
        {
            if (patchPool == nullptr)
                return;
            std::vector<DevicePatch> patches;
            // Takes the whole selection, not just the row that was clicked; a row whose slot has
            // no patch any more is skipped.
            const auto chosen = getSelectedRows();
            for (int i = 0; i < chosen.size(); ++i)
                if (auto patch = devicePatch (chosen[i]))
                    patches.push_back (std::move (*patch));
            juce::String groupName;
            patchPool->addPatchGroup (patches, -1, false, groupName);
            break;
        }

        case readFromPoolItem:
            if (patchPool == nullptr || patchPool->getNumSelectedPatches() == 0)
                return;
            patchPool->copySelectedToDevice (row);
            refreshRows();
            break;

        case undoItem:
            // Asked again, since the history may have changed after the menu was built.
            if (getUndoManager()->canUndo())
                getUndoManager()->undo();
            refreshRows();
            break;

        case propertiesItem:
            showPatchProperties();
            break;

        // A menu closed without a choice gives 0 and ends here.
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Drops

bool PatchListComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (onEditorPage || !status.isConnected())
        return false;

    const auto description = details.description.toString();
    // Rows can be moved within their own list; rows from another list with the same description
    // are turned down.
    if (description == dragDescription)
        return details.sourceComponent.get() == this;
    return isPoolDescription (description);
}

bool PatchListComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (onEditorPage || !status.isConnected())
        return false;

    // One file of another type turns down the whole drag. The extension is compared without regard
    // to case.
    for (const auto& path : files)
        if (!juce::File (path).hasFileExtension (".vpch"))
            return false;
    return true;
}

void PatchListComponent::beginDrag (int count, juce::Point<int> position)
{
    dragActive = true;
    dropCount = count;
    // The index names a gap between rows: 0 lies before the first row, n after row n - 1.
    dropIndex = getInsertionIndexForPosition (position.x, position.y);
    repaint();
}

void PatchListComponent::moveDrag (juce::Point<int> position)
{
    // Scrolling comes before the index is worked out, because it moves the rows under the mouse.
    // It starts within 20 pixels of an edge and goes at most 10 pixels per call.
    if (auto* viewport = getViewport())
    {
        const auto inViewport = viewport->getLocalPoint (this, position);
        viewport->autoScroll (inViewport.x, inViewport.y, 20, 10);
    }

    const int index = getInsertionIndexForPosition (position.x, position.y);
    // Mouse moves within the same gap cause no repaint.
    if (index != dropIndex)
    {
        dropIndex = index;
        repaint();
    }
}

void PatchListComponent::endDrag()
{
    // Both leaving and dropping end here, so the next drag starts without a marker or count from
    // this one.
    dragActive = false;
    fileDrag = false;
    dropCount = 0;
    dropIndex = -1;
    repaint();
}

void PatchListComponent::itemDragEnter (const SourceDetails& details)
{
    fileDrag = false;
    const bool fromPool = isPoolDescription (details.description.toString());
    // Rows of this list count as 0, which selects the insertion line over the slot outline.
    beginDrag (fromPool && patchPool != nullptr ? patchPool->getNumSelectedPatches() : 0,
               details.localPosition);
}

void PatchListComponent::itemDragMove (const SourceDetails& details)
{
    moveDrag (details.localPosition);
}

void PatchListComponent::itemDragExit (const SourceDetails&)
{
    endDrag();
}

void PatchListComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDrag = true;
    beginDrag (files.size(), { x, y });
}

void PatchListComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    moveDrag ({ x, y });
}

void PatchListComponent::fileDragExit (const juce::StringArray&)
{
    endDrag();
}

void PatchListComponent::itemDropped (const SourceDetails& details)
{
    // The index last marked is preferred, so the drop lands where the user saw the marker; the
    // position is used when no index is at hand.
    const int insertion =
        dropIndex >= 0 ? dropIndex
                       : getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    const auto description = details.description.toString();

    // Tested again at the drop, as the device may have disconnected during the drag.
    if (insertion >= 0 && isInterestedInDragSource (details))
    {
        if (isPoolDescription (description))
        {
            // Matches getDropTargetSlots, which marks nothing for a pool drop before the first
            // row.
            if (insertion > 0 && patchPool != nullptr)
                patchPool->copySelectedToDevice (insertion - 1);
        }
        else if (description == dragDescription)
        {
            reorderSelectedRows (insertion);
        }
    }

    // The rows may hold other patches now, so the old selection would point at the wrong ones.
    deselectAllRows();
    endDrag();
    refreshRows();
}

void PatchListComponent::reorderSelectedRows (int insertion)
{
    // The new order is worked out on a copy of the complete list and written as one action, so a
    // single undo restores the old order.
    auto patches = storage.getDevicePatches();
    const auto chosen = getSelectedRows();
    std::vector<int> moved;
    for (int i = 0; i < chosen.size(); ++i)
        moved.push_back (chosen[i]);

    auto reordered = reorderRows (std::move (patches), moved, insertion, std::cout);
    // Sends out at once whatever was written to the stream during the reordering.
    std::cout.flush();

    auto& history = *getUndoManager();
    history.beginNewTransaction();
    history.perform (new ReplaceAllDevicePatchesUndoAction (storage, reordered));
}

void PatchListComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    const int insertion = dropIndex >= 0 ? dropIndex : getInsertionIndexForPosition (x, y);
    if (insertion >= 0 && isInterestedInFileDrag (files))
        importFiles (files, insertion);

    deselectAllRows();
    endDrag();
    refreshRows();
}

void PatchListComponent::importFiles (const juce::StringArray& files, int insertion)
{
    const int size = (int) storage.getDevicePatches().size();
    // Insertion 48 in a list of 50 gives first slot 47, which leaves room for 3 patches: of 5
    // files the first 3 are kept and the others ignored.
    const int first = std::max (insertion, 1) - 1;
    const int count = std::max (0, std::min (size - first, files.size()));

    std::vector<juce::File> kept;
    for (int i = 0; i < count; ++i)
        if (juce::File (files[i]).hasFileExtension (".vpch"))
            kept.emplace_back (files[i]);

    // importWindow can follow just one window, so a message left from an earlier import is closed
    // before the next one opens.
    closeImportMessage();
    // Set before the writing starts, so that the patch-list report that follows finds it and
    // closes the message.
    importing = true;
    auto* message = new TWDialogComponent (juce::translate ("Importing patches..."), false, false);
    importWindow = message->launch (juce::translate ("VORN Tone Wright"), dialogWidth, importDialogHeight);

    auto& history = *getUndoManager();
    history.beginNewTransaction();
    const bool started = history.perform (
        new WritePatchesToDeviceUndoAction (storage, std::move (kept), (uint32_t) std::min (first, size)));

    // No pass started, so no patch-list report will come to close the message.
    if (!started)
        closeImportMessage();
}

void PatchListComponent::closeImportMessage()
{
    importing = false;
    // The pointer is null if the window has already gone, for instance closed by the user;
    // otherwise ending its modal state closes it.
    if (auto* window = importWindow.getComponent())
        window->exitModalState (0);
    importWindow = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Device events, handed to the message thread

void PatchListComponent::stateChanged()
{
    handOver.post (
        [this]
        {
            // Read when the work runs, so several quick changes all act on the newest state.
            const auto state = status.getState();
            followDeviceState (
                state, *this, [this] { refreshRows(); },
                [this, state]
                {
                    // During AllInitializing the import message stays open; any other state that
                    // leads here ends it, as the list it was waiting for is being cleared.
                    if (state != DeviceState::AllInitializing)
                        closeImportMessage();
                    rows.clear();
                });
        });
}

void PatchListComponent::effectListChanged()
{
    // Which effects count as missing may depend on the effect list, so the badges are worked out
    // anew.
    handOver.post ([this] { refreshRows(); });
}

void PatchListComponent::patchListChanged()
{
    handOver.post (
        [this]
        {
            // The first patch-list report after an import is taken as its end.
            if (importing)
                closeImportMessage();
            refreshRows();
            if (onEditorPage)
                selection.setForceReselect();
        });
}

void PatchListComponent::editingPatchChanged()
{
    handOver.post (
        [this]
        {
            refreshRows();
            // The device has answered the last selection, so the next key press need not wait out
            // the interval.
            lastKeyTime.exchange (0);
        });
}

void PatchListComponent::editorPageLeft()
{
    if (!onEditorPage)
        return;

    // Asked here: the controller marks the editor page inactive once it has told us, and from then
    // on no edit counts as unsaved.
    const bool unsaved = selection.isEditingPatchModified() && !selection.isAutoSaveOn();
    if (!unsaved)
        return;

    // The question blocks, so it is posted and the device's callback can return at once.
    handOver.post (
        [this]
        {
            // By the time this runs the list may be empty or the selection cleared; then there is
            // nothing to ask about.
            if (!devicePatch (currentRow))
                return;
            juce::Component::SafePointer<PatchListComponent> self (this);
            showSaveChangesDialog();
            if (self == nullptr)
                return;
            // Reloads the patch from the device, saved or not.
            if (const auto patch = devicePatch (currentRow))
                selection.SelectEditingPatch (*patch, false, false);
        });
}
