/*
 * Shows the clip files of one folder as a table whose order the user can change, and keeps that
 * order in an index file beside them. A row lives in three places that share its number: its node
 * in tree, its record in clips and its strip in rowImages. Only the tree is saved; the other two
 * start as empty entries and are filled from the files by refreshItems, which the device callbacks
 * post through handOver. Adding, deleting and moving must therefore change all three alike before
 * the index is saved and the table updated. A rename touches the clip file and the cached entries,
 * not the index.
 */
#include "libraries/clipboard/ClipboardComponent.h"

#include "app/widgets/AppFont.h"
#include "constants/DataFolders.h"
#include "constants/PlainName.h"
#include "constants/Utilities.h"
#include "controller/ClipOperations.h"
#include "controller/DeviceStatus.h"
#include "libraries/clipboard/ClipboardHeaderComponent.h"
#include "libraries/clipboard/ClipboardLabelCellComponent.h"
#include "platform/StagedFile.h"

namespace
{
const juce::Identifier rootType ("root");
const juce::Identifier itemType ("ClipboardItem");
const juce::Identifier filenameProperty ("filename");
const juce::Identifier usageProperty ("usage");
// The index lies in the same folder as the clips; its different extension keeps it out of the
// search in rebuildFromFiles.
const char* const indexName = "Clips.db";
const char* const clipExtension = ".vclp";
// No clip file comes near this; a larger file dropped on the list is not one.
constexpr juce::int64 largestClipFile = 4 * 1024 * 1024;

const juce::Colour cellBackground (113, 137, 152);
} // namespace

ClipboardComponent::ClipboardComponent (DeviceStatus& deviceStatus, ClipOperations& operations)
    : juce::TableListBox ({}, nullptr)
    , status (deviceStatus)
    , clipOperations (operations)
    , store (getClipboardFolder().getChildFile (indexName), schema(), [this] { return rebuildFromFiles(); })
{
    nameEditor = std::make_unique<ClipboardLabelCellComponent> (*this);
    // Editing starts on a double click, not a single one, and losing the focus keeps the typed
    // text instead of discarding it.
    nameEditor->setEditable (false, true, false);
    nameEditor->setFont (getAppFont (20.0f, juce::Font::bold));
    nameEditor->setColour (juce::Label::textColourId, juce::Colour (0, 0, 0));
    nameEditor->setColour (juce::Label::backgroundColourId, cellBackground);
    // Same limit as the cut in renameItem; change both together.
    nameEditor->maxLength = 10;
    nameEditor->setBorderSize ({ 10, 12, 10, 12 });
    addChildComponent (*nameEditor);

    setRowHeight (rowHeight);
    setHeaderHeight (headerHeight);
    setMultipleSelectionEnabled (false);

    setHeader (std::make_unique<ClipboardHeaderComponent>());
    auto& header = getHeader();
    header.setStretchToFitActive (true);
    const auto fixedColumn = juce::TableHeaderComponent::visible;
    // The second argument is the column id, counted from 1. Name has id 2, which renameItem and
    // cellDoubleClicked test for, but index 1 in the header.
    header.addColumn (TRANS ("Number"), 1, 50, 50, 50, fixedColumn);
    header.addColumn (TRANS ("Name"), 2, 124, 124, 124, fixedColumn);
    header.addColumn (TRANS ("Icons"), 3, 233, 233, 233, fixedColumn | juce::TableHeaderComponent::resizable);

    // Loaded before the delegate and the model are set, so that both find the tree and its two
    // companion lists at equal length.
    loadClipsDb();
    status.addDelegate (this);
    setModel (this);
}

ClipboardComponent::~ClipboardComponent()
{
    // First, so that no callback posts work while the list goes.
    status.removeDelegate (this);
    // The table is its own model. The base class outlives this class's members, so it must let go
    // of the model before the tree and the lists are destroyed.
    setModel (nullptr);
    nameEditor.reset();
}

juce::File ClipboardComponent::getClipboardFolder()
{
    return DataFolders::libraries().getChildFile ("Clipboard");
}

juce::String ClipboardComponent::formatRowNumber (int row)
{
    // Row 0 gives "001" and row 41 gives "042"; padding never cuts, so row 999 gives "1000".
    return juce::String (row + 1).paddedLeft ('0', 3);
}

