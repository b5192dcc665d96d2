// Launch scenarios of the effect page and the Emulation menu against the simulated device: a module
// loaded from the Effect Pool, one deleted from the list (the question answered OK), one starred; the
// emulating unit switched to another model.

#include "AppScenario.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "catalogue/server/ServerModelInfo.h"
#include "libraries/effectpool/EffectPoolComponent.h"
#include "libraries/effectpool/EffectPoolItem.h"
#include "pages/effect/EffectPageComponent.h"
#include "support/SimulatedDevice.h"

#include <atomic>
#include <optional>
#include <utility>

namespace
{
// Drives the effect page and the Emulation menu with simulated mouse and key input, then checks
// the result on the simulated device rather than only on the screen. The fixture finds a list row
// by effect id, clicks its cells, and reads a module's two state bytes straight from the device's
// flash. The controller and device work while the message loop is pumped, so outcomes are polled
// with a time limit. Both tests wait for the server before plugging the device in and end by
// closing the application.
constexpr uint32_t drive = 0x02000012, fuzz = 0x02000013;

class EffectsLaunch : public AppScenario
{
protected:
    using List = EffectListComponent;

    /** The favourite and installed bytes of a module's entry in the device's list file. */
    std::optional<std::pair<uint8_t, uint8_t>> listEntry (const std::string& fileName)
    {
        const auto file = world.model.flash().file ("FLST_SEQ.VN2");
        if (!file)
            return std::nullopt;
        // The name is padded with zeros to 13 bytes before the search, so "EPDRIVE.VF2", 11
        // characters, is followed by two zeros and cannot match the start of a longer name.
        std::vector<uint8_t> name (fileName.begin(), fileName.end());
        name.resize (13, 0);
        const auto at = std::search (file->begin(), file->end(), name.begin(), name.end());
        // Empty when the name is absent or fewer than 26 bytes follow its start, which also keeps
        // the reads at offsets 17 and 18 inside the file.
        if (at == file->end() || file->end() - at < 26)
            return std::nullopt;
        return std::make_pair (at[17], at[18]);
    }

    // Gives the row's index in the list's current rows, or -1 when no row has the id. Look it up
    // again after the list may have changed.
    static int rowOf (const List& list, uint32_t effectId)
    {
        for (size_t i = 0; i < list.getRows().size(); ++i)
            if (list.getRows()[i].effectId == effectId)
                return (int) i;
        return -1;
    }

    // The row is found by id at the moment of the click. A failed assertion here returns from this
    // helper only, not from the test that called it.
    void clickCell (List& list, uint32_t effectId, int column, bool popup = false)
    {
        const auto row = rowOf (list, effectId);
        ASSERT_GE (row, 0);
        AppDriver::clickAt (list, list.getCellPosition (column, row, true).getCentre(), popup);
    }
};

// Hears the controller's state broadcasts on its threads.
struct StateRecorder : TonewrightDeviceDelegate
{
    void stateChanged() override
    {
        // The flag is set once and never cleared, so a brief Unloading between two polls of the
        // test is still noticed.
        if (TW::getInstance()->getState() == DeviceState::Unloading)
            sawUnloading = true;
    }
    // Atomic because the broadcast writes it on a controller thread while the test reads it.
    std::atomic<bool> sawUnloading{ false };
};

bool received (const SimulatedDevice& device, const std::string& pattern)
{
    for (const auto& r : device.received())
        if (SimulatedDevice::matches (pattern, r.bytes))
            return true;
    return false;
}
} // namespace

