// The IR list and the IR page against fakes: rows mapped to their slots, tiles and editability,
// the slot table of drops, the import worker with its progress message and error, a list that goes
// in the middle of an import, renames, the device screen, the page's divider, and pictures.

#include "DesktopHelper.h"
#include "GuiTestHelpers.h"
#include "MainContentFixture.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "app/dialogs/TWDialogComponent.h"
#include "app/widgets/TWEditableLabelCellComponent.h"
#include "libraries/irpool/IRPoolItem.h"
#include "libraries/undo/UndoHistory.h"
#include "pages/ir/IRPageComponent.h"
#include "support/FakeDeviceController.h"
#include "support/FakeImpulseResponseSlots.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using List = IRListComponent;

// The colours the list paints with, repeated here so that the pixel checks do not depend on the
// list's own constants.
const juce::Colour factoryTile (66, 92, 113);
const juce::Colour userTile (96, 128, 154);
const juce::Colour dropOutline (246, 171, 109);
const juce::Colour screenText (166, 166, 166);

// Runs the message loop until a callback posted now has been reached, so messages queued before it
// have been handled too. The flag is shared with the callback, which may therefore still run
// safely after a wait that timed out.
void drainMessages()
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    pumpUntil ([done] { return done->load(); });
}

juce::TopLevelWindow* dialogWithMessage (const juce::String& message)
{
    for (auto* window : DesktopHelper::openDialogs())
        if (DesktopHelper::messageOf (*window) == message)
            return window;
    return nullptr;
}

/** One gate a fake load waits at until the test opens it. */
struct Gate
{
    // The arrival is counted and announced before the wait, so a test can tell that the worker is
    // inside a load. The wait checks open first, so a gate released early does not hold anyone.
    void enter()
    {
        std::unique_lock<std::mutex> hold (lock);
        ++entered;
        changed.notify_all();
        changed.wait (hold, [this] { return open; });
    }

    // The gate stays open from here on: the loads after the first pass straight through.
    void release()
    {
        std::lock_guard<std::mutex> hold (lock);
        open = true;
        changed.notify_all();
    }

    int entries()
    {
        std::lock_guard<std::mutex> hold (lock);
        return entered;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
};

class IRListTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        setLanguageSetting ("en");
        // Set directly, without a broadcast, so no view is told; makeList() therefore refreshes
        // the rows itself.
        fake.state = DeviceState::Connected;
    }

    void TearDown() override
    {
        // The list goes first: its destructor waits for a running import, and it refers to the
        // fakes below.
        list.reset();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); });
        MessageThreadTest::TearDown();
    }

    /** 100 slots, 50 of them factory ones; slot i named "IR i" except the empty 55 and 75; 56 is in
        use. */
    void fillHundred()
    {
        std::vector<std::string> names;
        for (int i = 0; i < 100; ++i)
            names.push_back (i == 55 || i == 75 ? std::string() : "IR " + std::to_string (i));
        slots.fill (100, 50, names);
        // The one slot whose effect is in use; the page's picture looks for the badge on this row.
        slots.getInstalledEffects()[56]->usageCount = 1;
    }

    // Can be called again within a test: the new list takes the place of the earlier one, which is
    // then destroyed.
    List& makeList()
    {
        list = std::make_unique<List> (fake, slots);
        list->setSize (900, 600);
        list->refreshRows();
        return *list;
    }

    /** A point inside the lower half of the row, so that the insertion index is row + 1. */
    juce::Point<int> belowMiddleOf (int row)
    {
        // The row has to be scrolled into view before its position is read, or the point would lie
        // outside the visible list. With rows of 56 pixels the point is 42 down, past the middle
        // at 28.
        list->scrollToEnsureRowIsOnscreen (row);
        const auto r = list->getRowPosition (row, true);
        return { r.getCentreX(), r.getY() + r.getHeight() * 3 / 4 };
    }

    // The word RIFF followed by zeros up to 64 bytes. The fake slots record names and play no
    // sound, so nothing more is needed.
    juce::File wav (const juce::String& name)
    {
        auto file = folders.root().getChildFile (name);
        juce::MemoryBlock bytes;
        bytes.append ("RIFF", 4);
        bytes.setSize (64, true);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::StringArray wavs (int count)
    {
        juce::StringArray files;
        for (int i = 0; i < count; ++i)
            files.add (wav ("f" + juce::String (i) + ".wav").getFullPathName());
        return files;
    }

    /** Drops the files at the row's lower half and waits until the import is over. */
    void dropFilesBelow (int row, const juce::StringArray& files)
    {
        const auto p = belowMiddleOf (row);
        // Entering first tells the list how many files are coming, as a real drag would. The final
        // drain lets messages the worker posted at its end run before the caller looks.
        list->fileDragEnter (files, p.x, p.y);
        list->filesDropped (files, p.x, p.y);
        pumpUntil ([this] { return list->getProgressWindow() == nullptr && !list->isImporting(); });
        drainMessages();
    }

    ScopedUserFolders folders;
    FakeDeviceController fake;
    FakeImpulseResponseSlots slots;
    std::unique_ptr<List> list;
};
} // namespace