//==============================================================================
// The index

PoolIndexStore::Schema ClipboardComponent::schema()
{
    PoolIndexStore::Schema s;
    s.rootType = rootType;
    // The nodes built by addClipboardItem and rebuildFromFiles must keep to this shape: a text
    // filename and an integer usage, directly under the root.
    s.nodes.push_back ({ itemType,
                         { rootType },
                         { { filenameProperty, PoolIndexStore::Kind::text },
                           { usageProperty, PoolIndexStore::Kind::integer } } });
    return s;
}

juce::ValueTree ClipboardComponent::rebuildFromFiles()
{
    auto files = getClipboardFolder().findChildFiles (juce::File::findFiles, false,
                                                      juce::String ("*") + clipExtension);
    // Clips are named with the time they were added after their last "_": that is the rows' order.
    const auto added = [] (const juce::File& f)
    { return f.getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).getLargeIntValue(); };
    std::sort (files.begin(), files.end(),
               [&] (const juce::File& a, const juce::File& b)
               {
                   // "Lead_1000.vclp" comes before "Bass_2000.vclp" because 1000 is less than
                   // 2000. A name without "_" is parsed whole, so "Solo.vclp" counts as 0 and goes
                   // to the front. Equal numbers fall back to the natural order of the file names,
                   // which keeps the result the same on every rebuild.
                   const auto ta = added (a), tb = added (b);
                   return ta != tb ? ta < tb : a.getFileName().compareNatural (b.getFileName()) < 0;
               });

    juce::ValueTree rebuilt (rootType);
    for (const auto& file : files)
    {
        ClipData clip;
        // An unreadable file gets no row here, whereas refreshItems keeps the row of a listed file
        // that fails to read.
        if (!clipOperations.readClipFile (file, &clip))
            continue;
        juce::ValueTree item (itemType);
        item.setProperty (filenameProperty, file.getFileName(), nullptr);
        item.setProperty (usageProperty, (int) clip.effectIds.size(), nullptr);
        rebuilt.appendChild (item, nullptr);
    }
    return rebuilt;
}

void ClipboardComponent::loadClipsDb()
{
    tree = store.load ([] { return juce::ValueTree (rootType); }, true);
    // Empty entries, one per row, keep the row numbers valid until refreshItems reads the files;
    // itemDropped refuses to move anything when the lengths differ.
    rowImages.assign ((size_t) tree.getNumChildren(), {});
    clips.assign ((size_t) tree.getNumChildren(), {});
}

bool ClipboardComponent::saveClipsDb()
{
    return store.save (tree);
}

void ClipboardComponent::addClipboardItem (const juce::String& fileName, int usage)
{
    // Extends the tree alone. The caller appends the matching entries to clips and rowImages and
    // saves the index.
    juce::ValueTree item (itemType);
    item.setProperty (filenameProperty, fileName, nullptr);
    item.setProperty (usageProperty, usage, nullptr);
    tree.appendChild (item, nullptr);
}

juce::File ClipboardComponent::fileOfRow (int row) const
{
    // A row out of range gives an invalid node, which has no properties, so it ends in the empty
    // File as well. Callers take an empty File to mean that the row has no usable file.
    const auto item = tree.getChild (row);
    if (!item.hasProperty (filenameProperty))
        return {};
    const auto name = item[filenameProperty].toString();
    // The index is a file anyone can edit: its names reach no further than the folder.
    if (!isPlainName (name.toStdString()))
        return {};
    const auto file = getClipboardFolder().getChildFile (name);
    return file.existsAsFile() ? file : juce::File();
}

//==============================================================================
// Rows

void ClipboardComponent::refreshItems()
{
    // Both lists are built anew in tree order. A row without a usable file still gets an empty
    // record and a null image, since skipping it would shift every later row.
    rowImages.clear();
    clips.clear();
    for (int row = 0; row < tree.getNumChildren(); ++row)
    {
        ClipData clip;
        juce::Image strip;
        const auto file = fileOfRow (row);
        if (file != juce::File())
        {
            // A file that does not read gives an empty row, never a half-read record.
            if (!clipOperations.readClipFile (file, &clip))
                clip = ClipData();
            strip = renderClipImage (clip);
        }
        clips.push_back (std::move (clip));
        rowImages.push_back (strip);
    }
    updateContent();
    repaint();
}

