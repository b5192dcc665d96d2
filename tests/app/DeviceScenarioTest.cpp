// Launch scenarios of the device's own work: the firmware update from the archive, a quit in the
// middle of its transfer, and an offline start that connects from the cached lists.

#include "AppScenario.h"
#include "app/MainContentComponent.h"
#include "app/dialogs/TWUpdaterProgressComponent.h"
#include "gui/DesktopHelper.h"
#include "pages/effect/EffectPageComponent.h"

namespace
{
class DeviceLaunch : public AppScenario
{
protected:
    TWUpdaterProgressComponent* updater() { return AppDriver::content().getUpdaterDialog(); }
};
} // namespace

TEST_F (DeviceLaunch, FirmwareUpdateFromTheArchiveEndsCompleteAndOkLetsTheDeviceGo)
{
    ASSERT_TRUE (waitForServer (ServerStatus::Ready));
    world.plug();

    ASSERT_TRUE (pumpUntil ([&] { return updater() != nullptr && updater()->isShowing(); }, 30000))
        << "the updater opens at UpdatingFirmware";
    ASSERT_TRUE (
        pumpUntil ([&] { return updater() == nullptr || updater()->getOkButton().isVisible(); }, 60000));
    ASSERT_NE (updater(), nullptr);
    EXPECT_EQ (updater()->getStatusText(), "Complete! Please restart the device.");

    const std::string imageName = "RKV-9.VFW";
    EXPECT_EQ (world.model.installer().acceptedImages(), (std::vector<std::string>{ imageName }));
    const auto stored = world.model.flash().file (imageName);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (std::string (stored->begin(), stored->end()), AppWorld::firmwareImage());

    AppDriver::snapshot (*updater()->getTopLevelComponent(), "app-en-firmware-complete");
    AppDriver::click (updater()->getOkButton());
    EXPECT_TRUE (pumpUntil ([&] { return updater() == nullptr; }));
    EXPECT_TRUE (pumpUntil ([&] { return controller.getState() == DeviceState::Disconnected; }));
    endByQuitKey();
}

TEST_F (DeviceLaunch, FirmwareTransferCutShortByAQuitEndsEveryThreadFirst)
{
    ASSERT_TRUE (waitForServer (ServerStatus::Ready));
    // Slow enough that the quit comes in the middle of the image.
    world.device.setByteRate (4000.0);
    world.plug();
    ASSERT_TRUE (pumpUntil ([&] { return updater() != nullptr && updater()->isShowing(); }, 60000));
    world.device.resetByteCounts();
    ASSERT_TRUE (pumpUntil ([&] { return world.device.bytesFromHost() > 500; }, 30000));
    EXPECT_TRUE (world.model.installer().acceptedImages().empty()) << "still under way";

    // The updater is modal: closing the main window dismisses it, then quits on the retry; the
    // transfer's threads end before the controller goes.
    AppDriver::closeMainWindow();
    EXPECT_TRUE (pumpUntil ([] { return AppDriver::quitRequested(); })) << "closing did not quit";
}

TEST_F (DeviceLaunch, OfflineStartConnectsFromTheCacheAndSaysNoConnectionOnce)
{
    auto& bar = AppDriver::content().getNavBar();
    ASSERT_TRUE (pumpUntil ([&] { return bar.isNoConnectionOpen(); }, 20000)) << "No Connection";
    auto* dialog = DesktopHelper::findDialog ("No Connection");
    ASSERT_NE (dialog, nullptr);
    AppDriver::snapshot (*dialog, "app-en-no-connection");
    EXPECT_NE (server.getStatus(), ServerStatus::Ready);

    // Answered at once: the device's state changes close every modal box, this one too, so a
    // later answer could find it gone.
    MouseClickWhenShown answer ("No Connection", "OK");
    EXPECT_TRUE (pumpUntil ([&] { return answer.hasClicked() || !bar.isNoConnectionOpen(); }));
    EXPECT_TRUE (pumpUntil ([&] { return !bar.isNoConnectionOpen(); }));

    // The cached lists start the device side all the same.
    ASSERT_TRUE (waitForConnected()) << "state " << (int) controller.getState();
    auto& list = effectPage().getEffectList();
    EXPECT_TRUE (pumpUntil ([&] { return list.getRows().size() == 1; }));

    // The server is looked at again now and then; it says so once only.
    int opened = 0;
    pumpUntil (
        [&]
        {
            opened += bar.isNoConnectionOpen() ? 1 : 0;
            return false;
        },
        500);
    EXPECT_EQ (opened, 0);
    endByCloseButton();
}