TEST_F (IRListTest, EachRecordGivesTheRowOfItsOwnSlot)
{
    // The device list out of slot order, with a gap at slot 2, an id below the first slot and an effect
    // of another category; the names reach as far as slot 3.
    slots.addRecord (3, "rec3");
    // A third argument above zero is a usage count and makes the row "in use".
    slots.addRecord (0, "rec0", 2);
    slots.addRecordWithId (0x01000010, "drive");
    slots.addRecordWithId (0x1B000001, "below");
    slots.addRecord (1, "rec1");
    slots.addRecord (5, "rec5", 1);
    slots.setNames ({ "Zero", "One", "Two", "Three" });
    slots.setFactoryCount (1);
    auto& l = makeList();

    struct Case
    {
        size_t row;
        const char* name;
        bool inUse;
    };
    // The highest slot, 5, sets the number of rows to 6. A name from the slot table wins over the
    // record's, so slot 3 shows "Three" and not "rec3". Slot 2 has a name but no record and is
    // still a row; slot 4 has neither and is empty; slot 5 lies beyond the four names and falls
    // back to "rec5". "drive" and "below" give no row.
    const Case cases[] = {
        { 0, "Zero", true },   { 1, "One", false }, { 2, "Two", false },
        { 3, "Three", false }, { 4, "", false },    { 5, "rec5", true },
    };
    ASSERT_EQ (l.getRows().size(), std::size (cases));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        EXPECT_EQ (l.getRows()[c.row].name, c.name);
        EXPECT_EQ (l.getRows()[c.row].inUse, c.inUse);
    }
    EXPECT_EQ (l.getFactoryCount(), 1);
}

TEST_F (IRListTest, TheColumnsAndTextsInEnglishAndJapanese)
{
    struct Case
    {
        const char* language;
        std::vector<juce::String> titles;
        juce::String factory, user, importing, invalid;
    };
    const Case cases[] = {
        { "en",
          { "IR Number", "IR Category", "IR Name" },
          "FACTORY",
          "USER",
          "Importing IRs...",
          "Invalid IR data." },
        { "ja",
          { juce::String::fromUTF8 ("IR番号"), juce::String::fromUTF8 ("IRカテゴリー"),
            juce::String::fromUTF8 ("IR名") },
          juce::String::fromUTF8 ("プリセット"),
          juce::String::fromUTF8 ("ユーザー"),
          juce::String::fromUTF8 ("IRをインポート中..."),
          juce::String::fromUTF8 ("無効なIRデータです。") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        ScopedLanguage language (c.language);
        // Built inside the language scope, so its column titles are made in the case's language,
        // and destroyed before that scope ends.
        List l (fake, slots);
        auto& header = l.getHeader();
        ASSERT_EQ (header.getNumColumns (true), 3);
        const int widths[] = { 128, 192, 400 };
        // Column ids start at 1, while the arrays of titles and widths start at 0.
        for (int id = 1; id <= 3; ++id)
        {
            EXPECT_EQ (header.getColumnName (id), c.titles[(size_t) id - 1]);
            EXPECT_EQ (header.getColumnWidth (id), widths[id - 1]);
        }
        EXPECT_EQ (l.getRowHeight(), 56);
        EXPECT_EQ (header.getHeight(), 35);
        EXPECT_EQ (juce::translate ("FACTORY"), c.factory);
        EXPECT_EQ (juce::translate ("USER"), c.user);
        EXPECT_EQ (juce::translate ("Importing IRs..."), c.importing);
        EXPECT_EQ (juce::translate ("Invalid IR data."), c.invalid);
    }
}

TEST_F (IRListTest, FactoryAndUserRowsByTheFactoryCount)
{
    fillHundred();
    auto& l = makeList();

    struct Case
    {
        int row;
        juce::Colour tile;
        bool editable;
    };
    // The two rows on either side of the boundary at 50, and the first and last of the list.
    const Case cases[] = {
        { 0, factoryTile, false },
        { 49, factoryTile, false },
        { 50, userTile, true },
        { 99, userTile, true },
    };
    // getColumnPosition takes an index from 0, unlike the column ids, so 2 is the third column,
    // the name.
    const auto nameCell = l.getHeader().getColumnPosition (2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        juce::Image image (juce::Image::RGB, l.getWidth(), List::rowHeight, true);
        {
            // The graphics context is closed by this scope before the pixels are read.
            juce::Graphics g (image);
            l.paintRowBackground (g, c.row, l.getWidth(), List::rowHeight, false);
        }
        // Each of the three tiles, and the 4-pixel gap right of the first and below.
        EXPECT_TRUE (coloursNear (image.getPixelAt (4, 4), c.tile, 2));
        EXPECT_TRUE (coloursNear (image.getPixelAt (130, 4), c.tile, 2));
        EXPECT_TRUE (coloursNear (image.getPixelAt (nameCell.getX() + 4, 4), c.tile, 2));
        EXPECT_FALSE (coloursNear (image.getPixelAt (126, 20), c.tile, 2));
        EXPECT_FALSE (coloursNear (image.getPixelAt (4, List::rowHeight - 2), c.tile, 2));

        // With no existing component passed in, the list creates one that the caller has to
        // delete, hence the unique_ptr.
        std::unique_ptr<juce::Component> cell (
            l.refreshComponentForCell (c.row, List::nameColumn, false, nullptr));
        auto* label = dynamic_cast<TWEditableLabelCellComponent*> (cell.get());
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->isEditableOnDoubleClick(), c.editable);
        EXPECT_FALSE (label->isEditableOnSingleClick());
        EXPECT_EQ (label->getMaxLength(), 9);
        EXPECT_EQ (label->getText(), juce::String ("IR " + std::to_string (c.row)));
    }
    // The number column has no component of its own, so null comes back and there is nothing to
    // delete.
    EXPECT_EQ (l.refreshComponentForCell (0, List::numberColumn, false, nullptr), nullptr);
}

