// Launch scenarios of the IR page against the embedded device with IR slots: a WAV file dragged from
// the desktop onto a USER slot is loaded into it; a quit in the middle of such an import; the page
// before and after the device connects, in English and Japanese.

#include "AppPictureChecks.h"
#include "AppScenario.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "pages/ir/IRListComponent.h"
#include "pages/ir/IRPageComponent.h"

namespace
{
using Bytes = SimulatedDevice::Bytes;

class IrLaunch : public AppScenario
{
protected:
    IRPageComponent& irPage()
    {
        return *dynamic_cast<IRPageComponent*> (AppDriver::content().getPage (NavBarComponent::irPage));
    }

    /** A WAV file on the user's desktop: a RIFF header, then samples. */
    juce::File desktopWav (const juce::String& name, size_t size)
    {
        Bytes bytes (size);
        const char header[] = "RIFF\0\0\0\0WAVEfmt ";
        std::copy (header, header + 16, bytes.begin());
        for (size_t i = 44; i < size; ++i)
            bytes[i] = (uint8_t) (i * 7);
        const auto desktop = world.userRoot().getChildFile ("Desktop");
        EXPECT_TRUE (desktop.createDirectory());
        auto file = desktop.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        contents = bytes;
        return file;
    }

    /** What the window system does when files are dragged onto the list's row and let go there. */
    void dropFilesOnRow (const juce::File& file, int row)
    {
        auto& list = irPage().getList();
        auto* peer = list.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto r = list.getRowPosition (row, true);
        const auto at =
            peer->getComponent().getLocalPoint (&list, juce::Point<int> (r.getCentreX(), r.getCentreY()));
        juce::ComponentPeer::DragInfo info;
        info.files.add (file.getFullPathName());
        info.position = at;
        peer->handleDragMove (info);
        pumpFor (50);
        peer->handleDragDrop (info);
    }

    /** Screenshots of the IR page before the device connects and once its slots show, named
        "app-<tag>-ir-offline" and "app-<tag>-ir-connected", with the header's first column title,
        its USER and FACTORY rows and the page's bounds checked. */
    void screenshotTheIrPage (const juce::String& tag)
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        auto& page = irPage();
        auto& list = page.getList();
        // Not reachable before a device with IR slots connects: drawn off screen at the content's size.
        page.setSize (AppDriver::content().getWidth(), AppDriver::content().getHeight() - page.getY());
        const auto offline = AppDriver::snapshot (page, "app-" + tag + "-ir-offline");
        EXPECT_TRUE (list.getRows().empty());
        EXPECT_TRUE (showsDeviceScreen (list, controller.getState())) << "the device screen in the list";
        EXPECT_EQ (offline.getWidth(), page.getWidth());

        world.plug();
        ASSERT_TRUE (waitForConnected());
        openPage (NavBarComponent::irPage);
        ASSERT_TRUE (pumpUntil ([&] { return list.getRows().size() == AppWorld::irSlotCount; }, 10000));
        pumpFor (100);
        auto* window = AppDriver::findMainWindow();
        const auto shown = AppDriver::snapshot (*window, "app-" + tag + "-ir-connected");
        EXPECT_EQ (page.getBounds(), AppDriver::content().getPage (NavBarComponent::effectPage)->getBounds());
        EXPECT_EQ (list.getHeader().getColumnName (IRListComponent::numberColumn),
                   juce::translate ("IR Number"));

        // A FACTORY row and a USER row are drawn in colours of their own, neither the page's ground.
        const auto rowColour = [&] (int row)
        {
            const auto r = window->getLocalArea (&list, list.getRowPosition (row, true));
            return shown.getPixelAt (r.getX() + 4, r.getCentreY());
        };
        const auto factory = rowColour (0), user = rowColour ((int) AppWorld::irFactoryCount);
        const auto ground =
            shown.getPixelAt (window->getLocalArea (&list, list.getLocalBounds()).getCentreX(),
                              window->getLocalArea (&list, list.getLocalBounds()).getBottom() - 4);
        EXPECT_FALSE (AppPictureChecks::coloursNear (factory, user, 6))
            << factory.toString() << " " << user.toString();
        EXPECT_FALSE (AppPictureChecks::coloursNear (user, ground, 6))
            << user.toString() << " " << ground.toString();
    }

