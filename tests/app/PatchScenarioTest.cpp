// Launch scenarios of the patch page against the embedded device: a patch renamed in place in the
// patch list and written to the device.

#include "AppScenario.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "pages/patch/PatchListComponent.h"
#include "pages/patch/PatchPageComponent.h"

#include <algorithm>

namespace
{
class PatchLaunch : public AppScenario
{
protected:
    PatchPageComponent& patchPage()
    {
        return *dynamic_cast<PatchPageComponent*> (AppDriver::content().getPage (NavBarComponent::patchPage));
    }

    /** Connected, the patch page open with the device's rows, the device idle. */
    void openPatchPage()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        world.plug();
        ASSERT_TRUE (waitForConnected());
        ASSERT_TRUE (pumpUntil ([] { return AppDriver::content().getNavBar().getPatchTab().isEnabled(); }));
        openPage (NavBarComponent::patchPage);
        const auto count = (size_t) world.getSetup().profile.patchCount;
        ASSERT_TRUE (pumpUntil ([&] { return patchPage().getPatchList().getRows().size() == count; }, 10000))
            << patchPage().getPatchList().getRows().size();
        ASSERT_TRUE (world.device.waitForIdle());
        pumpFor (100);
    }

    /** Renames the row in place: a double click on its name, the new name typed, then Return. */
    void renameRow (int row, const juce::String& name)
    {
        auto& list = patchPage().getPatchList();
        AppDriver::doubleClickAt (
            list, list.getCellPosition (PatchListComponent::nameColumn, row, true).getCentre());
        ASSERT_TRUE (pumpUntil (
            []
            {
                auto* focused = juce::Component::getCurrentlyFocusedComponent();
                return dynamic_cast<juce::TextEditor*> (focused) != nullptr && focused->isShowing();
            }))
            << "a double click opens the name's editor";
        auto* editor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        AppDriver::pressIn (*editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        AppDriver::type (name);
        AppDriver::pressIn (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    }

    /** Whether the slot's bytes on the device hold the text. */
    bool deviceSlotHolds (uint32_t slot, const std::string& text)
    {
        const auto held = world.model.patches().patchAt (slot);
        return held.has_value() &&
               std::search (held->begin(), held->end(), text.begin(), text.end()) != held->end();
    }
};
} // namespace

TEST_F (PatchLaunch, EmbeddedPatchRenamedInTheListIsWrittenToTheDevice)
{
    openPatchPage();
    auto& list = patchPage().getPatchList();
    const int row = 1;
    ASSERT_TRUE (world.model.patches().writtenSlots().empty());

    renameRow (row, "Renamed");

    EXPECT_TRUE (pumpUntil ([&] { return deviceSlotHolds ((uint32_t) row, "Renamed"); }, 10000))
        << "the device holds the new name";
    ASSERT_TRUE (world.device.waitForIdle());
    EXPECT_EQ (world.model.patches().writtenSlots(), std::vector<uint32_t>{ (uint32_t) row });
    EXPECT_TRUE (pumpUntil ([&] { return list.getRows()[(size_t) row].name == "Renamed"; }));
    const auto patch = controller.getDevicePatch ((uint32_t) row);
    ASSERT_TRUE (patch.has_value());
    EXPECT_EQ (juce::String (patch->name).trimEnd(), "Renamed");
    EXPECT_TRUE (world.model.protocolErrors().empty());
    AppDriver::snapshot (*AppDriver::findMainWindow(), "app-en-patch-renamed");
    endByQuitKey();
}

namespace
{
class PoolLaunch : public PatchLaunch
{
protected:
    PatchPoolComponent& pool() { return patchPage().getPatchPool(); }

    /** Opens a row's menu by a right click and picks its n-th enabled item (1-based) by keys. */
    void pickRowMenuItem (int row, int enabledItem)
    {
        auto& list = patchPage().getPatchList();
        const auto at = list.getCellPosition (PatchListComponent::nameColumn, row, true).getCentre();
        AppDriver::clickAt (list, at);
        AppDriver::clickAt (list, at, true);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
            << "the row's menu";
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_TRUE (pumpUntil ([menu] { return menu->isShowing(); }));
        for (int i = 0; i < enabledItem; ++i)
            AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::downKey));
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }

    /** The pool's top-level items (groups and patches), each group open so that its rows show. */
    std::vector<PatchPoolItem*> groups()
    {
        std::vector<PatchPoolItem*> found;
        auto* root = pool().getTreeView().getRootItem();
        for (int g = 0; root != nullptr && g < root->getNumSubItems(); ++g)
            if (auto* group = dynamic_cast<PatchPoolItem*> (root->getSubItem (g)))
            {
                group->setOpen (true);
                found.push_back (group);
            }
        return found;
    }

    void clickPoolItem (juce::TreeViewItem& item)
    {
        pumpFor (50);
        // The item's own row: an open group's position spans its rows too.
        const auto row = item.getItemPosition (true).withHeight (item.getItemHeight());
        AppDriver::clickAt (pool().getTreeView(), row.getCentre());
    }

    static int poolFileCount()
    {
        return (int) PatchPoolComponent::getPatchesDirectory()
            .findChildFiles (juce::File::findFiles, true, "*.vpch")
            .size();
    }

    std::string deviceName (uint32_t slot)
    {
        const auto patch = controller.getDevicePatch (slot);
        return patch.has_value() ? juce::String (patch->name).trimEnd().toStdString() : std::string();
    }

    /** Waits until the device has taken count writes in all and is quiet again. */
    bool waitForWrites (size_t count)
    {
        return pumpUntil (
            [&]
            { return world.model.patches().writtenSlots().size() >= count && world.device.waitForIdle(); },
            20000);
    }
};
} // namespace

TEST_F (PoolLaunch, EmbeddedPatchIntoThePoolOntoAnotherSlotThenUndo)
{
    openPatchPage();
    ASSERT_TRUE (PatchPoolComponent::getPatchesDirectory().isAChildOf (world.userRoot()));
    const auto groupsBefore = groups().size();
    const int filesBefore = poolFileCount();

    // Row 0 into the pool: its patch a file in the pool's folder.
    pickRowMenuItem (0, 1);
    ASSERT_TRUE (pumpUntil ([&] { return groups().size() == groupsBefore + 1; }, 10000)) << "a new item";
    EXPECT_TRUE (pumpUntil ([&] { return poolFileCount() == filesBefore + 1; }, 10000)) << "the patch's file";
    // One patch goes into the pool's top level.
    PatchPoolItem* added = nullptr;
    for (auto* item : groups())
        if (item->getNode().getNumChildren() == 0 &&
            item->getNode()["name"].toString().trimEnd() == "Patch 0")
            added = item;
    ASSERT_NE (added, nullptr) << "the pool shows the device's patch";
    EXPECT_TRUE (world.model.patches().writtenSlots().empty()) << "nothing written to the device yet";

    // Selected in the pool, then read onto row 2 from its menu (Save, Read, Undo, Properties...).
    clickPoolItem (*added);
    ASSERT_TRUE (pumpUntil ([&] { return pool().getNumSelectedPatches() == 1; }));
    pickRowMenuItem (2, 2);
    ASSERT_TRUE (waitForWrites (1));
    EXPECT_EQ (world.model.patches().writtenSlots(), std::vector<uint32_t>{ 2 });
    EXPECT_TRUE (pumpUntil ([&] { return deviceName (2) == "Patch 0"; })) << deviceName (2);
    AppDriver::snapshot (*AppDriver::findMainWindow(), "app-en-patch-from-pool");

    // Undo from the same menu writes the slot's own patch back.
    pickRowMenuItem (2, 3);
    ASSERT_TRUE (waitForWrites (2));
    EXPECT_EQ (world.model.patches().writtenSlots(), (std::vector<uint32_t>{ 2, 2 }));
    EXPECT_TRUE (deviceSlotHolds (2, "Patch 2"));
    EXPECT_TRUE (pumpUntil ([&] { return deviceName (2) == "Patch 2"; })) << deviceName (2);
    EXPECT_TRUE (pumpUntil ([&] { return patchPage().getPatchList().getRows()[2].name == "Patch 2"; }));
    EXPECT_TRUE (world.model.protocolErrors().empty());
    endByCloseButton();
}

