/*
 * Shows the device's impulse-response slots as a table and turns name edits and drops into calls
 * on ImpulseResponseSlots. Device callbacks post to the message thread, where refreshRows rebuilds
 * rows and factoryCount; painting, editing and drop checks read those two. A drag keeps its state
 * in dragActive, draggedCount and dropIndex until resetDrag. A drop becomes a vector of loads for
 * startImport, whose worker sends them in order and posts importFinished, which reads the slots
 * again.
 */
#include "pages/ir/IRListComponent.h"

#include "app/dialogs/TWDialogComponent.h"
#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "app/widgets/DeviceScreen.h"
#include "app/widgets/FollowDeviceState.h"
#include "app/widgets/TWEditableLabelCellComponent.h"
#include "app/widgets/TableColumn.h"
#include "catalogue/effects/VfxEffect.h"
#include "libraries/irpool/IRPoolComponent.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace
{
const juce::Colour factoryTile (66, 92, 113);
const juce::Colour userTile (96, 128, 154);
const juce::Colour white (255, 255, 255);
const juce::Colour dropOutline (246, 171, 109);

constexpr uint32_t irCategory = 0x1B;

constexpr int messageWidth = 352;
constexpr int messageHeight = 124;

// Ids start at 1 because a JUCE table header does not accept 0 as a column id. paintRowBackground
// looks the columns up by position, 0 to 2, so it relies on this order.
const TableColumn columns[] = {
    { IRListComponent::numberColumn, "IR Number", 128, 128, 128, false },
    { IRListComponent::categoryColumn, "IR Category", 192, 192, 192, false },
    { IRListComponent::nameColumn, "IR Name", 400, 200, 4000, true },
};

bool loadQuietly (ImpulseResponseSlots& slots, uint32_t slot, const juce::File& file, const std::string& name)
{
    try
    {
        return slots.loadIRFile (slot, file, name);
    }
    catch (const std::exception&)
    {
        // The controller has recorded what went wrong; for the list it is a failed load.
        return false;
    }
}
} // namespace

// The base gets no model at first, because the TableListBoxModel part of this object is
// constructed after it; setModel in the body supplies it.
IRListComponent::IRListComponent (DeviceStatus& deviceStatus, ImpulseResponseSlots& irSlots)
    : TWInlineEditableTableListBox ({}, nullptr)
    , status (deviceStatus)
    , slots (irSlots)
{
    setRowHeight (rowHeight);
    setHeaderHeight (headerHeight);
    setMultipleSelectionEnabled (false);

    auto& header = getHeader();
    TableColumn::addAll (header, columns);
    header.setStretchToFitActive (true);
    setModel (this);

    status.addDelegate (this);
}

