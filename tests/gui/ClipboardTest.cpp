// The Clipboard: its index "Clips.db" and the rows kept beside it, renaming, deleting, reordering,
// dropped files, the accessors of the overview and the editor page, the refreshes the device
// triggers, and how the rows and icon strips are drawn.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "constants/DataFolders.h"
#include "libraries/clipboard/ClipboardComponent.h"
#include "libraries/clipboard/ClipboardLabelCellComponent.h"
#include "support/ClipBuilder.h"
#include "support/DebugLogCapture.h"
#include "support/FakeClipOperations.h"
#include "support/FakeDeviceController.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// The ids differ in their top byte, which clipOf() takes as filler for the slot record, so the
// records of two of these effects differ in content as well as in id.
constexpr uint32_t loadedId = 0x01000010;  // installed, 30 % of the DSP
constexpr uint32_t lackingId = 0x02000010; // known to the catalogue, not on the device
constexpr uint32_t iconId = 0x03000010;    // installed, with a 40 x 30 icon
constexpr int rowHeight = ClipboardComponent::rowHeight;
constexpr int headerHeight = ClipboardComponent::headerHeight;

// Expected colours that rendered pixels are compared with, so a change in how the component draws
// has to be repeated here. The last one is not the component's own: the fixture fills its test
// icon with it.
const juce::Colour stripColour (40, 47, 57);
const juce::Colour cellColour (113, 137, 152);
const juce::Colour frameColour (246, 171, 109);
const juce::Colour iconColour (220, 30, 30);

// The result of the load is not checked: a file that cannot be read gives empty bytes, and the
// comparison that follows then fails with an empty left side.
Bytes fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return toBytes (block);
}

// Adds one 24-byte slot record and one effect id per entry. The record is filled with the id's top
// byte: 0x01000010 gives 24 times 01, while 0 and 1 both give zeros. The renaming tests rely on
// equal arguments giving equal bytes, since they build the expected file a second time.
ClipBuilder clipOf (const std::string& name, const std::vector<uint32_t>& ids)
{
    ClipBuilder clip;
    clip.name (name);
    for (const auto id : ids)
        clip.slotRecord (Bytes (24, (uint8_t) (id >> 24))).effectId (id);
    return clip;
}

/** The rows' file names as an index holds them. */
std::vector<std::string> namesIn (const juce::ValueTree& index)
{
    // An item without the property gives an empty name, so the result has one entry per child and
    // a count mismatch stays visible.
    std::vector<std::string> names;
    for (const auto& item : index)
        names.push_back (item["filename"].toString().toStdString());
    return names;
}