bool ClipboardComponent::addClipboardFile (const juce::File& file)
{
    const auto folder = getClipboardFolder();
    // Only a file lying directly in the clipboard folder is listed, because the index stores the
    // bare name and fileOfRow looks it up there.
    if (!file.existsAsFile() || file.getParentDirectory() != folder ||
        !isPlainName (file.getFileName().toStdString()))
        return false;

    ClipData clip;
    if (!clipOperations.readClipFile (file, &clip))
        clip = ClipData();
    // An unreadable file is listed too, with a usage of 0. Usage and image are taken from the
    // record before it is moved into clips.
    addClipboardItem (file.getFileName(), (int) clip.effectIds.size());
    rowImages.push_back (renderClipImage (clip));
    clips.push_back (std::move (clip));

    saveClipsDb();
    updateContent();
    scrollToEnsureRowIsOnscreen (getNumRows() - 1);
    return true;
}

bool ClipboardComponent::renameItem (int columnId, int row, const juce::String& text)
{
    if (columnId != 2 || row < 0 || row >= tree.getNumChildren())
        return false;
    const auto file = fileOfRow (row);
    if (file == juce::File())
        return false;

    // The row's record may be empty (before the first refresh, or after a failed read): the name goes
    // into what the file holds now, so nothing else of the clip changes.
    ClipData fresh;
    if (!clipOperations.readClipFile (file, &fresh))
    {
        debugLog ("ERROR renaming clip %s : unreadable", file.getFullPathName().toRawUTF8());
        return false;
    }
    // Cut to ten characters: "Long Lead Sound" becomes "Long Lead ". The file keeps its own name,
    // so the index entry stays valid and needs no saving.
    fresh.name = text.substring (0, 10).toStdString();
    // An empty File reports a failed write; returning here leaves the cached record and strip as
    // they were.
    if (clipOperations.writeClipFile (file, fresh) == juce::File())
        return false;

    if ((size_t) row < clips.size())
    {
        clips[(size_t) row] = fresh;
        rowImages[(size_t) row] = renderClipImage (fresh);
    }
    repaintRow (row);
    return true;
}

bool ClipboardComponent::deleteItem (int row)
{
    if (row < 0 || row >= tree.getNumChildren())
        return false;

    // A row whose file is missing or has an unacceptable name is still removed from the list.
    if (const auto file = fileOfRow (row); file != juce::File())
        file.deleteFile();

    // All three sequences lose the same position, so the rows below move up together.
    if ((size_t) row < clips.size())
        clips.erase (clips.begin() + row);
    if ((size_t) row < rowImages.size())
        rowImages.erase (rowImages.begin() + row);
    tree.removeChild (row, nullptr);

    saveClipsDb();
    updateContent();
    return true;
}

const ClipData* ClipboardComponent::getRowClip (int row) const
{
    // The pointer leads into clips: adding, deleting, moving or refreshing rows can invalidate it,
    // so it must not be kept.
    return row >= 0 && (size_t) row < clips.size() ? &clips[(size_t) row] : nullptr;
}

juce::Image ClipboardComponent::getRowImage (int row) const
{
    return row >= 0 && (size_t) row < rowImages.size() ? rowImages[(size_t) row] : juce::Image();
}

//==============================================================================
// The current clip

bool ClipboardComponent::hasCurrentClip() const
{
    // currentRow is set by a click and does not follow the table's selection, so deselectAllRows
    // leaves it standing. It may be negative or lie beyond a list that has since shrunk; both are
    // caught here before the getters index with it.
    return currentRow >= 0 && currentRow < tree.getNumChildren() && (size_t) currentRow < clips.size();
}

juce::String ClipboardComponent::getSelectedFileName() const
{
    return hasCurrentClip() ? tree.getChild (currentRow)[filenameProperty].toString() : juce::String();
}

juce::String ClipboardComponent::getSelectedName() const
{
    return hasCurrentClip() ? juce::String::fromUTF8 (clips[(size_t) currentRow].name.c_str())
                            : juce::String();
}