IRListComponent::~IRListComponent()
{
    status.removeDelegate (this);
    // Must come before joinAll: the worker tests the flag ahead of each file, so the wait does not
    // last for the whole drop.
    alive->store (false);
    closeProgressMessage();
    // A worker in the middle of a load finishes that file and stops; nothing it posts runs after this.
    workers.joinAll();
    // The table outlives this model part of the object while it goes.
    setModel (nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Rows

void IRListComponent::refreshRows()
{
    // A row's index is its slot, so rows are placed by id and not by the order of the records. Ids
    // 0x1B000010 and 0x1B000013 alone give four rows, of which 1 and 2 have no record.
    rows.clear();
    const auto names = slots.getIrSlots();

    std::vector<bool> filled;
    for (auto* effect : slots.getInstalledEffects())
    {
        // The id is compared with firstEffectId before the subtraction below, which is unsigned
        // and would wrap round for a smaller id.
        if (effect == nullptr || (effect->effectId >> 24) != irCategory ||
            effect->effectId < IrSlotList::firstEffectId)
            continue;
        const auto slot = effect->effectId - IrSlotList::firstEffectId;
        if (slot >= slotLimit)
            continue;

        if (slot >= rows.size())
        {
            rows.resize (slot + 1);
            filled.resize (slot + 1, false);
        }
        // A second record for one slot changes nothing.
        if (filled[slot])
            continue;
        filled[slot] = true;

        auto& row = rows[slot];
        // The slot list's entry wins even when its name is empty, which leaves the row shown as
        // empty; the record's own name serves just for slots past the end of that list.
        row.name = slot < names.entries.size() ? names.entries[slot].name : effect->getName (true);
        row.inUse = effect->usageCount != 0;
    }

    // A slot without a record of its own still has the name the device reported for it.
    for (size_t slot = 0; slot < rows.size(); ++slot)
        if (!filled[slot] && slot < names.entries.size())
            rows[slot].name = names.entries[slot].name;

    factoryCount = (int) std::min<uint32_t> (slots.getFactoryIrCount(), slotLimit);
    updateContent();
    repaint();
}

std::string IRListComponent::deviceName (const juce::String& name)
{
    // Whole characters only: a split one would reach the device as a broken byte sequence.
    std::string cut;
    // Adds characters while their UTF-8 bytes fit and stops at the first that does not. Eight
    // ASCII letters followed by é would make 8 + 2 = 10 bytes, so the é is left out.
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto one = juce::String::charToString (*p).toStdString();
        if (cut.size() + one.size() > (size_t) nameLength)
            break;
        cut += one;
    }
    return cut;
}

bool IRListComponent::isDropTarget (int row) const
{
    // dropIndex is an insertion index, and the first target is the row before it. With
    // factoryCount 50, dropIndex 53 and two items dragged, rows 52 and 53 are outlined; dropIndex
    // 50 would start at FACTORY row 49, so nothing is.
    return dragActive && dropIndex > factoryCount && dropIndex - 1 <= row &&
           row < dropIndex - 1 + draggedCount;
}

juce::String IRListComponent::getCellText (int columnId, int row)
{
    if (columnId != nameColumn || row < 0 || row >= (int) rows.size())
        return {};
    return juce::String::fromUTF8 (rows[(size_t) row].name.c_str());
}

// Sends the edit to the device, then takes the name back from the slot list whether or not it was
// accepted, so the row shows the stored name.
void IRListComponent::cellTextEdited (int columnId, int row, const juce::String& text)
{
    if (columnId != nameColumn || row < 0 || row >= (int) rows.size() || row < factoryCount)
        return;

    try
    {
        slots.analyzeIR ((uint16_t) row, deviceName (text));
    }
    catch (const std::exception&)
    {
        // Refused: the slot keeps its name, which the row takes back below.
    }

    const auto names = slots.getIrSlots();
    if ((size_t) row < names.entries.size())
        rows[(size_t) row].name = names.entries[(size_t) row].name;

    // The cell still shows what was typed; show what the device holds.
    if (auto* cell = dynamic_cast<TWEditableLabelCellComponent*> (getCellComponent (nameColumn, row)))
        cell->setRowAndColumn (row, nameColumn);
}

// ---------------------------------------------------------------------------------------------------
// Painting

void IRListComponent::paintOverChildren (juce::Graphics& g)
{
    TWInlineEditableTableListBox::paintOverChildren (g);
    if (!status.isConnected())
        drawDeviceScreen (g, getWidth(), getHeight(), status.getState());
}

int IRListComponent::getNumRows()
{
    return (int) rows.size();
}

void IRListComponent::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool)
{
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) rowNumber];

    auto& header = getHeader();
    g.setColour (rowNumber < factoryCount ? factoryTile : userTile);
    // Positions count visible columns from 0, unlike the column ids. The 4 pixels left off each
    // tile's right and bottom edges form the gaps between tiles.
    for (int position = 0; position < 3; ++position)
    {
        const auto cell = header.getColumnPosition (position);
        if (!cell.isEmpty())
            g.fillRect (cell.getX(), 0, cell.getWidth() - 4, height - 4);
    }

    const auto nameCell = header.getColumnPosition (2);
    if (row.inUse)
    {
        const auto badge = getAppPicture (inUseBadge);
        if (badge.isValid())
            g.drawImageTransformed (badge, juce::AffineTransform::scale (0.5f).translated (
                                               (float) (nameCell.getX() + 256), 15.0f));
    }

    // Painted in the row's background, under the name cell, which has no text of its own here; the
    // 32-pixel inset matches the cell's left border.
    if (row.name.empty())
    {
        g.setColour (white);
        g.setFont (getAppFont (27.0f, juce::Font::bold));
        g.drawText (juce::translate ("<EMPTY>"), nameCell.getX() + 32, 0, nameCell.getWidth() - 48, height,
                    juce::Justification::centredLeft, true);
    }

    if (isDropTarget (rowNumber))
    {
        g.setColour (dropOutline);
        g.drawRect (0, 0, width - 1, height - 4, 2);
    }
}

