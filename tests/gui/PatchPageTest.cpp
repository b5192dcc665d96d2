// The patch page against the fakes: its layout, the buttons following the device state, the swap of
// "Backup All" and "Restore All" with the pool's selection and focus, the backup itself, rows dragged
// out of the window, and the history cleared when the page goes.

#include "DesktopHelper.h"
#include "GuiTestHelpers.h"
#include "MainContentFixture.h"
#include "RealControllerFixture.h"
#include "app/MainWindow.h"
#include "catalogue/formats/PatchData.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "libraries/undo/UndoHistory.h"
#include "pages/news/NewsPageComponent.h"
#include "pages/patch/PatchPageComponent.h"
#include "support/DeviceProfiles.h"
#include "support/FakeDeviceController.h"
#include "support/FakePatchCompatibility.h"
#include "support/FakePatchSaving.h"
#include "support/FakePatchSelection.h"
#include "support/FakePatchStorage.h"
#include "support/MessageLoop.h"
#include "support/PatchBuilder.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// juce::Time counts months from zero, so 11 is December, and the final false reads the fields as
// UTC. The drag test expects this instant in a folder name as "20261227 03-04-05"; the 678 ms do
// not appear there.
const juce::Time fixedTime (2026, 11, 27, 3, 4, 5, 678, false);
// Differs from the default effect id of patchNamed, so only a patch that asks for this id is
// reported as having a missing effect.
constexpr uint32_t missingEffect = 0x01000020;

// Builds a data block and parses it back, so the patch carries real data that can be written to a
// file. The two numbers are easy to mix up: the builder's slot() takes the effect id, while the
// slot argument becomes the patch's index in the device. A failed parse is only an EXPECT, because
// ASSERT cannot be used in a function that returns a value.
DevicePatch patchNamed (const std::string& name, uint32_t slot, uint32_t effectId = 0x01000010)
{
    DevicePatch patch;
    EXPECT_TRUE (parsePatchData (PatchBuilder().name (name).slot (effectId).block(), patch));
    patch.index = slot;
    return patch;
}