/** A folder nobody may write into, for the calling thread: the file system user becomes "nobody"
    (root writes anywhere), and the folders above it are opened for passing through meanwhile. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& f)
        : folder (f)
    {
        // Walks upwards and stops at the root, which is its own parent: for /tmp/a/b it visits
        // /tmp/a and /tmp. The folder itself is not part of the walk, as it gets its mode
        // separately.
        for (auto up = folder.getParentDirectory(); up != up.getParentDirectory();
             up = up.getParentDirectory())
        {
            struct stat info
            {
            };
            // Just the folders that others cannot pass through are changed and remembered: 0700
            // becomes 0701, while 0755 is left as it is. Without this the switched user would fail
            // on the way to the folder, and reading in it would fail along with writing.
            if (::stat (up.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
            {
                opened.push_back ({ up, info.st_mode & 07777 });
                ::chmod (up.getFullPathName().toRawUTF8(), (info.st_mode & 07777) | S_IXOTH);
            }
        }
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        // Comes after the chmod calls, because once the switch is made the thread no longer has
        // root's right to change modes. A user other than root needs no switch: mode 0555 already
        // refuses the owner.
        if (::geteuid() == 0)
            ::syscall (SYS_setfsuid, 65534);
    }

    ~ReadOnlyFolder()
    {
        // The user is switched back first, since the chmod calls below need root's rights again.
        if (::geteuid() == 0)
            ::syscall (SYS_setfsuid, 0);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        // Gives the opened folders the exact mode bits they had, whereas the locked folder gets a
        // fixed 0755.
        for (const auto& [up, mode] : opened)
            ::chmod (up.getFullPathName().toRawUTF8(), mode);
    }

private:
    juce::File folder;
    // The folders that were given the pass-through bit, nearest first, with their permission bits
    // from before.
    std::vector<std::pair<juce::File, mode_t>> opened;
};

// Each test drives a real ClipboardComponent over clip files in a scoped user folder, with a fake
// device and fake clip operations behind it. A test writes clips, hands them to the list or leaves
// an index for it to find, and then changes the device state or the fakes' data. Rows found in an
// index have no record until connect() has had their files read, so tests that look at names or
// strips after a restart call it first. Results are checked in the index tree, the row records,
// the rendered strips and the files on disk.
class ClipboardTest : public ::testing::Test
{
protected:
    ClipboardTest()
    {
        MainWindow::installLookAndFeel();
        loaded.effectId = loadedId;
        loaded.dspLoad = 30.0f;
        lacking.effectId = lackingId;
        withIcon.effectId = iconId;
        // 40 x 30 is drawn at half size, so the icon takes 20 pixels of a strip, and 6 on either
        // side make its unit 32 wide.
        juce::Image icon (juce::Image::ARGB, 40, 30, true);
        icon.clear (icon.getBounds(), iconColour);
        withIcon.icon.image = std::make_shared<juce::Image> (icon);
        clipOps.addEffect (loaded, true);
        clipOps.addEffect (lacking, false);
        clipOps.addEffect (withIcon, true);
        // With mask 4 the strips show an icon in its own colours. The strip test also sets 1,
        // where the icon appears in the strip colour.
        status.generationMask = 4;
    }

    static juce::File folder() { return ClipboardComponent::getClipboardFolder(); }
    static juce::File index() { return folder().getChildFile ("Clips.db"); }

    /** "<name>_<ms>.vclp" in the folder. */
    static juce::File writeClip (const std::string& name, const std::vector<uint32_t>& ids, int ms)
    {
        // The number stands where the component puts its own digits when it copies a dropped file,
        // and a rebuilt index is ordered by it. Callers make sure that the folder exists first,
        // through makeList() or createDirectory().
        const auto file = folder().getChildFile (juce::String (name) + "_" + juce::String (ms) + ".vclp");
        EXPECT_TRUE (clipOf (name, ids).writeTo (file));
        return file;
    }

    std::unique_ptr<ClipboardComponent> makeList()
    {
        // Four rows of height for lists of up to three clips in most tests, so that a drop on
        // position 3, just below the third row, still lies inside the component.
        auto list = std::make_unique<ClipboardComponent> (status, clipOps);
        list->setSize (420, headerHeight + 4 * rowHeight);
        return list;
    }

    /** A list holding A, B and C (one, two and three empty units), added in that order. */
    std::unique_ptr<ClipboardComponent> listOfThree()
    {
        auto list = makeList();
        int ms = 1;
        for (const auto* name : { "A", "B", "C" })
        {
            // The same number gives the count of units and the file's suffix, which lets
            // expectRows() derive both from the letter alone: C is C_3.vclp with three units.
            const std::vector<uint32_t> ids ((size_t) ms, 0u);
            EXPECT_TRUE (list->addClipboardFile (writeClip (name, ids, ms)));
            ++ms;
        }
        return list;
    }

    /** Connected, told, and waited for until every row's file was read again. */
    void connect (ClipboardComponent& list)
    {
        // Counted before the state changes, so that reads made during the change itself are not
        // missed. With 3 earlier reads and 3 rows the wait ends at 6; with no rows it ends at
        // once.
        const auto before = clipOps.calls ("readClipFile").size();
        status.changeState (DeviceState::Connected);
        ASSERT_TRUE (pumpUntil (
            [&] { return clipOps.calls ("readClipFile").size() >= before + (size_t) list.getNumRows(); }));
    }

    /** Rows, records, strips, the index in memory and on disk all hold the clips named, in order. A
        clip's strip is as wide as its empty units: 12 each, so the strip tells which clip it is. */
    static void expectRows (ClipboardComponent& list, const std::string& order)
    {
        // Has to stop the helper on a mismatch, because the loop below uses the row number as an
        // index into the order string.
        ASSERT_EQ (list.getNumRows(), (int) order.size());
        std::vector<std::string> files, records, expectedFiles;
        std::vector<int> strips, expectedStrips;
        for (int row = 0; row < list.getNumRows(); ++row)
        {
            const auto letter = order[(size_t) row];
            // A is 1, B is 2 and C is 3, so for "CA" the expected files are C_3.vclp and A_1.vclp,
            // and the expected strips 36 and 12 wide.
            const int units = letter - 'A' + 1;
            expectedFiles.push_back (std::string (1, letter) + "_" + std::to_string (units) + ".vclp");
            expectedStrips.push_back (12 * units);
            ASSERT_NE (list.getRowClip (row), nullptr);
            // The record holds the clip's name without the suffix. Adding it makes the records
            // comparable with the same list as the file names, and a record in the wrong row shows
            // up as a wrong letter.
            records.push_back (list.getRowClip (row)->name + "_" + std::to_string (units) + ".vclp");
            // The strip has the full column width whatever it shows, so the drawn part is measured
            // against the transparent background instead.
            const auto strip = list.getRowImage (row);
            strips.push_back (
                inkBounds (strip, strip.getBounds(), juce::Colours::transparentBlack).getWidth());
        }
        EXPECT_EQ (namesIn (list.getIndex()), expectedFiles);
        EXPECT_EQ (records, expectedFiles);
        EXPECT_EQ (strips, expectedStrips);
        // Read back from disk and parsed anew, which shows that the change was saved when it was
        // made and not left for the list's destruction.
        juce::MemoryBlock stored;
        ASSERT_TRUE (index().loadFileAsData (stored));
        EXPECT_EQ (namesIn (juce::ValueTree::readFromData (stored.getData(), stored.getSize())),
                   expectedFiles);
    }

    static void drop (ClipboardComponent& list, int from, int to)
    {
        // The dragged row is told by the selection, as the drag details carry just a description,
        // the source and a position. A negative number therefore means a drag with nothing
        // selected.
        if (from >= 0)
            list.selectRow (from);
        else
            list.deselectAllRows();
        // The y coordinate is the upper edge of row "to". For three rows, 3 gives the edge below
        // the last one.
        const juce::DragAndDropTarget::SourceDetails details (ClipboardComponent::dragDescription, &list,
                                                              { 10, headerHeight + to * rowHeight });
        ASSERT_TRUE (list.isInterestedInDragSource (details));
        // Enter comes before the drop, in the order a real drag delivers them.
        list.itemDragEnter (details);
        list.itemDropped (details);
    }

    static juce::MouseEvent mouseEvent (ClipboardComponent& list, int clicks)
    {
        // The event's position stays at the origin: the row and column under test reach the list
        // as arguments of its cell callbacks, not through the event.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &list, &list, now, {}, now, clicks, false);
    }

    // Column 2 is the name column; 1 holds the number and 3 the icons.
    static void click (ClipboardComponent& list, int row) { list.cellClicked (row, 2, mouseEvent (list, 1)); }

    static ClipboardLabelCellComponent* nameEditorOf (ClipboardComponent& list)
    {
        // Looks at direct children and takes the first of the type, or gives null when there is
        // none.
        for (auto* child : list.getChildren())
            if (auto* editor = dynamic_cast<ClipboardLabelCellComponent*> (child))
                return editor;
        return nullptr;
    }

    // Declared first, so the user folders are redirected before the fakes are made and given back
    // after those are destroyed.
    ScopedUserFolders folders;
    FakeDeviceController status;
    FakeClipOperations clipOps;
    // The fake's list of installed effects and a clip's list of effects hold the addresses of
    // these members, so they must stay in place while a list is in use.
    VfxEffect loaded, lacking, withIcon;
};
} // namespace