// Draws the number and category columns; the name column is left to the component from
// refreshComponentForCell. Row 0 is shown as 1.
void IRListComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int, bool)
{
    if (columnId >= 4 || rowNumber < 0 || rowNumber >= (int) rows.size())
        return;

    g.setFont (getAppFont (27.0f, juce::Font::bold));
    g.setColour (white);
    const int h = getRowHeight();
    if (columnId == numberColumn)
        g.drawText (juce::String (rowNumber + 1), 8, 0, width - 16, h, juce::Justification::centred, true);
    else if (columnId == categoryColumn)
        g.drawText (juce::translate (rowNumber < factoryCount ? "FACTORY" : "USER"), 16, 0, width - 32, h,
                    juce::Justification::centredLeft, true);
}

// JUCE hands over the cell's present component, which must be either returned or deleted here. The
// name column reuses its label cell and updates just what depends on the row.
juce::Component* IRListComponent::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                           juce::Component* existing)
{
    if (columnId != nameColumn)
    {
        delete existing;
        return nullptr;
    }

    auto* cell = dynamic_cast<TWEditableLabelCellComponent*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new TWEditableLabelCellComponent (this);
        cell->setFont (getAppFont (27.0f, juce::Font::bold));
        cell->setColour (juce::Label::textColourId, white);
        cell->setMaxLength (nameLength);
        cell->setBorderSize (juce::BorderSize<int> (10, 32, 10, 32));
    }
    // A reused cell may move between FACTORY and USER rows.
    cell->setEditable (false, rowNumber >= factoryCount && rowNumber < (int) rows.size(), false);
    cell->setRowAndColumn (rowNumber, columnId);
    return cell;
}

void IRListComponent::cellClicked (int rowNumber, int, const juce::MouseEvent&)
{
    listBoxItemClickedAt (rowNumber);
}

void IRListComponent::listBoxItemClickedAt (int row)
{
    const int previous = lastClickedRow;
    lastClickedRow = row;
    repaintRow (row);
    repaintRow (previous);
}

juce::var IRListComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Drops

void IRListComponent::updateDropIndex (int x, int y)
{
    const int index = getInsertionIndexForPosition (x, y);
    if (index != dropIndex)
    {
        dropIndex = index;
        repaint();
    }
}

void IRListComponent::resetDrag()
{
    dragActive = false;
    draggedCount = 0;
    dropIndex = -1;
    repaint();
}

bool IRListComponent::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    return status.getState() == DeviceState::Connected && (description == IRPoolComponent::irDescription ||
                                                           description == IRPoolComponent::groupDescription);
}

void IRListComponent::itemDragEnter (const SourceDetails& details)
{
    dragActive = true;
    draggedCount = irPool != nullptr ? irPool->getNumSelectedIRs() : 0;
    dropIndex = getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    repaint();
}

void IRListComponent::itemDragMove (const SourceDetails& details)
{
    // Scrolls first, because the row under the pointer may change with the view and
    // updateDropIndex has to see the result.
    getViewport()->autoScroll (details.localPosition.x, details.localPosition.y, 20, 10);
    updateDropIndex (details.localPosition.x, details.localPosition.y);
}

void IRListComponent::itemDragExit (const SourceDetails&)
{
    resetDrag();
}

void IRListComponent::itemDropped (const SourceDetails& details)
{
    dropIndex = getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    const int first = dropIndex - 1;
    // Also catches index 0, where first is -1. With 50 factory rows, index 50 gives row 49 and is
    // refused, while 51 gives row 50, the first USER slot.
    if (first < factoryCount)
    {
        // Nothing is loaded, but the drag is over all the same.
        resetDrag();
        return;
    }

    const auto description = details.description.toString();
    if ((description == IRPoolComponent::irDescription || description == IRPoolComponent::groupDescription) &&
        irPool != nullptr)
    {
        std::vector<juce::File> files;
        std::vector<juce::String> names;
        // The last argument is the number of rows from first to the end of the table: 60 rows and
        // first 57 leave 3.
        irPool->getSelectedIRFiles (files, names, getNumRows() - first);
        if (files.size() == names.size() && !files.empty())
        {
            std::vector<Load> loads;
            for (size_t i = 0; i < files.size(); ++i)
                loads.push_back ({ files[i], deviceName (names[i]) });
            startImport (std::move (loads), first);
        }
    }

    deselectAllRows();
    resetDrag();
}