// Looks at the files directly inside the folder, without descending. The order of findChildFiles
// depends on the file system, so the names are sorted before they are compared with a fixed list.
std::vector<std::string> fileNamesIn (const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.push_back (f.getFileName().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

// Fixture for a page built on fakes alone. A test calls makePage first, since pool(), root() and
// the other helpers dereference page, then moves the device with changeState. SetUp leaves it
// offline with ten patches, P0 to P9, except that slot 7 is named "AC/DC" to give the drag test a
// name with a path separator.
class PatchPageTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        // The undo history is shared by all tests in the process, so it is emptied before and
        // after each one; otherwise canUndo() and undo() could act on a step left by another test.
        getUndoManager()->clearUndoHistory();
        status.state = DeviceState::Offline;
        storage.fill (10);
        std::vector<DevicePatch> list;
        for (uint32_t i = 0; i < 10; ++i)
            list.push_back (patchNamed (i == 7 ? "AC/DC" : "P" + std::to_string (i), i));
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // storage without its ten patches.
        ASSERT_TRUE (storage.replaceDevicePatches (list));
        storage.takeCalls();
        compatibility.setIncompatible ("Rejected");
        compatibility.setMissing (missingEffect);
    }

    void TearDown() override
    {
        // Cancelling only marks the dialogs as finished; their callbacks arrive through the
        // message loop. The loop is therefore pumped while the page still exists, and the page is
        // destroyed after that.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor (20);
        page.reset();
        getUndoManager()->clearUndoHistory();
        MessageThreadTest::TearDown();
    }

    // Creates the page at a fixed size of 1000 by 600, which the layout test relies on, and with a
    // fixed clock. Pass true for tests that move the keyboard focus: JUCE gives focus only to a
    // component that is showing, which needs a window on the desktop.
    PatchPageComponent& makePage (bool onDesktop = false)
    {
        page = std::make_unique<PatchPageComponent> (status, storage, saving, selection, compatibility,
                                                     compatibility);
        page->setBounds (100, 100, 1000, 600);
        page->setClock ([] { return fixedTime; });
        if (onDesktop)
        {
            page->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            page->setVisible (true);
            EXPECT_TRUE (pumpUntil ([this] { return page->isShowing(); }));
        }
        return *page;
    }

    // The pump after the change gives updates posted to the message loop time to run before the
    // caller checks the page.
    void changeState (DeviceState state)
    {
        status.changeState (state);
        pumpFor (30);
    }

    PatchPoolComponent& pool() { return page->getPatchPool(); }
    juce::ValueTree root() { return pool().getRootNode(); }

    // Adds a group to the pool and returns its node. The patches get their position in names as
    // index. The node is taken as the root's last child, so this depends on -1 meaning "append".
    juce::ValueTree addGroup (const std::vector<std::string>& names, bool backup)
    {
        std::vector<DevicePatch> patches;
        for (size_t i = 0; i < names.size(); ++i)
            patches.push_back (patchNamed (names[i], (uint32_t) i));
        pool().getTreeView().clearSelectedItems();
        juce::String name;
        pool().addPatchGroup (patches, -1, backup, name);
        return root().getChild (root().getNumChildren() - 1);
    }

    /** Selects the node's row alone, with the focus in the pool, and lets the change message run. */
    void selectInPool (const juce::ValueTree& node)
    {
        // Focus comes before the selection because the page looks at both: a selected backup
        // counts only while the pool has the focus. This needs a page made with makePage (true).
        pool().getTreeView().grabKeyboardFocus();
        auto* item = PatchPoolItem::findItemFor (pool().getTreeView(), node);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // old selection.
        ASSERT_NE (item, nullptr);
        item->setSelected (true, true);
        pumpFor (30);
    }

    // Returns whether "Restore All" is showing and also checks that both arrows on each side
    // follow their button, so a half-finished swap fails in every test that calls it. isVisible()
    // reads the component's own flag, so this works for a page without a window too.
    bool showsRestore() const
    {
        const bool restore = page->getRestoreButton().isVisible();
        EXPECT_EQ (page->getRestoreArrowLeft().isVisible(), restore);
        EXPECT_EQ (page->getRestoreArrowRight().isVisible(), restore);
        EXPECT_EQ (page->getBackupButton().isVisible(), !restore);
        EXPECT_EQ (page->getBackupArrowLeft().isVisible(), !restore);
        EXPECT_EQ (page->getBackupArrowRight().isVisible(), !restore);
        return restore;
    }

    ScopedUserFolders folders;
    FakeDeviceController status;
    FakePatchStorage storage;
    FakePatchSaving saving;
    FakePatchSelection selection;
    FakePatchCompatibility compatibility;
    // Declared last and so destroyed first, before the fakes it was constructed with, even if
    // TearDown did not reset it.
    std::unique_ptr<PatchPageComponent> page;
};
} // namespace

TEST_F (PatchPageTest, ListBarAndPoolSitAboveTheButtonBand)
{
    makePage();
    const auto& bar = page->getResizerBar();
    // The page is 600 high and the button band takes 40, which leaves 560. The bar's x is read
    // from the page, not fixed here, and the other positions are measured from it.
    EXPECT_EQ (page->getPatchList().getBounds(), juce::Rectangle<int> (0, 0, bar.getX(), 560));
    EXPECT_EQ (bar.getWidth(), 4);
    EXPECT_EQ (bar.getHeight(), 560);
    EXPECT_EQ (pool().getBounds(), juce::Rectangle<int> (bar.getRight(), 0, 256, 560));

    const int bx = bar.getX(), by = bar.getBottom();
    // The button is 114 wide and centred on the bar's left edge, hence the 57. With the bar ending
    // at 560 it spans y 568 to 591, inside the band.
    EXPECT_EQ (page->getBackupButton().getBounds(), juce::Rectangle<int> (bx - 57, by + 8, 114, 23));
    EXPECT_EQ (page->getRestoreButton().getBounds(), page->getBackupButton().getBounds());
    // The left arrow ends at bx - 64, 7 pixels before the button's left edge at bx - 57; the right
    // one starts at bx + 64, 7 pixels after its right edge.
    EXPECT_EQ (page->getBackupArrowLeft().getBounds(), juce::Rectangle<int> (bx - 19 - 64, by + 9, 19, 18));
    EXPECT_EQ (page->getBackupArrowRight().getBounds(), juce::Rectangle<int> (bx + 64, by + 7, 20, 16));
    // The restore arrows mirror the backup pair: the 20 by 16 shape is now on the left and the 19
    // by 18 shape on the right, each keeping its own vertical offset. Both left arrows start at
    // the same x, so the wider one ends a pixel nearer to the button.
    EXPECT_EQ (page->getRestoreArrowLeft().getBounds(), juce::Rectangle<int> (bx - 19 - 64, by + 7, 20, 16));
    EXPECT_EQ (page->getRestoreArrowRight().getBounds(), juce::Rectangle<int> (bx + 64, by + 9, 19, 18));
    EXPECT_EQ (page->getBackupButton().getButtonText(), "Backup All");
    EXPECT_EQ (page->getRestoreButton().getButtonText(), "Restore All");
    // The click fires on the press, not on the release. As the focus test shows, "Restore All"
    // disappears once the focus leaves the pool, so a click that waited for the release could find
    // the button gone.
    EXPECT_TRUE (page->getRestoreButton().getTriggeredOnMouseDown());
}