TEST_F (PoolLaunch, EmbeddedBackupAllThenTwoChangedPatchesComeBackWithRestoreAll)
{
    openPatchPage();
    const auto groupsBefore = groups().size();
    const int filesBefore = poolFileCount();
    auto& page = patchPage();
    ASSERT_TRUE (page.getBackupButton().isShowing());
    AppDriver::click (page.getBackupButton());
    ASSERT_TRUE (pumpUntil ([&] { return groups().size() == groupsBefore + 1; }, 10000)) << "a backup group";
    // Looked up afresh each time: the pool rebuilds its rows when the device's list changes.
    const auto findBackup = [&]
    {
        PatchPoolItem* found = nullptr;
        for (auto* group : groups())
            if (group->isBackupGroup())
                found = group;
        return found;
    };
    auto* backup = findBackup();
    ASSERT_NE (backup, nullptr);
    const auto count = world.getSetup().profile.patchCount;
    EXPECT_EQ (backup->getNumSubItems(), (int) count);
    EXPECT_EQ (poolFileCount(), filesBefore + (int) count) << "each patch a file of the pool";

    renameRow (0, "Changed A");
    ASSERT_TRUE (waitForWrites (1));
    renameRow (1, "Changed B");
    ASSERT_TRUE (waitForWrites (2));
    ASSERT_TRUE (pumpUntil ([&] { return deviceName (0) == "Changed A" && deviceName (1) == "Changed B"; }));

    // The backup group selected: the button under the bar becomes "Restore All".
    backup = findBackup();
    ASSERT_NE (backup, nullptr);
    clickPoolItem (*backup);
    ASSERT_TRUE (pumpUntil ([&] { return page.getRestoreButton().isShowing(); })) << "Restore All shows";
    const auto writesBefore = world.model.patches().writtenSlots().size();
    AppDriver::click (page.getRestoreButton());
    ASSERT_TRUE (pumpUntil ([&] { return !pool().isRestoringBackup(); }, 30000));
    ASSERT_TRUE (world.device.waitForIdle());
    EXPECT_TRUE (pool().getLastRestoreFailures().empty());
    EXPECT_GE (world.model.patches().writtenSlots().size(), writesBefore + 2);
    EXPECT_TRUE (deviceSlotHolds (0, "Patch 0"));
    EXPECT_TRUE (deviceSlotHolds (1, "Patch 1"));
    EXPECT_TRUE (pumpUntil ([&] { return deviceName (0) == "Patch 0" && deviceName (1) == "Patch 1"; }))
        << deviceName (0) << " " << deviceName (1);
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto& rows = page.getPatchList().getRows();
            return rows.size() > 1 && rows[0].name == "Patch 0" && rows[1].name == "Patch 1";
        }));
    EXPECT_TRUE (pumpUntil ([&] { return pool().getRestoreMessage() == nullptr; })) << "its message closed";
    EXPECT_TRUE (world.model.protocolErrors().empty());
    AppDriver::snapshot (*AppDriver::findMainWindow(), "app-en-patch-restored");
    endByQuitKey();
}

TEST_F (PoolLaunch, EmbeddedRestoreCutShortByAQuitEndsEveryThreadFirst)
{
    openPatchPage();
    auto& page = patchPage();
    AppDriver::click (page.getBackupButton());
    PatchPoolItem* backup = nullptr;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            for (auto* group : groups())
                if (group->isBackupGroup() && group->getNumSubItems() > 0)
                    backup = group;
            return backup != nullptr;
        },
        10000))
        << "a backup group";
    ASSERT_TRUE (world.device.waitForIdle());
    clickPoolItem (*backup);
    ASSERT_TRUE (pumpUntil ([&] { return page.getRestoreButton().isShowing(); })) << "Restore All shows";

    // Slow enough that the quit comes in the middle of the writes.
    world.device.setByteRate (600.0);
    world.device.resetByteCounts();
    AppDriver::click (page.getRestoreButton());
    ASSERT_TRUE (pumpUntil ([&] { return world.device.bytesFromHost() > 100; }, 20000));
    EXPECT_TRUE (pool().isRestoringBackup()) << "still under way";

    // The restore's message may stand in front: the first close dismisses it, a second one quits.
    AppDriver::closeMainWindow();
    if (!pumpUntil ([] { return AppDriver::quitRequested(); }, 2000))
        AppDriver::closeMainWindow();
    EXPECT_TRUE (pumpUntil ([] { return AppDriver::quitRequested(); })) << "closing did not quit";
}