TEST_F (IRListTest, DroppedFilesGoToTheSlotsFromTheRowUnderTheDrop)
{
    fillHundred();
    struct Case
    {
        const char* what;
        int belowRow; // the drop index is this row + 1
        int files;
        std::vector<std::string> loads;
    };
    // File k goes to the slot at drop index - 1 + k, so index 60 starts at slot 59. At index 50
    // the first target would be slot 49, a factory one, and the whole drop is refused instead of
    // starting at 50. Below row 98 only slots 98 and 99 are left, so three of the five files are
    // passed over.
    const Case cases[] = {
        { "three at index 60",
          59,
          3,
          { "loadIRFile 59 f0.wav f0", "loadIRFile 60 f1.wav f1", "loadIRFile 61 f2.wav f2" } },
        { "at index 50, over the last factory slot", 49, 2, {} },
        { "five at the last but one slot", 98, 5, { "loadIRFile 98 f0.wav f0", "loadIRFile 99 f1.wav f1" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeList();
        // The fake keeps the calls of earlier cases, so those already there are counted here and
        // cut off below.
        const auto before = slots.calls ("loadIRFile").size();
        dropFilesBelow (c.belowRow, wavs (c.files));
        auto calls = slots.calls ("loadIRFile");
        calls.erase (calls.begin(), calls.begin() + (long) before);
        EXPECT_EQ (calls, c.loads);
        EXPECT_FALSE (list->isDragActive());
        // -1 stands for no drop position: the drop has to end the drag state as well as load the
        // files.
        EXPECT_EQ (list->getDropIndex(), -1);
    }
}

TEST_F (IRListTest, TheDragOutlinesTheRowsItWouldFill)
{
    fillHundred();
    auto& l = makeList();
    const auto files = wavs (3);
    auto p = belowMiddleOf (59);
    l.fileDragEnter (files, p.x, p.y);
    ASSERT_EQ (l.getDropIndex(), 60);

    // Looks beyond both ends of the target: index 60 with three files covers rows 59 to 61 and no
    // neighbour.
    for (int row = 57; row < 64; ++row)
        EXPECT_EQ (l.isDropTarget (row), row >= 59 && row <= 61) << row;

    // The outline is drawn in its colour round the whole row.
    juce::Image image (juce::Image::RGB, l.getWidth(), List::rowHeight, true);
    {
        juce::Graphics g (image);
        l.paintRowBackground (g, 60, l.getWidth(), List::rowHeight, false);
    }
    // One point on the left edge halfway down and one on the top edge halfway across, so two sides
    // of the frame are checked.
    EXPECT_TRUE (coloursNear (image.getPixelAt (0, 20), dropOutline, 2));
    EXPECT_TRUE (coloursNear (image.getPixelAt (l.getWidth() / 2, 1), dropOutline, 2));

    // Just below the last factory slot: nothing is outlined.
    p = belowMiddleOf (49);
    // Moves without entering again: the number of files is remembered from fileDragEnter. Row 49
    // is a factory slot, so the rows 50 and 51 behind it are not outlined either.
    l.fileDragMove (files, p.x, p.y);
    ASSERT_EQ (l.getDropIndex(), 50);
    for (int row = 45; row < 60; ++row)
        EXPECT_FALSE (l.isDropTarget (row)) << row;

    l.fileDragExit (files);
    EXPECT_FALSE (l.isDragActive());
    EXPECT_EQ (l.getDraggedCount(), 0);
}

TEST_F (IRListTest, TheInterestTestsRefuseOtherFilesAndAnAbsentDevice)
{
    fillHundred();
    auto& l = makeList();
    struct Case
    {
        DeviceState state;
        juce::StringArray files;
        bool interested;
    };
    // The extension is compared without regard to case, and one file of another kind refuses the
    // whole drag. The paths need not exist.
    const Case cases[] = {
        { DeviceState::Connected, { "/a/x.wav", "/a/Y.WAV" }, true },
        { DeviceState::Connected, { "/a/x.wav", "/a/y.txt" }, false },
        { DeviceState::Disconnected, { "/a/x.wav" }, false },
        { DeviceState::Offline, { "/a/x.wav" }, false },
    };
    juce::Component source;
    for (const auto& c : cases)
    {
        // Changed without a broadcast, so the list has to ask the controller each time and cannot
        // rely on a state it was told earlier.
        fake.state = c.state;
        EXPECT_EQ (l.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");
        const juce::DragAndDropTarget::SourceDetails item (juce::var ("IRPoolItem"), &source, {});
        EXPECT_EQ (l.isInterestedInDragSource (item), c.state == DeviceState::Connected);
    }
    // With the device back, only the description decides: pool items and groups are accepted, a
    // drag from another pool is not.
    fake.state = DeviceState::Connected;
    const juce::DragAndDropTarget::SourceDetails group (juce::var ("IRPoolGroup"), &source, {});
    const juce::DragAndDropTarget::SourceDetails other (juce::var ("EffectPoolItem"), &source, {});
    EXPECT_TRUE (l.isInterestedInDragSource (group));
    EXPECT_FALSE (l.isInterestedInDragSource (other));
}

TEST_F (IRListTest, AFailedLoadSkipsTheRestClosesTheProgressAndShowsTheError)
{
    fillHundred();
    // The second load fails; the third answer is there to show that it is never asked for.
    slots.scriptLoads ({ true, false, true });
    Gate gate;
    // The worker stops inside its first load until the gate opens. Without this the import could
    // be over before the progress window is examined.
    slots.setOnLoad ([&gate] { gate.enter(); });
    auto& l = makeList();

    const auto p = belowMiddleOf (59);
    const auto files = wavs (3);
    l.fileDragEnter (files, p.x, p.y);
    l.filesDropped (files, p.x, p.y);
    ASSERT_NE (l.getProgressWindow(), nullptr);
    EXPECT_EQ (DesktopHelper::messageOf (*l.getProgressWindow()), "Importing IRs...");
    EXPECT_EQ (l.getProgressWindow()->getName(), "VORN Tone Wright");
    EXPECT_EQ (dialogWithMessage ("Invalid IR data."), nullptr);

    gate.release();
    ASSERT_TRUE (pumpUntil ([&] { return dialogWithMessage ("Invalid IR data.") != nullptr; }));
    // By the time the error is up, the progress window must be gone, and the list must no longer
    // point to it.
    EXPECT_EQ (l.getProgressWindow(), nullptr);
    EXPECT_EQ (dialogWithMessage ("Importing IRs..."), nullptr);
    // The failed file was tried, the one after it was not.
    EXPECT_EQ (slots.calls ("loadIRFile"),
               (std::vector<std::string>{ "loadIRFile 59 f0.wav f0", "loadIRFile 60 f1.wav f1" }));
    auto* error = dialogWithMessage ("Invalid IR data.");
    EXPECT_EQ (error->getName(), "Error");
    EXPECT_TRUE (DesktopHelper::textsOf (*error).contains ("OK"));
}

TEST_F (IRListTest, TheEndOfAnImportClosesItsOwnMessageOnly)
{
    fillHundred();
    Gate gate;
    slots.setOnLoad ([&gate] { gate.enter(); });
    auto& l = makeList();

    const auto p = belowMiddleOf (59);
    const auto files = wavs (1);
    // Dropped without fileDragEnter: the drop takes its files from its own arguments.
    l.filesDropped (files, p.x, p.y);
    ASSERT_NE (l.getProgressWindow(), nullptr);
    // Another modal message opened meanwhile, by someone else.
    (new TWDialogComponent ("Someone else's", true, false))->launch ("Other", 352, 124);
    ASSERT_TRUE (pumpUntil ([] { return dialogWithMessage ("Someone else's") != nullptr; }));

    gate.release();
    // Waiting for both conditions matters, since the worker's end and the closing of its window
    // need not come in the same message.
    ASSERT_TRUE (pumpUntil ([&] { return l.getProgressWindow() == nullptr && !l.isImporting(); }));
    drainMessages();
    EXPECT_EQ (dialogWithMessage ("Importing IRs..."), nullptr);
    // Closing whatever is modal, instead of the list's own window, would take this message away
    // too.
    EXPECT_NE (dialogWithMessage ("Someone else's"), nullptr);
    EXPECT_EQ (dialogWithMessage ("Invalid IR data."), nullptr);
}

TEST_F (IRListTest, AListThatGoesMidImportStopsItsWorkerAfterTheCurrentFile)
{
    fillHundred();
    Gate gate;
    slots.setOnLoad ([&gate] { gate.enter(); });
    auto& l = makeList();
    const auto p = belowMiddleOf (59);
    const auto files = wavs (3);
    l.filesDropped (files, p.x, p.y);
    // Waits until the worker is inside the first load. If the list went earlier, the worker might
    // stop before any load and the count of one below would not hold.
    while (gate.entries() == 0)
        std::this_thread::yield();

    // The gate opens only once the list has begun to go, whose destructor waits for the worker.
    std::atomic<bool> going{ false };
    // Another thread has to open the gate: reset() blocks this one in the list's destructor until
    // the worker is done, and the worker is held at the gate.
    std::thread opener (
        [&]
        {
            while (!going.load())
                std::this_thread::yield();
            gate.release();
        });
    going = true;
    list.reset();
    opener.join();
    // A message the worker left behind would run now, with the list already gone; none of them may
    // open a dialog or touch the list.
    drainMessages();

    // The worker finishes the file it is on and looks for the stop before the next, so the other
    // two are not loaded.
    EXPECT_EQ (slots.calls ("loadIRFile").size(), 1u);
    EXPECT_EQ (dialogWithMessage ("Importing IRs..."), nullptr);
    EXPECT_EQ (dialogWithMessage ("Invalid IR data."), nullptr);
}

TEST_F (IRListTest, NamesAreCutToNineBytesOnACharacterBoundary)
{
    struct Case
    {
        juce::String name;
        std::string sent;
    };
    // The limit is 9 bytes of UTF-8, and a character that would cross it is left out whole.
    // "Abcdefgh" is 8 and Ä needs 2, so it stays at 8; after "Abcdefg" Ä ends exactly at 9 and is
    // kept, and the x goes. Four characters of 3 bytes make 12, so three remain.
    const Case cases[] = {
        { "Cabinet", "Cabinet" },
        { "Cabinet123", "Cabinet12" },
        { juce::String::fromUTF8 ("Abcdefgh\xc3\x84"), "Abcdefgh" },
        { juce::String::fromUTF8 ("Abcdefg\xc3\x84x"), "Abcdefg\xc3\x84" },
        { juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae"),
          "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (List::deviceName (c.name), c.sent) << c.name;

    // A dropped file's name reaches the device cut the same way.
    fillHundred();
    makeList();
    const auto file = wav (juce::String::fromUTF8 ("Abcdefgh\xc3\x84.wav"));
    dropFilesBelow (59, juce::StringArray (file.getFullPathName()));
    // The file itself is passed under its full name; the cut applies to the slot name, which has
    // also lost its extension.
    EXPECT_EQ (
        slots.calls ("loadIRFile"),
        (std::vector<std::string>{ "loadIRFile 59 " + file.getFileName().toStdString() + " Abcdefgh" }));
}

TEST_F (IRListTest, RenamesGoToTheDeviceAndARefusalKeepsTheOldName)
{
    fillHundred();
    auto& l = makeList();
    struct Case
    {
        int row;
        bool refuse;
        const char* typed;
        std::vector<std::string> calls;
        const char* nameAfter;
    };
    // An accepted name, a refusal and a factory row. Row 10 lies below the factory count of 50, so
    // the list makes no call to the device at all.
    const Case cases[] = {
        { 52, false, "NEW", { "analyzeIR 52 NEW" }, "NEW" },
        { 53, true, "OTHER", { "analyzeIR 53 OTHER" }, "IR 53" },
        { 10, false, "FACT", {}, "IR 10" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        slots.setRefuseRename (c.refuse);
        const auto before = slots.calls ("analyzeIR").size();
        // Called directly, as the cell's label does after an edit. The rename is finished when it
        // returns, so no wait is needed.
        l.cellTextEdited (List::nameColumn, c.row, c.typed);
        auto calls = slots.calls ("analyzeIR");
        calls.erase (calls.begin(), calls.begin() + (long) before);
        EXPECT_EQ (calls, c.calls);
        EXPECT_EQ (l.getRows()[(size_t) c.row].name, c.nameAfter);
        // The row data and the text given to the cell are checked separately, since a refused name
        // must not linger in either.
        EXPECT_EQ (l.getCellText (List::nameColumn, c.row), c.nameAfter);
    }
}

TEST_F (IRListTest, TheStatesEmptyOrRebuildTheRowsAndTheScreenCoversTheList)
{
    fillHundred();
    auto& l = makeList();
    struct Case
    {
        DeviceState state;
        bool rowsAfter;
        bool screen;
    };
    // Returning to Connected between the others fills the rows again, so an empty list is the work
    // of the state under test. Unloading empties the rows without showing the screen, while Error
    // shows the screen and keeps the rows behind it.
    const Case cases[] = {
        { DeviceState::Disconnected, false, true },
        { DeviceState::Connected, true, false },
        { DeviceState::Unloading, false, false },
        { DeviceState::Connected, true, false },
        { DeviceState::AllInitializing, false, true },
        { DeviceState::Connected, true, false },
        { DeviceState::Error, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        fake.changeState (c.state);
        // The list reacts to a broadcast through the message queue, so the rows change only once
        // that has been worked off.
        drainMessages();
        EXPECT_EQ (l.getRows().empty(), !c.rowsAfter);
        const auto image = renderComponent (l);
        // The header is left out of the count, so that its titles cannot be taken for the screen's
        // text.
        const int text =
            countPixelsNear (image, l.getLocalBounds().withTrimmedTop (List::headerHeight), screenText, 6);
        EXPECT_EQ (text > 0, c.screen);
    }
}

TEST_F (IRListTest, AnIrListChangeRebuildsTheRows)
{
    fillHundred();
    auto& l = makeList();
    slots.setNames ({ "only" });
    fake.broadcast ([] (TonewrightDeviceDelegate* d) { d->irListChanged(); });
    drainMessages();
    EXPECT_EQ (l.getRows()[0].name, "only");
    // The new table names slot 0 alone, so the other slots fall back to the names of their
    // records; an old "IR 1" here would mean that the rows were not rebuilt.
    EXPECT_EQ (l.getRows()[1].name, "rec1");
}

// ---------------------------------------------------------------------------------------------------
// The page

namespace
{
// Reuses the fakes and folders of IRListTest, but its tests look at the list owned by a page and
// leave the fixture's own list empty. The look and feel is installed for the pictures and the
// page's widgets.
class IRPageTest : public IRListTest
{
protected:
    void SetUp() override
    {
        IRListTest::SetUp();
        MainWindow::installLookAndFeel();
    }
};
} // namespace

TEST_F (IRPageTest, TheDividerKeepsThePoolAndListWithinTheirLimits)
{
    IRPageComponent page (fake, slots);
    for (const int width : { 800, 1280, 2000 })
    {
        page.setSize (width, 700);
        // Includes targets no layout can follow, such as 0 and the full width: moveDivider has to
        // pull them back within the limits.
        for (const int dragTo : { 0, width / 4, width / 2, width - 300, width - 100, width })
        {
            SCOPED_TRACE (juce::String (width) + " to " + juce::String (dragTo));
            page.moveDivider (dragTo);
            const auto& l = page.getList();
            const auto& pool = page.getPool();
            EXPECT_EQ (page.getDivider().getWidth(), 4);
            EXPECT_EQ (page.getDivider().getX(), l.getRight());
            EXPECT_EQ (pool.getX(), page.getDivider().getRight());
            // At these widths the pool's limits are the tighter ones: at 1280, a pool of 256 to
            // 360 and a divider of 4 leave the list 1020 to 916 pixels, well inside its own range
            // of 640 to 1152.
            EXPECT_GE (pool.getWidth(), 256);
            EXPECT_LE (pool.getWidth(), 360);
            EXPECT_GE (l.getWidth(), width / 2);
            EXPECT_LE (l.getWidth(), width * 9 / 10);
            EXPECT_EQ (pool.getRight(), width);
            // The bottom 40 pixels stay empty.
            EXPECT_EQ (l.getHeight(), 700 - IRPageComponent::bottomBand);
            EXPECT_EQ (pool.getHeight(), 700 - IRPageComponent::bottomBand);
        }
    }
}

TEST_F (IRPageTest, ThePageClearsTheHistoryWhenItGoes)
{
    auto page = std::make_unique<IRPageComponent> (fake, slots);
    // The history is shared and outlives the page, so the pointer can still be used after the page
    // has gone.
    auto* undo = getUndoManager();
    // Something undoable has to exist first, or the check at the end would pass without the page
    // doing anything.
    undo->beginNewTransaction();
    juce::ValueTree tree ("T");
    tree.setProperty ("name", "a", undo);
    ASSERT_TRUE (undo->canUndo());
    page.reset();
    EXPECT_FALSE (undo->canUndo());
}

TEST_F (IRPageTest, PicturesOfThePage)
{
    fillHundred();
    IRPageComponent page (fake, slots);
    page.setSize (1280, 700);
    auto& l = page.getList();
    // The fake was already connected, but the page's list builds its rows on hearing of a state,
    // so the broadcast is needed.
    fake.changeState (DeviceState::Connected);
    drainMessages();
    ASSERT_EQ (l.getRows().size(), 100u);
    EXPECT_TRUE (l.getRows()[56].inUse);
    EXPECT_TRUE (l.getRows()[55].name.empty());

    // Rows 48 to 57 in view: FACTORY and USER, an empty slot and a slot in use, under a drag.
    l.scrollToEnsureRowIsOnscreen (48);
    // scrollToEnsureRowIsOnscreen only brings the row into view somewhere; this puts row 48 at the
    // very top.
    l.getViewport()->setViewPosition (0, 48 * List::rowHeight);
    const auto files = wavs (2);
    const auto r = l.getRowPosition (52, true);
    // Two files below row 52 outline rows 52 and 53, so 53 is checked for the outline and 51 for
    // its absence.
    l.fileDragEnter (files, r.getCentreX(), r.getY() + r.getHeight() * 3 / 4);
    ASSERT_EQ (l.getDropIndex(), 53);
    const auto image = renderComponent (page);
    saveForPeople (image, "IRPage-connected");

    // getRowPosition is relative to the list, while the image shows the page, so the area is moved
    // by the list's place in it.
    const auto rowArea = [&] (int row)
    { return l.getRowPosition (row, true).translated (l.getX(), l.getY()); };
    EXPECT_GT (countPixelsNear (image, rowArea (49), factoryTile, 2), 1000);
    EXPECT_GT (countPixelsNear (image, rowArea (50), userTile, 2), 1000);
    EXPECT_GT (countPixelsNear (image, rowArea (53), dropOutline, 2), 200);
    EXPECT_EQ (countPixelsNear (image, rowArea (51), dropOutline, 2), 0);
    // The badge's green, and "<EMPTY>" in white on the empty slot's tile.
    EXPECT_GT (countPixelsNear (image, rowArea (56), juce::Colour (46, 160, 82), 8), 300);
    EXPECT_EQ (countPixelsNear (image, rowArea (57), juce::Colour (46, 160, 82), 8), 0);
    // Row 54 shows a name in white; the unnamed row 55 must have at least about half as much
    // white, which it has only if some text is painted there.
    EXPECT_GT (countPixelsNear (image, rowArea (55), juce::Colours::white, 8),
               countPixelsNear (image, rowArea (54), juce::Colours::white, 8) / 2);
    l.fileDragExit (files);

    // The same page is kept, so this also shows that the screen covers a list that was filled
    // before.
    fake.changeState (DeviceState::Offline);
    drainMessages();
    const auto offline = renderComponent (page);
    saveForPeople (offline, "IRPage-offline");
    EXPECT_GT (countPixelsNear (offline, l.getBounds(), screenText, 6), 0);
}

TEST_F (IRPageTest, ThePoolsSelectionGoesToTheSlotsFromTheRowUnderTheDrop)
{
    fillHundred();
    IRPageComponent page (fake, slots);
    page.setSize (1280, 700);
    fake.changeState (DeviceState::Connected);
    drainMessages();
    auto& l = page.getList();
    auto& pool = page.getPool();

    juce::String groupName;
    pool.importIRFiles ({ wav ("A.wav"), wav ("B.wav"), wav ("C.wav") }, -1, groupName);
    auto* group = pool.getRootItem()->getSubItem (0);
    ASSERT_NE (group, nullptr);
    // Selecting the group stands for its three files, and getSelectedIRFiles returns them in the
    // order they were imported.
    group->setSelected (true, true);
    std::vector<juce::File> files;
    std::vector<juce::String> names;
    pool.getSelectedIRFiles (files, names, 10);
    ASSERT_EQ (names, (std::vector<juce::String>{ "A", "B", "C" }));

    struct Case
    {
        const char* what;
        int belowRow; // the drop index is this row + 1
        std::vector<int> outlined;
        std::vector<std::string> loads;
    };
    // Builds the expected call from what the pool returned, since the stored file names are the
    // pool's own choice; k is the place in the selection.
    const auto load = [&] (int slot, size_t k)
    {
        return "loadIRFile " + std::to_string (slot) + " " + files[k].getFileName().toStdString() + " " +
               names[k].toStdString();
    };
    // The same slot rule as for dropped files: start at the row under the drop, refuse a start on
    // a factory slot, stop after slot 99. Below row 98 the third file has no slot and is left out.
    const Case cases[] = {
        { "index 60", 59, { 59, 60, 61 }, { load (59, 0), load (60, 1), load (61, 2) } },
        { "index 50", 49, {}, {} },
        { "index 99: as many as there are slots", 98, { 98, 99 }, { load (98, 0), load (99, 1) } },
    };
    juce::Component source;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = slots.calls ("loadIRFile").size();
        l.scrollToEnsureRowIsOnscreen (c.belowRow);
        const auto r = l.getRowPosition (c.belowRow, true);
        // The drag carries only the description and a position; the files themselves come from the
        // pool's selection.
        const juce::DragAndDropTarget::SourceDetails details (
            juce::var (IRPoolComponent::groupDescription), &source,
            { r.getCentreX(), r.getY() + r.getHeight() * 3 / 4 });
        ASSERT_TRUE (l.isInterestedInDragSource (details));
        l.itemDragEnter (details);
        EXPECT_EQ (l.getDraggedCount(), 3);
        std::vector<int> outlined;
        // Goes through all the rows, so a stray outline anywhere in the list would be found.
        for (int row = 0; row < l.getNumRows(); ++row)
            if (l.isDropTarget (row))
                outlined.push_back (row);
        EXPECT_EQ (outlined, c.outlined);

        // The outlined rows and the slots loaded must be the same, so that the user gets what the
        // drag showed.
        l.itemDropped (details);
        pumpUntil ([&] { return !l.isImporting(); });
        drainMessages();
        auto calls = slots.calls ("loadIRFile");
        calls.erase (calls.begin(), calls.begin() + (long) before);
        EXPECT_EQ (calls, c.loads);
        EXPECT_EQ (l.getDropIndex(), -1);
    }
}

// ---------------------------------------------------------------------------------------------------
// The page in the main content

namespace
{
class IRPageInContentTest : public MainContentFixture
{
protected:
    FakeImpulseResponseSlots irSlots;
};
} // namespace

TEST_F (IRPageInContentTest, TheIrTabShowsTheIrPageWhenTheSlotsAreGiven)
{
    // The last argument decides: with slots given, the IR tab gets the real page.
    content = std::make_unique<MainContentComponent> (fake, fake, settings, settings, server, effects,
                                                      nullptr, &irSlots);
    EXPECT_NE (dynamic_cast<IRPageComponent*> (content->getPage (NavBarComponent::irPage)), nullptr);

    // Built by the fixture without slots. The tab must still have a page, just not an
    // IRPageComponent, so both checks below are needed.
    content = newContent();
    EXPECT_EQ (dynamic_cast<IRPageComponent*> (content->getPage (NavBarComponent::irPage)), nullptr);
    EXPECT_NE (content->getPage (NavBarComponent::irPage), nullptr);
}