TEST_F (EffectsLaunch, EffectsLoadedFromThePoolDeletedFromTheListAndStarred)
{
    ASSERT_TRUE (waitForServer (ServerStatus::Ready));
    // The catalogue offers the module the device has deleted; its record is the device's own.
    auto* catalogueModel = server.findModelById (world.getSetup().profile.deviceId);
    ASSERT_NE (catalogueModel, nullptr);
    // Added before the device is plugged in, so the entry is already in the catalogue when the
    // connection is made.
    catalogueModel->effects.getOrCreate ("EPFUZZ.VF2", 100);

    world.plug();
    ASSERT_TRUE (waitForConnected());
    auto& list = effectPage().getEffectList();
    ASSERT_TRUE (pumpUntil ([&] { return list.getRows().size() == 4; })) << list.getRows().size();
    ASSERT_TRUE (world.device.waitForIdle());

    // From the pool: the group opened, the effect clicked, then the panel's Load button.
    auto& pool = effectPage().getEffectPool();
    ASSERT_TRUE (pumpUntil ([&] { return pool.getRootNode().isValid(); }));
    auto& tree = pool.getTreeView();
    EffectPoolItem* fuzzRow = nullptr;
    // Each group is opened before its children are examined, and the search ends with the group
    // that holds the module. That group stays open, which the later click on the row relies on.
    for (int g = 0; g < tree.getRootItem()->getNumSubItems() && fuzzRow == nullptr; ++g)
    {
        auto* group = tree.getRootItem()->getSubItem (g);
        group->setOpen (true);
        for (int i = 0; i < group->getNumSubItems(); ++i)
            if (auto* row = dynamic_cast<EffectPoolItem*> (group->getSubItem (i)))
                if ((uint32_t) (int) row->getNode()["id"] == fuzz)
                    fuzzRow = row;
    }
    ASSERT_NE (fuzzRow, nullptr) << "the pool lists the deleted module";
    // Runs the message loop between opening the group and asking for the row's position, so that
    // pending layout work can finish.
    pumpFor (50);
    AppDriver::clickAt (tree, fuzzRow->getItemPosition (true).getCentre());
    EXPECT_TRUE (fuzzRow->isSelected());
    juce::Button* load = nullptr;
    for (auto* child : pool.getInfoPanel().getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            load = button;
    ASSERT_NE (load, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return load->isShowing() && load->isEnabled(); }));
    AppDriver::click (*load);
    // An empty entry compares unequal to the pair, so polling simply goes on until the file shows
    // favourite 0 and installed 1.
    EXPECT_TRUE (pumpUntil (
        [&] { return listEntry ("EPFUZZ.VF2") == std::make_pair ((uint8_t) 0, (uint8_t) 1); }, 10000))
        << "loaded onto the device";

    // The star of a row.
    ASSERT_EQ (listEntry ("EPDRIVE.VF2"), std::make_pair ((uint8_t) 0, (uint8_t) 1));
    // Only the favourite byte should change: the entry goes from (0, 1) to (1, 1).
    clickCell (list, drive, List::favColumn);
    EXPECT_TRUE (pumpUntil (
        [&] { return listEntry ("EPDRIVE.VF2") == std::make_pair ((uint8_t) 1, (uint8_t) 1); }, 10000))
        << "starred on the device";
    ASSERT_TRUE (world.device.waitForIdle());
    pumpFor (100);

    // Delete from the row's menu (Favorite, Delete from Device, Properties...), answered OK.
    {
        // Set up before the menu item is chosen, so it is already waiting when the question
        // appears.
        MouseClickWhenShown answer ("VORN Tone Wright", "OK");
        clickCell (list, drive, List::effectColumn, true);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_TRUE (pumpUntil ([menu] { return menu->isShowing(); }));
        AppDriver::snapshot (*menu, "app-en-effect-menu");
        // Nothing is highlighted when the menu opens: the first Down selects Favorite, the second
        // Delete from Device, and Return triggers it.
        for (int i = 0; i < 2; ++i)
            AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::downKey));
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpUntil ([&] { return answer.hasClicked(); })) << "the question";
        EXPECT_TRUE (answer.getSeenTexts().joinIntoString ("|").contains ("Are you sure you want to delete"))
            << answer.getSeenTexts().joinIntoString ("|");
    }
    // Deletion keeps the entry in the list file and clears its installed byte, so a missing entry
    // does not count as success.
    EXPECT_TRUE (pumpUntil (
        [&] { return listEntry ("EPDRIVE.VF2").has_value() && listEntry ("EPDRIVE.VF2")->second == 0; },
        10000))
        << "deleted on the device";
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            // The row is looked up on every poll because the list may be rebuilt meanwhile; the
            // deleted module is expected to keep its row, marked as deleted.
            const auto row = rowOf (list, drive);
            return row >= 0 && list.getRows()[(size_t) row].installState == (int32_t) VfxEffect::deleted;
        },
        10000));
    AppDriver::snapshot (*AppDriver::findMainWindow(), "app-en-effect-page-after-edits");
    endByCloseButton();
}

TEST_F (EffectsLaunch, EmulationChangeThroughTheEmulationMenu)
{
    ASSERT_TRUE (waitForServer (ServerStatus::Ready));
    world.plug();
    ASSERT_TRUE (waitForConnected());
    auto& bar = AppDriver::content().getNavBar();
    ASSERT_TRUE (pumpUntil ([&] { return bar.getEmulationButton().isShowing(); }));
    // Forgets the traffic of connecting, so the message matched below must come from the menu
    // choice.
    world.device.clearReceived();
    StateRecorder states;
    // Registered before the menu is used, so that no state change caused by the choice is missed.
    controller.addDelegate (&states);

    AppDriver::click (bar.getEmulationButton());
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_TRUE (pumpUntil ([menu] { return menu->isShowing(); }));
    AppDriver::snapshot (*menu, "app-en-emulation-menu");
    // The second model of the list.
    for (int i = 0; i < 2; ++i)
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::downKey));
    AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_TRUE (pumpUntil ([&] { return received (world.device, "F0 52 00 6E 58 03 ... F7"); }, 20000))
        << "Emulation Model Send";
    // The unit goes through Unloading and comes back with its patches reloaded.
    EXPECT_TRUE (pumpUntil ([&] { return states.sawUnloading.load(); }, 20000));
    // This wait makes sense only after Unloading was seen, as the old Connected state would
    // otherwise satisfy it at once. Error also ends it, so a failed reconnect is reported by the
    // next check without using up the 30 seconds.
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto state = controller.getState();
            return (state == DeviceState::Connected || state == DeviceState::Error) &&
                   !controller.isConnectRunning();
        },
        30000));
    EXPECT_EQ (controller.getState(), DeviceState::Connected);
    // The controller was given the address of a local object, so it is removed before the test's
    // scope ends.
    controller.removeDelegate (&states);
    endByQuitKey();
}