int ClipboardComponent::getSelectedUsage() const
{
    if (!hasCurrentClip())
        return 0;
    // Taken from the index rather than the record, so it is known even while the record is still
    // empty.
    return (int) tree.getChild (currentRow).getProperty (usageProperty, 0);
}

bool ClipboardComponent::isSelectedCompatible() const
{
    return hasCurrentClip() && clipOperations.isClipCompatible (clips[(size_t) currentRow]);
}

float ClipboardComponent::getSelectedDspLoad() const
{
    if (!hasCurrentClip())
        return 0.0f;
    // The patch load is a fraction and the clip's load a percentage: 0.35 and 12 give 35 + 12 =
    // 47. The sum is not capped at 100.
    return editingPatchLoad * 100.0f + clipOperations.getDspLoadPercent (clips[(size_t) currentRow]);
}

void ClipboardComponent::setEditingPatchLoad (float load)
{
    editingPatchLoad = load;
    repaint();
}

//==============================================================================
// Table model

int ClipboardComponent::getNumRows()
{
    return tree.getNumChildren();
}

void ClipboardComponent::selectedRowsChanged (int) {}

void ClipboardComponent::listWasScrolled() {}

juce::var ClipboardComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    // The description is the same for every row and serves only to recognise this kind of drag;
    // itemDropped takes the row to move from the selection.
    return dragDescription;
}

void ClipboardComponent::cellClicked (int row, int, const juce::MouseEvent& event)
{
    const auto previous = currentRow;
    currentRow = row;
    repaintRow (row);
    repaintRow (previous);

    if (event.mods.isRightButtonDown() || event.mods.isCtrlDown())
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());
        menu.addItem (1, TRANS ("Delete"));
        // The menu returns at once and answers later. forComponent passes a null list if the
        // component has been deleted by then, which is why menuResult tests it.
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            juce::ModalCallbackFunction::forComponent (menuResult, this, row));
    }
}

void ClipboardComponent::menuResult (int result, ClipboardComponent* list, int row)
{
    // A dismissed menu gives 0. The row number dates from the opening of the menu, and deleteItem
    // checks its range again.
    if (result == 1 && list != nullptr)
        list->deleteItem (row);
}

void ClipboardComponent::cellDoubleClicked (int row, int columnId, const juce::MouseEvent&)
{
    if (columnId != 2 || row < 0 || row >= tree.getNumChildren())
        return;
    nameEditor->row = row;
    nameEditor->columnId = 2;
    const auto* clip = getRowClip (row);
    // Filling in the current name is no edit, so no change is notified.
    nameEditor->setText (clip != nullptr ? juce::String::fromUTF8 (clip->name.c_str()) : juce::String(),
                         juce::dontSendNotification);
    // This call takes the column's index, not its id: index 1 is the Name column with id 2.
    const auto column = getHeader().getColumnPosition (1);
    // Measured from the component's own corner, since the editor is a child of the component and
    // not of the scrolled rows.
    const auto rowArea = getRowPosition (row, true);
    nameEditor->setBounds (column.getX(), rowArea.getY(), column.getWidth() - 1, rowArea.getHeight() - 1);
    // Made visible first, because a hidden component cannot take the keyboard focus for editing.
    nameEditor->setVisible (true);
    nameEditor->showEditor();
}

//==============================================================================
// Reordering

void ClipboardComponent::setInsertIndex (juce::Point<int> position)
{
    const auto index = getInsertionIndexForPosition (position.x, position.y);
    // Drag moves arrive in quick succession; the list is repainted only when the pointer reaches
    // another gap.
    if (index != insertIndex)
    {
        insertIndex = index;
        repaint();
    }
}

bool ClipboardComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == dragDescription;
}

void ClipboardComponent::itemDragEnter (const SourceDetails& details)
{
    itemDragOver = true;
    insertIndex = getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    repaint();
}

void ClipboardComponent::itemDragMove (const SourceDetails& details)
{
    setInsertIndex (details.localPosition);
}

void ClipboardComponent::itemDragExit (const SourceDetails&)
{
    itemDragOver = false;
    insertIndex = -1;
    repaint();
}