TEST_F (PatchPageTest, TheButtonsWorkOnlyWhileConnected)
{
    makePage();
    EXPECT_FALSE (page->getBackupButton().isEnabled());
    EXPECT_FALSE (page->getRestoreButton().isEnabled());
    EXPECT_FALSE (showsRestore());

    struct Step
    {
        DeviceState state;
        bool enabled;
    };
    // The steps run in order on one page. Disconnected, Unloading and AllInitializing each follow
    // a state with enabled buttons, so their false is a real change. Error counts as enabled,
    // despite the test's name.
    const Step steps[] = {
        { DeviceState::Loading, false },  { DeviceState::Connected, true },
        { DeviceState::Error, true },     { DeviceState::Disconnected, false },
        { DeviceState::Connected, true }, { DeviceState::Unloading, false },
        { DeviceState::Connected, true }, { DeviceState::AllInitializing, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE ((int) step.state);
        changeState (step.state);
        EXPECT_EQ (page->getBackupButton().isEnabled(), step.enabled);
        EXPECT_EQ (page->getRestoreButton().isEnabled(), step.enabled);
    }
}

TEST_F (PatchPageTest, RestoreAllShowsWhileTheFocusedPoolHasOneBackupSelected)
{
    makePage (true);
    changeState (DeviceState::Connected);
    auto backup = addGroup ({ "A", "B" }, true);
    auto plain = addGroup ({ "C", "D" }, false);
    auto patch = plain.getChild (0);

    selectInPool (backup);
    EXPECT_TRUE (showsRestore());
    saveForPeople (renderComponent (*page), "PatchPageRestoreAll");

    selectInPool (plain);
    EXPECT_FALSE (showsRestore());

    // The backup is selected again before each negative check, and asserted, so that the following
    // false shows a swap back and not a state that was there already.
    selectInPool (backup);
    ASSERT_TRUE (showsRestore());
    // The group is opened first, so that its patch has a visible row to select.
    PatchPoolItem::findItemFor (pool().getTreeView(), plain)->setOpen (true);
    selectInPool (patch);
    EXPECT_FALSE (showsRestore());

    // The list takes the focus: back to "Backup All" at the pool's next change message.
    selectInPool (backup);
    ASSERT_TRUE (showsRestore());
    page->getPatchList().grabKeyboardFocus();
    pumpFor (30);
    EXPECT_FALSE (showsRestore());
}

TEST_F (PatchPageTest, BackupAllStoresEveryDevicePatchInOneUndoableGroup)
{
    makePage();
    changeState (DeviceState::Connected);
    page->getPatchList().refreshRows();
    pumpFor (30);
    const auto backupShown = renderComponent (*page);
    saveForPeople (backupShown, "PatchPageBackupAll");
    EXPECT_FALSE (
        inkBounds (backupShown, page->getBackupButton().getBounds().reduced (4), juce::Colour (56, 66, 79))
            .isEmpty());

    // The handler is called directly, without a simulated mouse click, so the test needs no window
    // or focus.
    page->buttonClicked (&page->getBackupButton());
    pumpFor (30);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    ASSERT_EQ (root().getNumChildren(), 1);
    const auto group = root().getChild (0);
    EXPECT_EQ ((int) group["isBackup"], 1);
    ASSERT_EQ (group.getNumChildren(), 10);
    // The paths are collected while the group is still in the tree, because after the undo there
    // are no nodes left to read the file names from.
    std::vector<juce::File> files;
    for (const auto& node : group)
        files.push_back (
            PatchPoolComponent::getPatchesDirectory().getChildFile (node["filename"].toString()));
    for (const auto& file : files)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    // A single undo must remove the group and all ten files; if the backup were split into several
    // steps, some would remain.
    getUndoManager()->undo();
    EXPECT_EQ (root().getNumChildren(), 0);
    for (const auto& file : files)
        EXPECT_FALSE (file.existsAsFile()) << file.getFullPathName();
}

TEST_F (PatchPageTest, RowsDraggedOutBecomePatchFilesInsideTheTempFolder)
{
    makePage();
    changeState (DeviceState::Connected);
    auto& list = page->getPatchList();
    list.refreshRows();
    ASSERT_EQ (list.getNumRows(), 10);
    const auto temp = PatchPoolComponent::getPatchesDirectory().getChildFile ("Temp");

    struct Case
    {
        const char* what;
        std::vector<int> rows;
        std::vector<std::string> offered;
        std::vector<std::string> inFolder;
    };
    // One row is offered as a file named after its patch, with "/" turned into "_". Several rows
    // become one folder named with the page's clock, whose files are numbered in row order, not in
    // the order of selection: picking 2, 7, 5 gives P2, P5, AC_DC. With no row the call still
    // returns true, but the list of files stays empty.
    const Case cases[] = {
        { "one row", { 4 }, { "P4.vpch" }, {} },
        { "one row with a separator in its name", { 7 }, { "AC_DC.vpch" }, {} },
        { "three rows",
          { 2, 7, 5 },
          { "New Patch Group 20261227 03-04-05" },
          { "1 - P2.vpch", "2 - P5.vpch", "3 - AC_DC.vpch" } },
        { "no row", {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        list.deselectAllRows();
        // The last false keeps the rows already selected, so the loop builds up a multiple
        // selection; that is why each case begins by deselecting everything.
        for (int row : c.rows)
            list.selectRow (row, false, false);
        juce::StringArray files;
        bool canMove = false;
        EXPECT_TRUE (page->shouldDropFilesWhenDraggedExternally (
            juce::DragAndDropTarget::SourceDetails (juce::var ("PatchListRows"), &list, {}), files, canMove));
        EXPECT_TRUE (canMove);
        std::vector<std::string> names;
        for (const auto& path : files)
        {
            const juce::File f (path);
            EXPECT_TRUE (f.exists()) << path;
            EXPECT_EQ (f.getParentDirectory(), temp);
            names.push_back (f.getFileName().toStdString());
        }
        EXPECT_EQ (names, c.offered);
        // The folder is opened only when exactly one path was offered, so a wrong count shows up
        // as the failed comparison above and files[0] is not read from an empty array.
        if (!c.inFolder.empty() && files.size() == 1)
        {
            EXPECT_EQ (fileNamesIn (juce::File (files[0])), c.inFolder);
        }
    }
}

TEST_F (PatchPageTest, RowsWhoseFilesCannotBeWrittenOfferNothing)
{
    makePage();
    changeState (DeviceState::Connected);
    // Patches without data: no file can be written for them.
    std::vector<DevicePatch> empty (10);
    for (uint32_t i = 0; i < 10; ++i)
    {
        empty[i].index = i;
        empty[i].name = "E" + std::to_string (i);
    }
    ASSERT_TRUE (storage.replaceDevicePatches (empty));
    auto& list = page->getPatchList();
    // The list was built while the storage still held the patches from SetUp, so it has to be
    // refreshed after they are replaced.
    list.refreshRows();

    // One row takes the single-file path and three rows the group-folder path; neither may leave a
    // path in the list. The return value is not checked, only the files.
    for (const std::vector<int>& rows : { std::vector<int>{ 1 }, std::vector<int>{ 1, 2, 3 } })
    {
        SCOPED_TRACE (rows.size());
        list.deselectAllRows();
        for (int row : rows)
            list.selectRow (row, false, false);
        juce::StringArray files;
        bool canMove = false;
        page->shouldDropFilesWhenDraggedExternally (
            juce::DragAndDropTarget::SourceDetails (juce::var ("PatchListRows"), &list, {}), files, canMove);
        EXPECT_TRUE (files.isEmpty()) << files.joinIntoString (", ");
    }
}

TEST_F (PatchPageTest, IncompatibleAndIncompletePatchesShowConnected)
{
    makePage();
    juce::String n;
    // Three separate calls give three rows under the root in a known order: Good at 0, Rejected at
    // 1, Missing at 2. The checks below rely on these positions.
    for (const auto* name : { "Good", "Rejected" })
        pool().addPatchGroup ({ patchNamed (name, 0) }, -1, false, n);
    pool().addPatchGroup ({ patchNamed ("Missing", 0, missingEffect) }, -1, false, n);
    changeState (DeviceState::Connected);
    page->getPatchList().refreshRows();
    pumpFor (30);
    saveForPeople (renderComponent (*page), "PatchPageRowKinds");
    auto* rows = pool().getRootItem();
    ASSERT_EQ (rows->getNumSubItems(), 3);
    EXPECT_FALSE (dynamic_cast<PatchPoolItem*> (rows->getSubItem (1))->isCompatible());
    EXPECT_TRUE (dynamic_cast<PatchPoolItem*> (rows->getSubItem (2))->hasMissingEffects());
}

TEST_F (PatchPageTest, ThePageClearsTheHistoryWhenItGoes)
{
    makePage();
    addGroup ({ "A", "B" }, false);
    // Without this check the last line would also pass if adding the group had recorded nothing to
    // undo.
    ASSERT_TRUE (getUndoManager()->canUndo());
    page.reset();
    EXPECT_FALSE (getUndoManager()->canUndo());
}

// ---------------------------------------------------------------------------------------------------
// Against the simulated device

namespace
{
// Runs the page on the real controller and a simulated device instead of fakes, so backups,
// restores and undo are judged by the messages the device receives.
class PatchPageDeviceTest : public RealControllerTest
{
protected:
    void SetUp() override
    {
        RealControllerTest::SetUp();
        MainWindow::installLookAndFeel();
        getUndoManager()->clearUndoHistory();
        // The simulated device's patches are of the embedded generation: that profile takes them.
        auto large = DeviceProfiles::embedded();
        // The profile is enlarged to 100 patches before the test connects, so that backup and
        // restore run over a long series of messages.
        large.patchCount = 100;
        useProfile (large);
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor (20);
        getUndoManager()->clearUndoHistory();
        RealControllerTest::TearDown();
    }

    /** How many patch data messages the device received since the last clear. */
    size_t patchWrites() const
    {
        size_t count = 0;
        for (const auto& message : device.received())
        {
            const auto& m = message.bytes;
            // 0xF0 opens a MIDI system exclusive message. The size is tested first, so that a
            // short message is never indexed past its end.
            if (m.size() > 13 && m[0] == 0xF0 && m[4] == 0x45)
                ++count;
        }
        return count;
    }
};
} // namespace

TEST_F (PatchPageDeviceTest, BackupAllAndRestoreAllGoThroughTheDeviceAndComeBackWithOneUndo)
{
    startServer();
    // The controller fills all six roles that the other tests give to separate fakes. The page is
    // made before the device connects, so it has to follow the connection from the start.
    PatchPageComponent page (*controller, *controller, *controller, *controller, *controller, *controller);
    page.setBounds (100, 100, 1000, 600);
    page.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    page.setVisible (true);
    connectDevice();
    ASSERT_TRUE (pumpUntil ([&] { return page.getBackupButton().isEnabled(); }));
    ASSERT_EQ (controller->getDevicePatches().size(), 100u);
    auto& pool = page.getPatchPool();
    // A ValueTree is a handle to shared data, so this copy keeps showing the pool's current groups
    // through backup and undo.
    const auto root = pool.getRootNode();

    // One backup group of 100 files; one undo takes group and files away.
    page.buttonClicked (&page.getBackupButton());
    ASSERT_EQ (root.getNumChildren(), 1);
    auto group = root.getChild (0);
    ASSERT_EQ (group.getNumChildren(), 100);
    std::vector<juce::File> files;
    for (const auto& node : group)
        files.push_back (
            PatchPoolComponent::getPatchesDirectory().getChildFile (node["filename"].toString()));
    EXPECT_TRUE (
        std::all_of (files.begin(), files.end(), [] (const juce::File& f) { return f.existsAsFile(); }));
    getUndoManager()->undo();
    EXPECT_EQ (root.getNumChildren(), 0);
    EXPECT_TRUE (
        std::none_of (files.begin(), files.end(), [] (const juce::File& f) { return f.existsAsFile(); }));

    // Backed up again and restored from the button the page swaps in.
    page.buttonClicked (&page.getBackupButton());
    ASSERT_EQ (root.getNumChildren(), 1);
    // The earlier handle still refers to the group that was undone, so the new one has to be
    // fetched.
    group = root.getChild (0);
    pool.getTreeView().grabKeyboardFocus();
    PatchPoolItem::findItemFor (pool.getTreeView(), group)->setSelected (true, true);
    ASSERT_TRUE (pumpUntil ([&] { return page.getRestoreButton().isVisible(); }));
    // Traffic from connecting must have ended before the record is cleared, or late messages could
    // be mixed with those of the restore.
    ASSERT_TRUE (device.waitForIdle());
    device.clearReceived();

    page.buttonClicked (&page.getRestoreButton());
    EXPECT_NE (pool.getRestoreMessage(), nullptr);
    // The restore goes on in the message loop after the click returns, and its message
    // disappearing marks the end. The device must then fall idle before the writes are counted, as
    // some may still be on their way.
    ASSERT_TRUE (pumpUntil ([&] { return pool.getRestoreMessage() == nullptr; }, 60000));
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (patchWrites(), 100u);
    EXPECT_TRUE (pool.getLastRestoreFailures().empty())
        << pool.getLastRestoreFailures().size() << " "
        << (pool.getFailureMessage() != nullptr
                ? DesktopHelper::textsOf (*pool.getFailureMessage()).joinIntoString ("|")
                : "");

    // One undo writes the replaced patches back.
    device.clearReceived();
    ASSERT_TRUE (getUndoManager()->canUndo());
    getUndoManager()->undo();
    // Waiting for at least 100 lets a surplus end the wait at once and fail the exact comparison
    // below, instead of running into the time limit.
    ASSERT_TRUE (pumpUntil ([&] { return patchWrites() >= 100u; }, 60000));
    EXPECT_EQ (patchWrites(), 100u);
}

// ---------------------------------------------------------------------------------------------------
// In the main content

namespace
{
class PatchPageContentTest : public MainContentFixture
{
protected:
    FakePatchStorage storage;
    FakePatchSaving saving;
    FakePatchSelection selection;
    FakePatchCompatibility compatibility;
};
} // namespace

TEST_F (PatchPageContentTest, TheContentShowsThePatchPageItIsGiven)
{
    auto page =
        std::make_unique<PatchPageComponent> (fake, storage, saving, selection, compatibility, compatibility);
    // The content takes ownership of the page, so a plain pointer is kept for the comparisons; it
    // is valid only as long as the content keeps the page.
    auto* given = page.get();
    content = std::make_unique<MainContentComponent> (fake, fake, settings, settings, server, effects,
                                                      nullptr, nullptr, std::move (page));
    EXPECT_EQ (content->getPage (NavBarComponent::patchPage), given);
    EXPECT_EQ (given->getHeight(), content->getHeight() - MainContentComponent::barHeight);

    // Archives from the news page go into this page's pool.
    auto* news = dynamic_cast<NewsPageComponent*> (content->getPage (NavBarComponent::newsPage));
    ASSERT_NE (news, nullptr);
    EXPECT_EQ (news->getBrowser().getPatchPool(), &given->getPatchPool());
}