bool IRListComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (status.getState() != DeviceState::Connected || files.isEmpty())
        return false;
    // One file with another extension refuses the whole drag; the comparison ignores case, so .WAV
    // passes.
    for (const auto& f : files)
        if (!juce::File (f).hasFileExtension (".wav"))
            return false;
    return true;
}

void IRListComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    dragActive = true;
    draggedCount = files.size();
    dropIndex = getInsertionIndexForPosition (x, y);
    repaint();
}

void IRListComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    getViewport()->autoScroll (x, y, 20, 10);
    updateDropIndex (x, y);
}

void IRListComponent::fileDragExit (const juce::StringArray&)
{
    resetDrag();
}

void IRListComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The last move may not have been reported at the drop's own position.
    dropIndex = getInsertionIndexForPosition (x, y);
    // An index below 1 counts as 1, so first is never negative.
    const int first = std::max (dropIndex, 1) - 1;
    if (first < factoryCount)
    {
        resetDrag();
        return;
    }

    std::vector<Load> loads;
    // Files beyond the last row are left out: with 60 rows and first 58, five files give a count
    // of 2.
    const int count = std::min (getNumRows() - first, files.size());
    for (int i = 0; i < count; ++i)
    {
        const juce::File file (files[i]);
        // A file skipped here leaves no gap, since the worker numbers slots by position in loads
        // and not by position in files.
        if (file.hasFileExtension (".wav"))
            loads.push_back ({ file, deviceName (file.getFileNameWithoutExtension()) });
    }
    if (!loads.empty())
        startImport (std::move (loads), first);

    deselectAllRows();
    resetDrag();
}

// ---------------------------------------------------------------------------------------------------
// Imports

void IRListComponent::startImport (std::vector<Load> loads, int first)
{
    closeProgressMessage();
    importing = true;
    progressWindow = (new TWDialogComponent (juce::translate ("Importing IRs..."), false, false))
                         ->launch (juce::translate ("VORN Tone Wright"), messageWidth, messageHeight);

    auto& device = slots;
    try
    {
        // The lambda owns its loads and shares ownership of the flag, so both last as long as the
        // worker. The slots are held by reference. self is used just inside the posted function,
        // on the message thread.
        workers.start (
            [&device, loads = std::move (loads), first, token = alive, post = handOver, self = this]
            {
                bool failed = false;
                for (size_t k = 0; k < loads.size(); ++k)
                {
                    // The list has gone: the rest is not sent.
                    if (!token->load())
                        return;
                    // Load k goes to slot first + k: three loads from 52 go to 52, 53 and 54. If
                    // the second fails, the third is not sent, yet the result is still posted.
                    if (!loadQuietly (device, (uint32_t) first + (uint32_t) k, loads[k].file, loads[k].name))
                    {
                        failed = true;
                        break;
                    }
                }
                // Run only while the list is there: the hand-over drops it once the list has gone.
                post.post ([self, failed] { self->importFinished (failed); });
            });
    }
    catch (const std::system_error&)
    {
        // No thread was started, so nothing will be posted; finishing here clears the importing
        // flag, closes the message and shows the error.
        importFinished (true);
    }
}

// Reads the slots again after a failure too, because loads ahead of the failed one may already
// have reached the device.
void IRListComponent::importFinished (bool failed)
{
    importing = false;
    closeProgressMessage();
    refreshRows();
    if (failed)
        showInvalidIRError();
}

void IRListComponent::closeProgressMessage()
{
    if (auto* window = progressWindow.getComponent())
        window->exitModalState (0);
    progressWindow = nullptr;
}

void IRListComponent::showInvalidIRError()
{
    (new TWDialogComponent (juce::translate ("Invalid IR data."), true, false))
        ->launch (juce::translate ("Error"), messageWidth, messageHeight);
}

// ---------------------------------------------------------------------------------------------------
// Device events

void IRListComponent::stateChanged()
{
    // The state is read when the posted function runs, not when the callback arrives, so a burst
    // of changes ends with the latest state.
    handOver.post (
        [this]
        {
            followDeviceState (
                status.getState(), *this, [this] { refreshRows(); }, [this] { rows.clear(); });
        });
}

void IRListComponent::irListChanged()
{
    handOver.post ([this] { refreshRows(); });
}