void ClipboardComponent::itemDropped (const SourceDetails&)
{
    const int from = getSelectedRow();
    // A gap, not a row: 0 lies before the first row and the row count after the last, which is why
    // the check below allows to == rows.
    const int to = insertIndex;
    const int rows = tree.getNumChildren();

    // Without a selected row, or with a position outside the list, there is nothing to move.
    if (from >= 0 && from < rows && to >= 0 && to <= rows && clips.size() == (size_t) rows &&
        rowImages.size() == (size_t) rows)
    {
        // moveChild wants the final index, counted with the row already taken out, so a downward
        // move ends one lower. With A B C D, moving row 0 to gap 3 uses index 2 and gives B C A D;
        // moving row 3 to gap 1 uses index 1 and gives A D B C.
        tree.moveChild (from, from < to ? to - 1 : to, nullptr);
        const auto moveEntry = [from, to] (auto& list)
        {
            // Copied out first, as the insertion may reallocate the list. Inserting before erasing
            // lets the gap be used unadjusted: A B C D with 0 to 3 becomes A B C A D, then loses
            // position 0. An upward move pushes the old entry down by one, hence from + 1. The
            // result must match the tree's.
            auto entry = list[(size_t) from];
            list.insert (list.begin() + to, std::move (entry));
            list.erase (list.begin() + (from < to ? from : from + 1));
        };
        moveEntry (clips);
        moveEntry (rowImages);
        saveClipsDb();
    }

    deselectAllRows();
    itemDragOver = false;
    insertIndex = -1;
    updateContent();
    repaint();
}

//==============================================================================
// Files from the desktop

bool ClipboardComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The extension is compared without regard to case. The count is tested first, so files[0] is
    // read only when it exists.
    return files.size() == 1 && juce::File (files[0]).hasFileExtension (clipExtension);
}

void ClipboardComponent::fileDragEnter (const juce::StringArray&, int x, int y)
{
    fileDragOver = true;
    insertIndex = getInsertionIndexForPosition (x, y);
    repaint();
}

void ClipboardComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    setInsertIndex ({ x, y });
}

void ClipboardComponent::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    insertIndex = -1;
    repaint();
}

void ClipboardComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
    {
        const juce::File dropped (files[0]);
        ClipData clip;
        juce::MemoryBlock bytes;
        // "Lead.vclp" dropped at 1700000000000 ms becomes "Lead_1700000000000.vclp";
        // rebuildFromFiles recovers the order of adding from that number.
        const auto name = dropped.getFileNameWithoutExtension() + "_" +
                          juce::String (juce::Time::currentTimeMillis()) + clipExtension;

        // Only a file that reads as a clip is copied, under one plain name in the folder.
        if (dropped.existsAsFile() && dropped.getSize() <= largestClipFile &&
            isPlainName (name.toStdString()) && clipOperations.readClipFile (dropped, &clip) &&
            dropped.loadFileAsData (bytes))
        {
            // The parsed clip only served as a test; the original bytes are written unchanged. The
            // size was checked before anything was read, so an oversized file is never loaded.
            auto target = getClipboardFolder().getChildFile (name);
            if (target.exists())
                target = target.getNonexistentSibling (false);
            StagedFile staged (target);
            auto* out = staged.open();
            // Each step runs only if the one before it succeeded, and the row is added only after
            // the commit, because addClipboardFile needs the file in place. The new row goes to
            // the end, whichever gap was marked.
            if (out != nullptr && out->write (bytes.getData(), bytes.getSize()) &&
                staged.finish ((juce::int64) bytes.getSize()) && staged.commit())
                addClipboardFile (target);
            else
                debugLog ("ERROR copying clip %s", dropped.getFullPathName().toRawUTF8());
        }
    }

    deselectAllRows();
    fileDragOver = false;
    insertIndex = -1;
    repaint();
}

//==============================================================================
// Device callbacks, from controller threads

void ClipboardComponent::stateChanged()
{
    handOver.post (
        [this]
        {
            // The state is read when the posted work runs, not when the callback arrives, so a
            // connection lost in between causes no refresh.
            if (status.getState() == DeviceState::Connected)
                refreshItems();
        });
}

void ClipboardComponent::effectListChanged()
{
    // Refreshes whatever the device state, reading every listed clip file and rendering its strip
    // again.
    handOver.post ([this] { refreshItems(); });
}