    Bytes contents;
};
} // namespace

TEST_F (IrLaunch, IRWavFromTheDesktopLoadsIntoAUserSlot)
{
    ASSERT_TRUE (waitForServer (ServerStatus::Ready));
    world.plug();
    ASSERT_TRUE (waitForConnected());
    auto& bar = AppDriver::content().getNavBar();
    ASSERT_TRUE (pumpUntil ([&] { return bar.getIrTab().isShowing() && bar.getIrTab().isEnabled(); }, 10000))
        << "the IR tab";
    openPage (NavBarComponent::irPage);
    auto& list = irPage().getList();
    ASSERT_TRUE (pumpUntil ([&] { return list.getRows().size() == AppWorld::irSlotCount; }, 10000))
        << list.getRows().size();
    EXPECT_EQ (list.getFactoryCount(), (int) AppWorld::irFactoryCount);
    ASSERT_TRUE (world.device.waitForIdle());

    const int userSlot = (int) AppWorld::irFactoryCount + 1;
    const auto file = desktopWav ("Cab One.wav", 3000);
    dropFilesOnRow (file, userSlot);
    ASSERT_TRUE (pumpUntil ([&] { return world.model.installer().startIrLoadCount() > 0; }, 10000))
        << "the load starts";
    ASSERT_TRUE (pumpUntil ([&] { return !list.isImporting(); }, 20000));
    ASSERT_TRUE (world.device.waitForIdle());

    EXPECT_EQ (world.model.installer().startIrLoadCount(), 1);
    EXPECT_EQ (world.model.flash().file ("SOURCE.WAV"), std::optional (contents));
    EXPECT_EQ (world.model.installer().irName ((uint16_t) userSlot), "Cab One");
    EXPECT_TRUE (pumpUntil ([&] { return list.getRows()[(size_t) userSlot].name == "Cab One"; }));
    EXPECT_TRUE (file.existsAsFile()) << "the desktop's file is left as it was";
    EXPECT_TRUE (world.model.protocolErrors().empty());
    AppDriver::snapshot (*AppDriver::findMainWindow(), "app-en-ir-loaded");
    endByQuitKey();
}

TEST_F (IrLaunch, IRImportCutShortByAQuitEndsEveryThreadFirst)
{
    ASSERT_TRUE (waitForServer (ServerStatus::Ready));
    world.plug();
    ASSERT_TRUE (waitForConnected());
    auto& bar = AppDriver::content().getNavBar();
    ASSERT_TRUE (pumpUntil ([&] { return bar.getIrTab().isShowing() && bar.getIrTab().isEnabled(); }, 10000));
    openPage (NavBarComponent::irPage);
    auto& list = irPage().getList();
    ASSERT_TRUE (pumpUntil ([&] { return list.getRows().size() == AppWorld::irSlotCount; }, 10000));
    ASSERT_TRUE (world.device.waitForIdle());

    // Slow enough that the quit comes in the middle of the file's transfer.
    world.device.setByteRate (4000.0);
    world.device.resetByteCounts();
    dropFilesOnRow (desktopWav ("Long Cab.wav", 60000), (int) AppWorld::irFactoryCount);
    ASSERT_TRUE (pumpUntil ([&] { return world.device.bytesFromHost() > 2000; }, 20000));
    EXPECT_TRUE (list.isImporting()) << "still under way";

    // The import's message stands in front: the first close dismisses it, a second one quits.
    AppDriver::closeMainWindow();
    if (!pumpUntil ([] { return AppDriver::quitRequested(); }, 2000))
        AppDriver::closeMainWindow();
    EXPECT_TRUE (pumpUntil ([] { return AppDriver::quitRequested(); })) << "closing did not quit";
}

TEST_F (IrLaunch, IRPageScreenshotsBeforeAndAfterTheDeviceConnects)
{
    screenshotTheIrPage ("en");
    endByQuitKey();
}

TEST_F (IrLaunch, IRPageScreenshotsBeforeAndAfterTheDeviceConnectsInJapanese)
{
    EXPECT_EQ (juce::translate ("IR Number"),
               juce::String (juce::CharPointer_UTF8 ("IR\xe7\x95\xaa\xe5\x8f\xb7")));
    screenshotTheIrPage ("ja");
    endByQuitKey();
}