TEST_F (ClipboardTest, TheFirstStartMakesTheFolderAndAnIndexOfTheRootAlone)
{
    // An index left over from elsewhere would be loaded instead of made, and the byte comparison
    // below would then say nothing about a first start.
    ASSERT_FALSE (folder().exists());
    auto list = makeList();
    EXPECT_TRUE (folder().isDirectory());
    // "root", no properties, no children.
    EXPECT_EQ (toHex (fileBytes (index())), "72 6F 6F 74 00 00 00");
    EXPECT_EQ (list->getNumRows(), 0);
}

TEST_F (ClipboardTest, AddingReorderingAndDeletingKeepRowsRecordsStripsAndIndexAligned)
{
    const struct
    {
        // "to" is a gap between rows, counted before the dragged row is taken out. { 0, 3 } puts A
        // behind C. { 1, 1 } and { 1, 2 } are the gaps above and below B itself, so both leave the
        // order alone.
        int from, to;
        const char* order;
    } moves[] = {
        { 0, 3, "BCA" }, { 2, 0, "CAB" },  { 1, 1, "ABC" },
        { 1, 2, "ABC" }, { -1, 0, "ABC" }, // nothing selected: nothing moves
    };
    for (const auto& move : moves)
    {
        SCOPED_TRACE (std::to_string (move.from) + " -> " + std::to_string (move.to));
        // Each move starts from an empty folder, otherwise the index of the previous round would
        // add its rows to the new three.
        folder().deleteRecursively();
        auto list = listOfThree();
        expectRows (*list, "ABC");
        drop (*list, move.from, move.to);
        expectRows (*list, move.order);
        EXPECT_EQ (list->getNumSelectedRows(), 0);
        // The moved order is what the next start reads.
        list.reset();
        list = makeList();
        // The new list knows the order from the index, but its records and strips are filled by
        // this refresh, and expectRows() compares those too.
        connect (*list);
        expectRows (*list, move.order);
        // Back to disconnected, so that connect() brings a real change of state in the next round.
        status.changeState (DeviceState::Disconnected);
    }

    folder().deleteRecursively();
    auto list = listOfThree();
    // Takes out the middle row, so that a record or strip left behind would shift against the
    // index and give C the look of B.
    EXPECT_TRUE (list->deleteItem (1));
    expectRows (*list, "AC");
    EXPECT_FALSE (folder().getChildFile ("B_2.vclp").exists());
    // Two rows are left, so row 2 is just past the end: the call is refused and nothing moves.
    EXPECT_FALSE (list->deleteItem (2));
    expectRows (*list, "AC");
}

