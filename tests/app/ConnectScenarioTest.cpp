// Launch scenarios of connecting: from "No Device Found" through the loading screen to the filled
// effect page, in English and in Japanese, with screenshots of every page and window on the way.

#include "AppPictureChecks.h"
#include "AppScenario.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "constants/AppGlobals.h"
#include "pages/effect/EffectPageComponent.h"
#include "support/SimulatedDevice.h"

namespace
{
bool received (const SimulatedDevice& device, const std::string& pattern)
{
    for (const auto& r : device.received())
        if (SimulatedDevice::matches (pattern, r.bytes))
            return true;
    return false;
}

class ConnectLaunch : public AppScenario
{
protected:
    // Offline first, then plugged: the screens on the way, the page filled, the tabs as the model's
    // flags say. The device is found under the port name the server lists.
    void connectWithScreenshots (const juce::String& tag)
    {
        auto& list = effectPage().getEffectList();
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        EXPECT_EQ (controller.getState(), DeviceState::Offline);
        EXPECT_TRUE (showsDeviceScreen (list, DeviceState::Offline)) << "No Device Found";
        if (std::getenv ("TW_NO_SHOTS") == nullptr)
            screenshotEveryPage (tag + "-offline");

        VisibilityRecorder spinner (AppDriver::content().getLoadingIndicator());
        world.plug();
        ASSERT_TRUE (waitForConnected()) << "state " << (int) controller.getState();
        EXPECT_TRUE (spinner.wasShown()) << "the loading indicator";
        EXPECT_TRUE (received (world.device, "F0 7E ?? 06 01 F7"))
            << "the identity request reached the device";

        ASSERT_TRUE (pumpUntil ([&] { return list.getRows().size() == 1; }))
            << list.getRows().size() << " rows, " << controller.getInstalledEffects().size()
            << " installed, state " << (int) controller.getState();
        EXPECT_EQ (list.getRows()[0].effectId, DeviceProfiles::moduleEffectId);
        EXPECT_FALSE (showsDeviceScreen (list, DeviceState::Offline));

        auto& bar = AppDriver::content().getNavBar();
        EXPECT_TRUE (
            pumpUntil ([&] { return bar.getPatchTab().isEnabled() && bar.getEditorTab().isEnabled(); }))
            << "both flags of the model are set";
        screenshotEveryPage (tag + "-connected");
    }
};
} // namespace

TEST_F (ConnectLaunch, ConnectFindsTheDeviceUnderTheServersPortNameAndFillsTheEffectPage)
{
    EXPECT_EQ (juce::translate ("No Device Found"), "No Device Found");
    connectWithScreenshots ("en");
    endByQuitKey();
}

TEST_F (ConnectLaunch, ConnectInJapaneseShowsTranslatedPages)
{
    EXPECT_NE (juce::translate ("No Device Found"), "No Device Found")
        << "the table is installed; language " << getAppProperties()->getUserSettings()->getValue ("language")
        << " in " << getAppProperties()->getUserSettings()->getFile().getFullPathName();
    connectWithScreenshots ("ja");
    endByQuitItem();
}