TEST_F (ClipboardTest, ADamagedIndexIsSetAsideAndRebuiltFromTheClipFiles)
{
    juce::MemoryOutputStream whole;
    {
        juce::ValueTree root ("root");
        // Gone_5.vclp has no file, and Two gets a usage of 1 although its clip has two units. An
        // entry taken over from the damaged index would therefore differ from one rebuilt from the
        // files.
        for (const auto* name : { "One_1000.vclp", "Two_2000.vclp", "Gone_5.vclp" })
            root.appendChild (juce::ValueTree ("ClipboardItem")
                                  .setProperty ("filename", name, nullptr)
                                  .setProperty ("usage", 1, nullptr),
                              nullptr);
        root.writeToStream (whole);
    }
    juce::MemoryOutputStream foreign;
    {
        // A well-formed tree that even names an existing clip: its root type is what tells it from
        // an index.
        juce::ValueTree root ("PoolRoot");
        root.appendChild (juce::ValueTree ("Patch").setProperty ("filename", "One_1000.vclp", nullptr),
                          nullptr);
        root.writeToStream (foreign);
    }
    const auto wholeBytes = toBytes (whole.getMemoryBlock());

    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        { "corrupt", hexBytes ("72 6F 6F 74 00 7F 13 37 00 FF FF FF FF") },
        { "truncated", Bytes (wholeBytes.begin(), wholeBytes.end() - 9) },
        { "foreign-typed", toBytes (foreign.getMemoryBlock()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder().deleteRecursively();
        ASSERT_TRUE (folder().createDirectory());
        // Two is written before One, so the expected order has to come from the numbers in the
        // names, 1000 before 2000, and not from the order of writing.
        writeClip ("Two", { loadedId, 1 }, 2000);
        writeClip ("One", { 0 }, 1000);
        // This file has the right extension but is no readable clip, and the next one has another
        // extension. Neither may appear in the rebuilt index.
        ASSERT_TRUE (writeBytesToFile (folder().getChildFile ("Bad_3000.vclp"), hexBytes ("01 02")));
        ASSERT_TRUE (writeBytesToFile (folder().getChildFile ("notes.txt"), hexBytes ("01 02")));
        ASSERT_TRUE (writeBytesToFile (index(), c.bytes));

        auto list = makeList();

        // The damaged index is kept under a new name with its bytes unchanged. A second match
        // would mean that it was set aside twice.
        const auto aside = folder().findChildFiles (juce::File::findFiles, false, "Clips.db.corrupt-*");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (toHex (fileBytes (aside[0])), toHex (c.bytes));

        // Rebuilt in the order the clips were added, with the usage each file holds, and written.
        EXPECT_EQ (namesIn (list->getIndex()),
                   (std::vector<std::string>{ "One_1000.vclp", "Two_2000.vclp" }));
        // The usage counts units, empty ones included: One has a single empty unit and gives 1,
        // Two has two units and gives 2.
        EXPECT_EQ ((int) list->getIndex().getChild (0)["usage"], 1);
        EXPECT_EQ ((int) list->getIndex().getChild (1)["usage"], 2);
        // Compares the tree in memory with the file byte for byte, so the rebuilt index must
        // already be on disk before any further change.
        juce::MemoryOutputStream rebuilt;
        list->getIndex().writeToStream (rebuilt);
        EXPECT_EQ (toHex (fileBytes (index())), toHex (toBytes (rebuilt.getMemoryBlock())));

        connect (*list);
        ASSERT_NE (list->getRowClip (1), nullptr);
        EXPECT_EQ (list->getRowClip (0)->name, "One");
        EXPECT_EQ (list->getRowClip (1)->name, "Two");
        EXPECT_TRUE (list->getRowImage (1).isValid());
        status.changeState (DeviceState::Disconnected);
    }
}

TEST_F (ClipboardTest, AWriteIntoAReadOnlyFolderKeepsTheOldIndex)
{
    auto list = makeList();
    ASSERT_TRUE (list->addClipboardFile (writeClip ("A", { 0 }, 1)));
    const auto before = fileBytes (index());
    // Written before the folder is locked, since no new file can be made in it afterwards.
    const auto next = writeClip ("B", { 0, 0 }, 2);
    // Anyone may write the index itself: only the folder refuses.
    ASSERT_EQ (::chmod (index().getFullPathName().toRawUTF8(), 0666), 0);

    DebugLogCapture log;
    {
        ReadOnlyFolder locked (folder());
        // Proves that the lock works in this environment. If the folder still took new files, the
        // checks below would pass or fail for the wrong reason.
        ASSERT_FALSE (folder().getChildFile ("probe").create());
        // Adding and deleting report success although nothing can be saved: the rows in memory
        // change, and the failed write goes to the log.
        EXPECT_TRUE (list->addClipboardFile (next));
        EXPECT_TRUE (list->deleteItem (0));
    }
    // Writing straight into the index would have succeeded and changed these bytes. They stay the
    // same only if the new content has to go through another file in the folder, which is refused
    // before the old index is touched.
    EXPECT_EQ (toHex (fileBytes (index())), toHex (before));
    EXPECT_TRUE (log.contains ("ERROR writing index"));
    // A_1.vclp, B_2.vclp and Clips.db. The deleted row's file is still there, because removing it
    // needs write access to the folder, and no temporary file is left behind.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
}

TEST_F (ClipboardTest, RenamingChangesOnlyTheNameOfAFileThatReads)
{
    const struct
    {
        const char* what;
        // Kept as a builder and not as bytes, so that the expected file can be made by changing
        // the name alone.
        ClipBuilder clip;
        bool renamed;
    } cases[] = {
        { "a clip", clipOf ("Old", { loadedId, 1, 0 }), true },
        { "a clip cut short", clipOf ("Old", { loadedId, 1, 0 }).truncateTo (40), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder().deleteRecursively();
        ASSERT_TRUE (folder().createDirectory());
        const auto file = folder().getChildFile ("Old_1.vclp");
        ASSERT_TRUE (c.clip.writeTo (file));
        auto list = makeList();
        ASSERT_TRUE (list->addClipboardFile (file));
        // As after a start: the index read, the rows not yet refreshed.
        list = makeList();
        // The row is still empty, so renaming has to read the clip from its file. Writing back the
        // row's own record would wipe out the slots.
        ASSERT_EQ (list->getRowClip (0)->slotRecords.size(), 0u);

        // From here on the recorded writes can come from the renaming alone.
        clipOps.clearCalls();
        EXPECT_EQ (list->renameItem (2, 0, "New"), c.renamed);
        auto expected = c.clip;
        if (c.renamed)
            expected.name ("New");
        // For the clip cut short this compares with the untouched bytes: a file that does not read
        // must not be written at all, not even with the same content.
        EXPECT_EQ (toHex (fileBytes (file)), toHex (expected.bytes()));
        EXPECT_EQ (clipOps.calls ("writeClipFile").size(), c.renamed ? 1u : 0u);
        EXPECT_EQ (list->getRowClip (0)->name, c.renamed ? "New" : "");
        // The arguments are column, row and text. Column 1 is not the name column, and row 1 does
        // not exist in a list of one, so both calls are refused.
        EXPECT_FALSE (list->renameItem (1, 0, "Other"));
        EXPECT_FALSE (list->renameItem (2, 1, "Other"));
    }
}

TEST_F (ClipboardTest, DeletingNeverReachesOutsideTheFolder)
{
    auto list = makeList();
    // From the clipboard folder this is "../x", a file one level up.
    const auto outsideAbove = DataFolders::libraries().getChildFile ("x");
    const auto outsideAbsolute = folders.root().getChildFile ("y.vclp");
    ASSERT_TRUE (outsideAbove.replaceWithText ("keep"));
    ASSERT_TRUE (outsideAbsolute.replaceWithText ("keep"));
    const auto inside = writeClip ("In", { 0 }, 1);

    const struct
    {
        // getChildFile() takes a name with a leading slash or tilde as an absolute path and climbs
        // for "..", while an empty name gives the folder itself. For "~" and the empty name the
        // test checks that the clipboard folder survives.
        juce::String filename;
        juce::File file;
        bool deleted;
    } cases[] = {
        { "../x", outsideAbove, false }, { outsideAbsolute.getFullPathName(), outsideAbsolute, false },
        { "~", folder(), false },        { "", folder(), false },
        { "In_1.vclp", inside, true },
    };

    auto tree = juce::ValueTree ("root");
    for (const auto& c : cases)
        tree.appendChild (juce::ValueTree ("ClipboardItem")
                              .setProperty ("filename", c.filename, nullptr)
                              .setProperty ("usage", 1, nullptr),
                          nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    ASSERT_TRUE (index().replaceWithData (out.getData(), out.getDataSize()));
    list = makeList();
    // The odd names are accepted as rows, so it is the deletion that has to keep to the folder,
    // not the reading of the index.
    ASSERT_EQ (list->getNumRows(), (int) std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filename);
        // Row 0 is deleted in every round and the next one moves up, so this confirms that the row
        // belongs to the case at hand.
        ASSERT_EQ (list->getIndex().getChild (0)["filename"].toString(), c.filename);
        // The row goes away in all five cases, also where the file must stay. A user can thus get
        // rid of an entry that points elsewhere.
        EXPECT_TRUE (list->deleteItem (0));
        EXPECT_EQ (!c.file.exists(), c.deleted);
    }
    EXPECT_EQ (list->getNumRows(), 0);
    EXPECT_EQ (outsideAbove.loadFileAsString(), "keep");
}

TEST_F (ClipboardTest, OnlyOneDroppedClipFileIsTakenAndCopiedUnderANewName)
{
    // Lies under the test's own root but outside the clipboard folder, so a dropped file has to be
    // copied to get in.
    const auto desktop = folders.root().getChildFile ("Desktop");
    ASSERT_TRUE (desktop.createDirectory());
    const auto clip = desktop.getChildFile ("Lead.vclp");
    const auto other = desktop.getChildFile ("Rhythm.vclp");
    const auto text = desktop.getChildFile ("Lead.txt");
    const auto junk = desktop.getChildFile ("Junk.vclp");
    ASSERT_TRUE (clipOf ("Lead", { loadedId, 0 }).writeTo (clip));
    ASSERT_TRUE (clipOf ("Rhythm", { 0 }).writeTo (other));
    ASSERT_TRUE (clipOf ("Lead", { 0 }).writeTo (text));
    ASSERT_TRUE (writeBytesToFile (junk, hexBytes ("00 01 02")));

    auto list = makeList();
    const struct
    {
        const char* what;
        juce::StringArray files;
        bool interested;
        // Counted over the whole run, as all cases share one list: the refused drops come first
        // and must leave it at 0, and the last one makes it 1.
        int rowsAfter;
    } cases[] = {
        { "two files", { clip.getFullPathName(), other.getFullPathName() }, false, 0 },
        { "a text file", { text.getFullPathName() }, false, 0 },
        { "nothing", {}, false, 0 },
        { "a file that is no clip", { junk.getFullPathName() }, true, 0 },
        { "one clip file", { clip.getFullPathName() }, true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (list->isInterestedInFileDrag (c.files), c.interested);
        // The handlers are called even when the list declared no interest, so the drop itself has
        // to turn down two files, a text file and an empty list.
        list->fileDragEnter (c.files, 10, 50);
        list->filesDropped (c.files, 10, 50);
        EXPECT_EQ (list->getNumRows(), c.rowsAfter);
    }

    // The copy is named after the dropped file, with an underscore and digits added: Lead.vclp
    // becomes Lead_<digits>.vclp.
    const auto copied = list->getIndex().getChild (0)["filename"].toString();
    EXPECT_TRUE (copied.matchesWildcard ("Lead_*.vclp", false)) << copied;
    EXPECT_TRUE (copied.fromFirstOccurrenceOf ("_", false, false)
                     .upToLastOccurrenceOf (".", false, false)
                     .containsOnly ("0123456789"));
    EXPECT_EQ ((int) list->getIndex().getChild (0)["usage"], 2);
    EXPECT_EQ (toHex (fileBytes (folder().getChildFile (copied))), toHex (fileBytes (clip)));
    EXPECT_TRUE (clip.existsAsFile());
    // Only the copy and the index: nothing of the refused drops arrived.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (ClipboardTest, RowNumbersHaveAtLeastThreeDigits)
{
    // Rows count from 0 and numbers from 1. Padding fills up to three digits and does not cut: 9
    // gives 010, and 999 gives 1000.
    const std::pair<int, const char*> cases[] = {
        { 0, "001" }, { 9, "010" }, { 998, "999" }, { 999, "1000" }
    };
    for (const auto& [row, text] : cases)
        EXPECT_EQ (ClipboardComponent::formatRowNumber (row), text);
}

TEST_F (ClipboardTest, TheAccessorsAnswerForTheRowLastClicked)
{
    auto list = makeList();
    const std::pair<const char*, int> rows[] = { { "A", 1 }, { "B", 2 }, { "C", 3 } };
    for (const auto& [name, ms] : rows)
        list->addClipboardFile (writeClip (name, { loadedId, 0 }, ms));
    connect (*list);
    list->setEditingPatchLoad (0.5f);

    // The answers while no row is current. They are checked before the first click and again once
    // the current number lies past the last row.
    const auto expectNone = [&]
    {
        EXPECT_EQ (list->getSelectedFileName(), "");
        EXPECT_EQ (list->getSelectedName(), "");
        EXPECT_EQ (list->getSelectedUsage(), 0);
        EXPECT_FALSE (list->isSelectedCompatible());
        EXPECT_EQ (list->getSelectedDspLoad(), 0.0f);
    };
    expectNone();

    click (*list, 1);
    EXPECT_EQ (list->getSelectedFileName(), "B_2.vclp");
    EXPECT_EQ (list->getSelectedName(), "B");
    EXPECT_EQ (list->getSelectedUsage(), 2);
    EXPECT_TRUE (list->isSelectedCompatible());
    // The load being edited is a fraction and the answer a percentage: 0.5 is 50, the loaded
    // effect adds its 30 and the empty unit nothing, which makes 80.
    EXPECT_FLOAT_EQ (list->getSelectedDspLoad(), 80.0f);
    // No click or refresh follows, so the answer has to be worked out at the time of asking and
    // not stored when the row was clicked.
    clipOps.incompatibleIds = { loadedId };
    EXPECT_FALSE (list->isSelectedCompatible());

    // The number stays: the clip after the deleted one becomes current, none after the last.
    list->deleteItem (1);
    EXPECT_EQ (list->getSelectedFileName(), "C_3.vclp");
    // The current number is still 1, now C's row. Deleting it leaves A alone at row 0, and row 1
    // no longer exists.
    list->deleteItem (1);
    expectNone();
}

TEST_F (ClipboardTest, RowsAreReadAgainWhenConnectedAndWhenTheEffectsChange)
{
    auto list = makeList();
    list->addClipboardFile (writeClip ("A", { iconId }, 1));
    // The new list is made before the old one is destroyed, so it finds the row because adding
    // already saved the index.
    list = makeList();
    EXPECT_EQ (list->getRowClip (0)->name, "");

    // Other states refresh nothing.
    clipOps.clearCalls();
    status.changeState (DeviceState::Loading);
    // Gives a wrongly started refresh time to show itself before the test claims that there was
    // none.
    pumpFor (50);
    EXPECT_TRUE (clipOps.calls ("readClipFile").empty());

    connect (*list);
    EXPECT_EQ (list->getRowClip (0)->name, "A");
    const auto strip = list->getRowImage (0);
    EXPECT_EQ (inkBounds (strip, strip.getBounds(), juce::Colours::transparentBlack).getWidth(), 32);

    // The device loses the effect: its unit becomes the warning, 46 wide.
    clipOps.installed.erase (std::find (clipOps.installed.begin(), clipOps.installed.end(), &withIcon));
    // Forgets the reads made on connecting, so that the wait below ends on the one caused by the
    // broadcast.
    clipOps.clearCalls();
    status.broadcast ([] (TonewrightDeviceDelegate* d) { d->effectListChanged(); });
    ASSERT_TRUE (pumpUntil ([&] { return !clipOps.calls ("readClipFile").empty(); }));
    const auto after = list->getRowImage (0);
    EXPECT_EQ (inkBounds (after, after.getBounds(), juce::Colours::transparentBlack).getWidth(), 46);
}

TEST_F (ClipboardTest, StripUnitsAre46And12AndTheIconPlus12WideCentredInTheIconsColumn)
{
    // A lacking effect, an empty unit, and an icon of 40 x 30 drawn at half size: 46 + 12 + 32 = 90,
    // from (233 - 90) / 2 = 71.
    const struct
    {
        uint32_t generationMask;
        juce::Colour icon;
    } cases[] = { { 4, iconColour }, { 1, stripColour } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.generationMask);
        status.generationMask = c.generationMask;
        ClipData clip;
        // Built in memory without a file: drawing needs just the effects, and the bypass effect
        // stands for an empty unit.
        clip.effects = { &lacking, &clipOps.bypass, &withIcon };
        auto list = makeList();
        const auto strip = list->renderClipImage (clip);
        ASSERT_EQ (strip.getWidth(), 233);
        ASSERT_EQ (strip.getHeight(), rowHeight);
        saveForPeople (strip, "clipboard_strip_generation_" + juce::String (c.generationMask));

        const auto ink = inkBounds (strip, strip.getBounds(), juce::Colours::transparentBlack);
        EXPECT_EQ (ink.getX(), 71);
        EXPECT_EQ (ink.getRight(), 161);

        // Along the line (y 30 to 35): what each stretch shows.
        const struct
        {
            // Half-open ranges of x. The lacking unit runs from 71 to 117, the empty one to 129
            // and the icon's unit to 161. The icon itself covers 135 to 155, and two pixels inside
            // each of its edges are left out.
            int from, to;
            juce::Colour colour;
        } line[] = {
            { 71, 83, stripColour },   // the lacking unit's left piece
            { 105, 117, stripColour }, // its right piece
            { 117, 129, stripColour }, // the empty unit
            { 129, 135, stripColour }, // the icon's left piece
            { 137, 153, c.icon },      // the icon
            { 155, 161, stripColour }, // its right piece
        };
        for (const auto& stretch : line)
        {
            SCOPED_TRACE (stretch.from);
            // A single row of pixels within the line, so a count equal to the width means that the
            // whole stretch has the expected colour.
            const juce::Rectangle<int> area (stretch.from, 32, stretch.to - stretch.from, 1);
            EXPECT_EQ (countPixelsNear (strip, area, stretch.colour), area.getWidth());
        }
        // The triangle's top rises above the line in the lacking unit.
        EXPECT_GT (countPixelsNear (strip, { 73, 11, 43, 15 }, stripColour), 20);
        EXPECT_EQ (countPixelsNear (strip, { 0, 0, 71, rowHeight }, stripColour), 0);

        // A clip without effects still gives a drawable image, just with nothing on it, for which
        // inkBounds() returns an empty rectangle.
        ClipData empty;
        EXPECT_EQ (inkBounds (list->renderClipImage (empty), { 0, 0, 233, rowHeight },
                              juce::Colours::transparentBlack),
                   juce::Rectangle<int>());
    }
}

TEST_F (ClipboardTest, TheLoadTurnsDarkRedWhenThePatchWouldBeOverloaded)
{
    auto list = makeList();
    list->addClipboardFile (writeClip ("A", { loadedId }, 1));
    connect (*list);
    // The load text of row 0 in the name column.
    const juce::Rectangle<int> loadText (50 + 12, headerHeight + 42, 80, 16);

    const struct
    {
        // The clip adds 30 %. At 0.6 the sum is 90 % and the text keeps its normal colour; at 0.8
        // it is 110 %, over the limit of 100.
        float editingLoad;
        juce::Colour shown, notShown;
    } cases[] = {
        { 0.6f, juce::Colour (51, 64, 75), juce::Colour (139, 0, 0) },
        { 0.8f, juce::Colour (139, 0, 0), juce::Colour (51, 64, 75) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.editingLoad);
        // Set on a list that is already filled, so the colour has to follow the new value without
        // the clip being read again.
        list->setEditingPatchLoad (c.editingLoad);
        const auto image = renderComponent (*list);
        saveForPeople (image, "clipboard_load_" + juce::String (juce::roundToInt (c.editingLoad * 100)));
        // Both colours are checked, the expected one for presence and the other for absence, so
        // text drawn partly in each would fail.
        EXPECT_GT (countPixelsNear (image, loadText, c.shown, 16), 5);
        EXPECT_EQ (countPixelsNear (image, loadText, c.notShown, 16), 0);
    }
}

TEST_F (ClipboardTest, RowsHeaderSelectionAndFileDragAsTheyAreSeen)
{
    auto list = makeList();
    list->addClipboardFile (writeClip ("Lead", { loadedId, iconId }, 1));
    list->addClipboardFile (writeClip ("Lacking", { lackingId, 0 }, 2));
    // This id belongs to none of the effects the fixture registers. It gives row 2 the faded
    // number checked below, in contrast to the usable clip in row 0.
    list->addClipboardFile (writeClip ("Other", { 0xFFFFFFFF }, 3));
    connect (*list);
    list->selectRow (0);

    const auto image = renderComponent (*list);
    saveForPeople (image, "clipboard_rows");
    EXPECT_TRUE (coloursNear (image.getPixelAt (5, 5), juce::Colour (54, 66, 79)));
    EXPECT_TRUE (coloursNear (image.getPixelAt (200, headerHeight - 2), stripColour));
    EXPECT_TRUE (coloursNear (image.getPixelAt (30, headerHeight + rowHeight + 5), cellColour));
    // The one-pixel gap between the number and the name cells.
    EXPECT_FALSE (coloursNear (image.getPixelAt (49, headerHeight + rowHeight + 20), cellColour));
    // The selected row's frame.
    EXPECT_TRUE (coloursNear (image.getPixelAt (200, headerHeight), frameColour));
    // The dark number of a usable clip, and the faded one of a clip with an invalid effect.
    EXPECT_GT (countPixelsNear (image, { 8, headerHeight, 34, rowHeight }, juce::Colours::black, 30), 10);
    EXPECT_EQ (
        countPixelsNear (image, { 8, headerHeight + 2 * rowHeight, 34, rowHeight }, juce::Colours::black, 30),
        0);

    // The test makes no file at this path: the frame appears on the strength of the dragged paths
    // alone.
    list->fileDragEnter ({ "/tmp/a.vclp" }, 10, 10);
    const auto dragging = renderComponent (*list);
    saveForPeople (dragging, "clipboard_file_drag");
    // Row 0 is the selected one, so frame colour at the left edge of row 2 can come only from the
    // file drag.
    EXPECT_TRUE (coloursNear (dragging.getPixelAt (1, headerHeight + 2 * rowHeight + 10), frameColour));
    list->fileDragExit ({ "/tmp/a.vclp" });
    EXPECT_FALSE (
        coloursNear (renderComponent (*list).getPixelAt (1, headerHeight + 2 * rowHeight + 10), frameColour));
}

TEST_F (ClipboardTest, AClipFileThatDoesNotReadGivesAnEmptyRow)
{
    auto list = makeList();
    const auto file = folder().getChildFile ("Cut_1.vclp");
    // Whole up to the name, then cut inside the records.
    ASSERT_TRUE (clipOf ("Cut", { loadedId, 0 }).truncateTo (40).writeTo (file));
    ASSERT_TRUE (list->addClipboardFile (file));
    // Adding succeeds and the row is kept, with a usage of 0 instead of the two units the whole
    // clip would have had.
    EXPECT_EQ ((int) list->getIndex().getChild (0)["usage"], 0);
    connect (*list);

    const auto* clip = list->getRowClip (0);
    ASSERT_NE (clip, nullptr);
    // The name lies before the cut and could have been read, yet it stays empty: a clip is taken
    // whole or not at all.
    EXPECT_EQ (clip->name, "");
    EXPECT_TRUE (clip->slotRecords.empty());
    EXPECT_TRUE (clip->effectIds.empty());
    const auto strip = list->getRowImage (0);
    EXPECT_EQ (inkBounds (strip, strip.getBounds(), juce::Colours::transparentBlack), juce::Rectangle<int>());
}

TEST_F (ClipboardTest, TheNameIsEditedInPlaceWithTenCharactersOfTheAllowedSet)
{
    auto list = makeList();
    list->addClipboardFile (writeClip ("A", { 0 }, 1));
    const auto file = writeClip ("Old", { loadedId, 1, 0 }, 2);
    list->addClipboardFile (file);
    connect (*list);

    auto* label = nameEditorOf (*list);
    ASSERT_NE (label, nullptr);
    EXPECT_FALSE (label->isVisible());
    // Column 1 is the number column, where a double click must not open the editor.
    list->cellDoubleClicked (1, 1, mouseEvent (*list, 2));
    EXPECT_FALSE (label->isVisible());

    list->cellDoubleClicked (1, 2, mouseEvent (*list, 2));
    ASSERT_TRUE (label->isVisible());
    EXPECT_EQ (label->getText(), "Old");
    const auto row = list->getRowPosition (1, true);
    // The editor covers the name cell exactly: it starts after the 50 pixels of the number column
    // and is one pixel lower than the row, leaving the gap between rows free.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (50, row.getY(), 123, rowHeight - 1));
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // The selection is replaced; refused characters vanish; the eleventh never arrives.
    editor->insertTextAtCaret ("Ab*/?\\\"1");
    // The first insertion leaves Ab1, so seven of the ten places are free. They take 2345678, and
    // the rest, 9XYZ, is dropped.
    editor->insertTextAtCaret ("23456789XYZ");
    EXPECT_EQ (editor->getText(), "Ab12345678");
    // False means that the text is kept and not discarded, so closing the editor is what triggers
    // the renaming.
    label->hideEditor (false);
    EXPECT_FALSE (label->isVisible());

    EXPECT_EQ (list->getRowClip (1)->name, "Ab12345678");
    // The clip is compared as a whole, which shows that the slots and effects came through the
    // edit unchanged.
    EXPECT_EQ (toHex (fileBytes (file)), toHex (clipOf ("Ab12345678", { loadedId, 1, 0 }).bytes()));
    EXPECT_EQ (list->getRowClip (0)->name, "A");
}

TEST_F (ClipboardTest, TheTitleAndColumnNamesAreTranslated)
{
    // Made and measured before the language changes, to have a width to compare the translated
    // title with.
    auto english = makeList();
    const juce::Rectangle<int> title (0, 0, 420, headerHeight - 5);
    const auto englishInk = inkBounds (renderComponent (*english), title, juce::Colour (54, 66, 79));

    // A new list is made after the switch, so its title and columns are set up in the new
    // language.
    ScopedLanguage japanese ("ja");
    auto list = makeList();
    const struct
    {
        int id;
        const char* text;
    } columns[] = { { 1, "番号" }, { 2, "名前" }, { 3, "アイコン" } };
    for (const auto& c : columns)
        EXPECT_EQ (list->getHeader().getColumnName (c.id), juce::String::fromUTF8 (c.text));
    EXPECT_EQ (juce::translate ("Delete"), juce::String::fromUTF8 ("削除"));

    const auto image = renderComponent (*list);
    saveForPeople (image, "clipboard_header_ja");
    const auto ink = inkBounds (image, title, juce::Colour (54, 66, 79));
    ASSERT_FALSE (ink.isEmpty());
    // The Japanese title is compared by its drawn width alone, as the text is not read from the
    // image.
    EXPECT_NE (ink.getWidth(), englishInk.getWidth());
}
