// The navigation bar: its layout, tab switching and enabling, the Emulation menu, the device
// picture and its cache, the connection icon and messages, the notices, and the whole bar against
// the real controller and the simulated device.

#include "GuiTestHelpers.h"
#include "RealControllerFixture.h"
#include "ScopedLanguage.h"
#include "app/NavBarComponent.h"
#include "app/widgets/AppPictures.h"
#include "catalogue/server/Cache.h"
#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"
#include "constants/Utilities.h"
#include "support/FakeDeviceController.h"
#include "support/ServerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;

// Counts the change messages that reach it. The tests declare it after the bar, so it is destroyed
// first; that is why they remove it from the bar before they end.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Takes a snapshot of the top-level windows on the desktop. The pointers are not owned and may
// dangle once the message loop runs again, so callers take a fresh list for each look.
std::vector<juce::Component*> desktopWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        windows.push_back (desktop.getComponent (i));
    return windows;
}

// Finds dialogs by window type and exact title. Windows of other kinds with the same title are not
// counted, so alerts need openAlertMessages() instead.
int openDialogs (const juce::String& title)
{
    int n = 0;
    for (auto* window : desktopWindows())
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (window))
            n += dialog->getName() == title ? 1 : 0;
    return n;
}

// Reads the alerts through their accessibility description. The notice tests expect it to be the
// title, a full stop and a space, then the message, so the expected texts have to be put together
// in that form.
std::vector<juce::String> openAlertMessages()
{
    std::vector<juce::String> messages;
    for (auto* window : desktopWindows())
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (window))
            messages.push_back (alert->getDescription());
    return messages;
}

// Cancelling a modal component takes effect through the message loop, so the windows are still
// there when the call returns. Pumping until both helpers find nothing keeps a window of one step
// from being counted in the next.
void closeEveryModal()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpUntil ([] { return openDialogs ("No Connection") == 0 && openAlertMessages().empty(); });
}

// Gives the eight-digit upper-case form used for model ids in the server's lists: 255 becomes
// "000000FF". The cast to a signed 64-bit type picks a toHexString overload that holds every
// 32-bit id as a positive number.
std::string hexId (uint32_t id)
{
    return juce::String::toHexString ((juce::int64) id).paddedLeft ('0', 8).toUpperCase().toStdString();
}

/** The bar over the fake controller, with the fixture's loopback server and server connection (not
    started: the lists are put in by hand). */
class NavBarTest : public RealControllerTest
{
protected:
    // Windows are closed while the base fixture still stands. The two notice settings are removed
    // rather than set back to a value, so the next test starts from their defaults.
    void TearDown() override
    {
        closeEveryModal();
        getAppProperties()->getUserSettings()->removeValue (notifyNewAppKey);
        getAppProperties()->getUserSettings()->removeValue (notifyNewFirmwareKey);
        RealControllerTest::TearDown();
    }

    /** Connected as the fake says, with the model record, told as the controller tells it. */
    void connectFake (NavBarComponent& bar, uint32_t deviceId = DeviceProfiles::plainId)
    {
        // The id and the model record have to be in place before the state changes, because the
        // bar looks at them when it is told of the new state.
        fake.deviceId = deviceId;
        fake.currentModel = &record;
        fake.changeState (DeviceState::Connected);
        // The picture component turns visible even when no image could be loaded, so this wait
        // also serves the tests with a missing picture. A failed ASSERT here leaves just this
        // helper; the calling test goes on.
        ASSERT_TRUE (pumpUntil ([&bar] { return bar.getDevicePicture().isVisible(); }));
    }

    void SetUp() override
    {
        RealControllerTest::SetUp();
        // With both flags set, the Patch and Editor tabs are open to the tests that do not care
        // about them. Tests about the flags overwrite them before connecting.
        record.patch = true;
        record.editor = true;
    }

    FakeDeviceController fake;
    // The fake holds a pointer to this record, not a copy, so a field changed here is what the bar
    // finds at the next connect.
    ServerModelInfo record;
};

// The square a tab takes at the given left edge. It ends at y = 96, just inside the bar's height
// of 98.
juce::Rectangle<int> tab (int x)
{
    return { x, 24, 72, 72 };
}
} // namespace

//==============================================================================
// Layout and tabs

TEST_F (NavBarTest, TabsAreCentredWithFourOrFiveTabs)
{
    // Half the row's width is what places the first tab. Four tabs take 3 * 112 + 72 = 408, so the
    // row runs from 640 - 204 = 436 to 844; five take 4 * 112 + 72 = 520 and run from 380 to 900.
    // A value of 0 for ir stands for a tab that is not shown, and its bounds are not checked. The
    // last row repeats the first so that the tabs must also move back after the IR tab has been
    // shown.
    struct Case
    {
        uint32_t generationMask;
        bool irShown;
        int effect, patch, ir, editor, news;
    };
    // c = 640: the first tab at c - 204, or c - 260 with the IR tab; 112 from tab to tab.
    const Case cases[] = {
        { 1, false, 436, 548, 0, 660, 772 },
        { 2, false, 436, 548, 0, 660, 772 },
        { 4, true, 380, 492, 604, 716, 828 },
        { 1, false, 436, 548, 0, 660, 772 },
    };

    record.jpegImage = missingPictureUrl();
    NavBarComponent bar (fake, fake, server);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1280, 98));
    EXPECT_EQ (bar.getConnectionIcon().getBounds(), juce::Rectangle<int> (1234, 60, 30, 20));
    EXPECT_EQ (bar.getDevicePicture().getBounds(), juce::Rectangle<int> (32, 8, 255, 87));
    EXPECT_EQ (bar.getEjectButton().getBounds(), juce::Rectangle<int> (292, 46, 44, 44));
    // Eject and Reload share one place, which works because the bar shows one of them at a time.
    EXPECT_EQ (bar.getReloadButton().getBounds(), juce::Rectangle<int> (292, 46, 44, 44));
    EXPECT_EQ (bar.getEmulationButton().getBounds(), juce::Rectangle<int> (166, 12, 80, 32));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.generationMask);
        fake.generationMask = c.generationMask;
        connectFake (bar);
        // From the second row on, the picture is already visible and connectFake() may return
        // before the bar has handled the new state. The IR tab is therefore waited for separately,
        // before any bounds are read.
        ASSERT_TRUE (pumpUntil ([&] { return bar.getIrTab().isVisible() == c.irShown; }));
        EXPECT_EQ (bar.getEffectTab().getBounds(), tab (c.effect));
        EXPECT_EQ (bar.getPatchTab().getBounds(), tab (c.patch));
        if (c.irShown)
        {
            EXPECT_EQ (bar.getIrTab().getBounds(), tab (c.ir));
        }
        EXPECT_EQ (bar.getEditorTab().getBounds(), tab (c.editor));
        EXPECT_EQ (bar.getNewsTab().getBounds(), tab (c.news));
    }

    // Disconnected: no IR tab, four tabs again.
    fake.generationMask = 4;
    // Connects once more with the mask that brings the IR tab, since the loop ended on a row
    // without it and its disappearance could not be seen otherwise.
    connectFake (bar);
    ASSERT_TRUE (pumpUntil ([&] { return bar.getIrTab().isVisible(); }));
    fake.changeState (DeviceState::Disconnected);
    ASSERT_TRUE (pumpUntil ([&] { return !bar.getIrTab().isVisible(); }));
    EXPECT_EQ (bar.getEffectTab().getBounds(), tab (436));
}

TEST_F (NavBarTest, AClickOnAnotherTabSelectsItAndTellsOnceTheSelectedOneTellsNothing)
{
    NavBarComponent bar (fake, fake, server);
    ChangeCounter counter;
    bar.addChangeListener (&counter);
    // No device is connected here, so the IR tab is shown by hand to take part in the clicks like
    // the other four.
    bar.getIrTab().setVisible (true);

    // The messages field is a running total over the whole table, not a count for one click. A
    // repeated row keeps the number of the row before it, as with the second click on Patch, which
    // stays at 1. Rows depend on their order, so one put in the middle shifts the totals below it.
    struct Case
    {
        HSImageButton& tab;
        int page;
        int messages;
    };
    const Case cases[] = {
        { bar.getEffectTab(), NavBarComponent::effectPage, 0 }, // selected at start
        { bar.getPatchTab(), NavBarComponent::patchPage, 1 },
        { bar.getPatchTab(), NavBarComponent::patchPage, 1 },
        { bar.getEditorTab(), NavBarComponent::editorPage, 2 },
        { bar.getNewsTab(), NavBarComponent::newsPage, 3 },
        { bar.getIrTab(), NavBarComponent::irPage, 4 },
        { bar.getEffectTab(), NavBarComponent::effectPage, 5 },
        { bar.getEffectTab(), NavBarComponent::effectPage, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tab.getName());
        c.tab.triggerClick();
        // triggerClick() only posts the click, so the loop has to run before the result can be
        // read. The outcome of the wait is not checked, because the expectations below report the
        // actual page and count.
        pumpUntil ([&] { return counter.count == c.messages && bar.getSelectedPage() == c.page; }, 500);
        EXPECT_EQ (bar.getSelectedPage(), c.page);
        EXPECT_EQ (counter.count, c.messages);
        // The tabs act as a radio group: whichever page is selected, exactly one button may be
        // toggled on.
        int selected = 0;
        for (auto* t : { &bar.getEffectTab(), &bar.getEditorTab(), &bar.getPatchTab(), &bar.getNewsTab(),
                         &bar.getIrTab() })
            selected += t->getToggleState() ? 1 : 0;
        EXPECT_EQ (selected, 1);
    }
    // Changing tabs is a matter between the bar and its listeners. The controller must not have
    // been asked for anything.
    EXPECT_TRUE (fake.calls().empty());
    bar.removeChangeListener (&counter);
}

TEST_F (NavBarTest, TheModelsFlagsEnableThePatchAndEditorTabsAndAwayFromADisabledOne)
{
    // Each row gives the model's flags, the page selected before the device connects, and what has
    // to hold afterwards. The Editor tab needs both the model's editor flag and all effects
    // loaded, hence the "effects missing" row. The bar falls back to the effect page when the
    // selected tab is the one disabled; on the News page a disabled Patch tab moves nothing.
    struct Case
    {
        const char* name;
        bool patch, editor, allEffects;
        bool picture;
        NavBarComponent::Page before;
        bool patchEnabled, editorEnabled;
        NavBarComponent::Page after;
    };
    const Case cases[] = {
        { "all set", true, true, true, true, NavBarComponent::patchPage, true, true,
          NavBarComponent::patchPage },
        { "patch off", false, true, true, true, NavBarComponent::patchPage, false, true,
          NavBarComponent::effectPage },
        { "editor off", true, false, true, true, NavBarComponent::editorPage, true, false,
          NavBarComponent::effectPage },
        { "effects missing", true, true, false, true, NavBarComponent::editorPage, true, false,
          NavBarComponent::effectPage },
        { "patch off on news", false, true, true, true, NavBarComponent::newsPage, false, true,
          NavBarComponent::newsPage },
        { "patch off, no picture", false, true, true, false, NavBarComponent::patchPage, false, true,
          NavBarComponent::effectPage },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The row without a picture address expects the same move as "patch off", which shows that
        // enabling the tabs does not hang on a download.
        record.jpegImage = c.picture ? missingPictureUrl() : std::string();
        record.patch = c.patch;
        record.editor = c.editor;
        fake.allEffectsLoaded = c.allEffects;

        // A new bar for each row starts on the effect page again, so the first click below is a
        // real change and gives one message.
        NavBarComponent bar (fake, fake, server);
        ChangeCounter counter;
        bar.addChangeListener (&counter);
        // Any page other than patch or editor ends up as a click on News. A row that starts from
        // the effect or IR page would need a branch of its own here.
        auto& before = c.before == NavBarComponent::patchPage    ? bar.getPatchTab()
                       : c.before == NavBarComponent::editorPage ? bar.getEditorTab()
                                                                 : bar.getNewsTab();
        before.triggerClick();
        // The click's own message has to arrive before the device connects. Otherwise the count
        // below could not tell the click from the move away from a disabled tab.
        ASSERT_TRUE (pumpUntil ([&] { return counter.count == 1; }));

        connectFake (bar);
        pumpUntil ([&] { return bar.getSelectedPage() == c.after; }, 500);
        EXPECT_EQ (bar.getSelectedPage(), c.after);
        // One message comes from the click above. A second is expected just when the bar has to
        // leave the page: "patch off" gives 2, while "patch off on news" stays at 1.
        EXPECT_EQ (counter.count, c.after == c.before ? 1 : 2) << "the switch tells the main content";
        EXPECT_EQ (bar.getPatchTab().isEnabled(), c.patchEnabled);
        EXPECT_EQ (bar.getEditorTab().isEnabled(), c.editorEnabled);
        bar.removeChangeListener (&counter);
    }
}

//==============================================================================
// Emulation

TEST_F (NavBarTest, TheEmulationMenuListsModelsWithCachedIconsByPositionAndSwitchesToTheChosenOne)
{
    // Three models; the first one's icon is not in the cache.
    ASSERT_TRUE (Cache::GetFile (fileNameFromPath (emulationIconUrl (0))).deleteFile());
    // The server's list is built by hand, with the models in the order of emulatableModelIds().
    // Position i gives the name, the icon and the file addresses, so the expected menu items can
    // be worked out from the position alone.
    std::string list = R"({"models":[)";
    const auto ids = emulatableModelIds();
    for (size_t i = 0; i < ids.size(); ++i)
        list += std::string (i > 0 ? "," : "") + R"({"modelId":")" + hexId (ids[i]) + R"(","modelName":"M)" +
                std::to_string (i) + R"(","jpegImage":")" + emulationIconUrl (i) +
                R"(","identityInfo":"http://127.0.0.1/id)" + std::to_string (i) +
                R"(.id","allPatch":"http://127.0.0.1/p)" + std::to_string (i) + R"(.zip"})";
    server.processEmulatableModels (juce::String (list + "]}"));
    const auto models = server.getEmulatableModels();
    ASSERT_EQ (models.size(), 3u);

    NavBarComponent bar (fake, fake, server);
    ChangeCounter counter;
    bar.addChangeListener (&counter);

    EXPECT_EQ (bar.makeEmulationMenu().getNumItems(), 0) << "no model played now: no menu";

    // The lookup yields the second model for 255 and nothing for any other id. That makes the
    // second model the one being played, and so the item that must carry the tick.
    fake.findModel = [&models] (uint32_t id) { return id == 255 ? models[1] : nullptr; };
    record.jpegImage = emulationIconUrl (1);
    connectFake (bar, NavBarComponent::emulatingDeviceId);
    EXPECT_TRUE (bar.getEmulationButton().isVisible());

    // An item's id is the model's position in the server's list plus one. The first model is left
    // out because its icon was deleted from the cache, yet the others keep their ids 2 and 3.
    // Numbering only the items shown would make emulationChosen() pick the wrong model.
    const auto menu = bar.makeEmulationMenu();
    std::vector<int> itemIds;
    std::vector<bool> ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        itemIds.push_back (it.getItem().itemID);
        ticked.push_back (it.getItem().isTicked);
        EXPECT_TRUE (it.getItem().isEnabled);
        // The items are pictures alone, which is why a model without a cached icon has nothing to
        // show and gets no item.
        EXPECT_TRUE (it.getItem().text.isEmpty());
        EXPECT_NE (it.getItem().image, nullptr);
    }
    EXPECT_EQ (itemIds, (std::vector<int>{ 2, 3 }));
    EXPECT_EQ (ticked, (std::vector<bool>{ true, false }));

    // Away from the patch page first; nothing happens for a dismissed menu or a stale result.
    bar.getPatchTab().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return counter.count == 1; }));
    bar.emulationChosen (0);
    // With three models the valid results run from 1 to 3. 0 is what a popup menu gives when it is
    // dismissed, and 4 is one past the end; neither may start a change or leave the patch page.
    bar.emulationChosen (4);
    EXPECT_TRUE (fake.calls ("changeEmulation").empty());
    EXPECT_EQ (bar.getSelectedPage(), NavBarComponent::patchPage);

    // The second item, id 3: the third model; the page switch is told before the change starts.
    bar.emulationChosen (3);
    // No pumping comes before this check on purpose. The listeners must have heard of the page
    // switch by the time emulationChosen() returns, not at some later turn of the message loop.
    EXPECT_EQ (counter.count, 2) << "synchronous";
    EXPECT_EQ (bar.getSelectedPage(), NavBarComponent::effectPage);
    // The controller is given the model's id, not the menu's: item 3 is position 2, and so ids[2].
    EXPECT_EQ (fake.calls ("changeEmulation"),
               (std::vector<std::string>{ "changeEmulation " + std::to_string (ids[2]) }));

    // From the Effect tab no further message.
    bar.emulationChosen (2);
    EXPECT_EQ (counter.count, 2);
    EXPECT_EQ (fake.calls ("changeEmulation").size(), 2u);
    bar.removeChangeListener (&counter);

    // The emulating unit's picture comes from the cache alone.
    EXPECT_TRUE (bar.getDevicePicture().getImage().isValid());
    // rfind() with start position 0 is a test for a prefix. No request may have gone to the icon
    // paths, so the valid picture above can only have come from the cache.
    for (const auto& path : http.servedPaths())
        EXPECT_NE (path.rfind ("/emu/", 0), 0u) << path;
}

//==============================================================================
// Device picture

TEST_F (NavBarTest, TheDevicePictureIsDownloadedWithFiveRedirectsAtMostElseTakenFromTheCache)
{
    // The redirect limit is pinned from both sides: five hops still give the picture, six do not.
    // The cached rows repeat a failing address with a file in place beforehand, so a failed
    // download has to fall back to it.
    struct Case
    {
        const char* name;
        std::string address;
        bool cachedBefore;
        bool shown;
    };
    const Case cases[] = {
        { "served", pictureUrl(), false, true },
        { "five redirects", http.url ("/pictures/hop1.png"), false, true },
        { "six redirects", redirectedPictureUrl(), false, false },
        { "six redirects, cached", redirectedPictureUrl(), true, true },
        { "404", missingPictureUrl(), false, false },
        { "404, cached", missingPictureUrl(), true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto key = fileNameFromPath (c.address);
        // Several rows share an address and so a cache key. Without the deletion, a file left by
        // an earlier row could make a failed download look like a success.
        Cache::GetFile (key).deleteFile();
        if (c.cachedBefore)
        {
            // A small blue image stands in the cache, quite unlike the picture the server sends,
            // whose width is 510.
            ASSERT_TRUE (Cache::Save (key, pngOf (20, 10, juce::Colours::blue)));
        }

        record.jpegImage = c.address;
        NavBarComponent bar (fake, fake, server);
        connectFake (bar);
        const auto picture = bar.getDevicePicture().getImage();
        EXPECT_EQ (picture.isValid(), c.shown);
        if (c.shown && !c.cachedBefore)
        {
            // The image keeps the width it was served with, twice the 255 of the component that
            // shows it. The cache must hold the very bytes received, not an image encoded again.
            EXPECT_EQ (picture.getWidth(), 510);
            juce::MemoryBlock cached;
            ASSERT_TRUE (Cache::LoadData (key, cached));
            EXPECT_EQ (cached, picturePng()) << "kept as it came";
        }
        if (!c.shown)
        {
            EXPECT_FALSE (Cache::Exists (key)) << "an error answer is no picture";
        }
        // Takes the fake back to having no device, so the next row's bar sees a real connect
        // instead of starting on a connected one.
        fake.changeState (DeviceState::Offline);
        ASSERT_TRUE (pumpUntil ([&] { return !bar.getDevicePicture().isVisible(); }));
    }
}

TEST_F (NavBarTest, APictureAddressIsCachedOnlyUnderOnePlainNameInsideTheCache)
{
    // The key is whatever follows the last slash of the address. ".." and "~" are not plain file
    // names, so those pictures are shown but not stored. An encoded slash is not decoded:
    // "a%2F..%2F..%2Fencoded.png" stays one name and cannot lead out of the cache folder.
    struct Case
    {
        std::string path; // as the server's address gives it
        std::string key;  // where it may be cached; empty: nowhere
    };
    const Case cases[] = {
        { "/pictures/../../../escape.png", "escape.png" },
        { "/pictures/..", "" },
        { "/pictures/~", "" },
        { "/pictures/a%2F..%2F..%2Fencoded.png", "a%2F..%2F..%2Fencoded.png" },
    };
    const auto home = folders.root();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // The client may resolve the dots before it asks: the picture is served either way.
        const std::string png (static_cast<const char*> (picturePng().getData()), picturePng().getSize());
        for (const auto& path : { c.path, std::string ("/escape.png"), std::string ("/") })
            http.setRoute (path, Response::ok (png));
        // Lists every file below the user folders before the bar runs, so that whatever is new
        // afterwards can be found wherever it was put. A file from an earlier row counts as old,
        // which is why the rows need different keys.
        const auto before = home.findChildFiles (juce::File::findFiles, true);

        record.jpegImage = http.baseUrl() + c.path.substr (1);
        NavBarComponent bar (fake, fake, server);
        connectFake (bar);
        EXPECT_TRUE (bar.getDevicePicture().getImage().isValid());

        juce::Array<juce::File> added;
        for (const auto& file : home.findChildFiles (juce::File::findFiles, true))
            if (!before.contains (file))
                added.add (file);
        // A picture that may not be cached must leave no file at all. Otherwise there is exactly
        // one new file, and it is the one the cache itself names for the key.
        if (c.key.empty())
        {
            EXPECT_TRUE (added.isEmpty()) << added[0].getFullPathName();
        }
        else
        {
            ASSERT_EQ (added.size(), 1) << added[0].getFullPathName();
            EXPECT_EQ (added[0], Cache::GetFile (c.key));
        }
        // Nothing beside the user folders either.
        EXPECT_FALSE (home.getParentDirectory().getChildFile ("escape.png").exists());
        EXPECT_FALSE (home.getChildFile ("escape.png").exists());
        fake.changeState (DeviceState::Offline);
        ASSERT_TRUE (pumpUntil ([&] { return !bar.getDevicePicture().isVisible(); }));
    }
}

//==============================================================================
// Eject and Reload

TEST_F (NavBarTest, EjectAndReloadRunOnThreadsTheBarWaitsFor)
{
    // Both flags are shared between the test, the bar's Eject thread and the releasing thread, so
    // they have to be atomic. release lets the disconnect finish; returned records that it did.
    std::atomic<bool> release{ false };
    std::atomic<bool> returned{ false };
    // Holds the disconnect open until the test lets it go. Setting returned as the last step makes
    // it proof that the call ran to its end.
    fake.onDisconnect = [&]
    {
        while (!release)
            std::this_thread::yield();
        returned = true;
    };
    record.jpegImage = missingPictureUrl();
    // Declared outside the block because it has to outlive the bar: it works while the bar is
    // being destroyed and is joined afterwards.
    std::thread releaser;
    {
        NavBarComponent bar (fake, fake, server);
        connectFake (bar);
        EXPECT_TRUE (bar.getEjectButton().isVisible());
        EXPECT_TRUE (bar.getEjectButton().isEnabled());
        EXPECT_FALSE (bar.getReloadButton().isVisible());

        bar.getEjectButton().triggerClick();
        // The fake records the call although onDisconnect is still blocked, so the buttons can be
        // checked in the middle of an eject.
        ASSERT_TRUE (pumpUntil ([&] { return !fake.calls ("disconnect").empty(); }));
        EXPECT_FALSE (bar.getEjectButton().isEnabled());
        EXPECT_TRUE (bar.getEjectButton().getToggleState()) << "shows its pressed picture";
        EXPECT_TRUE (bar.getReloadButton().isEnabled());

        // The bar goes while the disconnect still runs: it waits for it. The disconnect ends once the
        // bar has begun to go (it leaves the delegates first).
        releaser = std::thread (
            [&]
            {
                // The delegate count falls to 0 when the bar takes itself off the controller. This
                // ties the bar to an order: leave the delegates first, then wait for the thread.
                // The other way round, the bar would wait for a disconnect that waits for this
                // count, and neither would end.
                while (fake.delegateCount() != 0)
                    std::this_thread::yield();
                release = true;
            });
    }
    // By now the destructor has finished. Had it not waited for the thread, returned could still
    // be false here.
    EXPECT_TRUE (returned) << "the bar went before its Eject thread ended";
    releaser.join();
}

TEST_F (NavBarTest, ReloadShowsAfterEjectAndHidesOfflineOrOnceConnected)
{
    record.jpegImage = missingPictureUrl();
    NavBarComponent bar (fake, fake, server);
    connectFake (bar);

    bar.getEjectButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return !fake.calls ("disconnect").empty(); }));
    // The disconnect call has to be over before the state is changed. The fake does not move to
    // Disconnected by itself, so the test plays that part of the controller.
    bar.waitForConnectionThreads();
    fake.changeState (DeviceState::Disconnected);
    ASSERT_TRUE (pumpUntil ([&] { return bar.getReloadButton().isVisible(); }));
    EXPECT_FALSE (bar.getEjectButton().isVisible());
    EXPECT_FALSE (bar.getEjectButton().getToggleState());
    EXPECT_FALSE (bar.getDevicePicture().isVisible());

    bar.getReloadButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return !fake.calls ("resetConnection").empty(); }));
    // While the reset is under way the button stays in place but takes no second click. It goes at
    // Loading, the first sign that the device is back.
    EXPECT_FALSE (bar.getReloadButton().isEnabled());
    EXPECT_TRUE (bar.getReloadButton().isVisible()) << "stays until the device comes";
    bar.waitForConnectionThreads();

    fake.changeState (DeviceState::Loading);
    ASSERT_TRUE (pumpUntil ([&] { return !bar.getReloadButton().isVisible(); }));
    connectFake (bar);
    EXPECT_FALSE (bar.getReloadButton().isVisible());
    EXPECT_TRUE (bar.getEjectButton().isEnabled());
}

//==============================================================================
// Server status and notices

TEST_F (NavBarTest, TheConnectionIconFollowsTheStatusAndNoConnectionOpensOnceAtMost)
{
    // Comparing juce::Image objects compares the pixel data they share, not the pixels. The checks
    // below therefore rely on the bar and the test getting the same image for a name from
    // getAppPicture().
    const auto online = getAppPicture ("connection_online.png");
    const auto offline = getAppPicture ("connection_offline.png");

    NavBarComponent bar (fake, fake, server);
    EXPECT_EQ (bar.getConnectionIcon().getImage(), offline) << "set at once";

    server.setStatus (ServerStatus::Ready);
    ASSERT_TRUE (pumpUntil ([&] { return bar.getConnectionIcon().getImage() == online; }));
    EXPECT_EQ (openDialogs ("No Connection"), 0);

    // Unreachable again and again while no device is connected: one message.
    for (int i = 0; i < 3; ++i)
    {
        // Going through Idle makes every Unreachable a new change of status. Four of them are sent
        // in all, and they may open one dialog between them.
        server.setStatus (ServerStatus::Unreachable);
        server.setStatus (ServerStatus::Idle);
    }
    server.setStatus (ServerStatus::Unreachable);
    ASSERT_TRUE (pumpUntil (
        [&] { return bar.getConnectionIcon().getImage() == offline && openDialogs ("No Connection") > 0; }));
    // Gives a second dialog the time to open; without this the count would be taken the moment the
    // first one appears.
    pumpFor (50);
    EXPECT_EQ (openDialogs ("No Connection"), 1);
    EXPECT_TRUE (bar.isNoConnectionOpen());
    closeEveryModal();
    EXPECT_FALSE (bar.isNoConnectionOpen());

    // Connected: only while the News tab shows.
    record.jpegImage = missingPictureUrl();
    connectFake (bar);
    // The status was left at Unreachable, so it passes through Idle to make the next Unreachable a
    // change again. With a device connected and the effect page showing, it must stay silent.
    server.setStatus (ServerStatus::Idle);
    server.setStatus (ServerStatus::Unreachable);
    pumpFor (50);
    EXPECT_EQ (openDialogs ("No Connection"), 0);
    bar.getNewsTab().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return bar.getSelectedPage() == NavBarComponent::newsPage; }));
    server.setStatus (ServerStatus::Idle);
    server.setStatus (ServerStatus::Unreachable);
    EXPECT_TRUE (pumpUntil ([&] { return openDialogs ("No Connection") == 1; }));
}

TEST_F (NavBarTest, NoticesTellOfNewerVersionsComparedPartByPart)
{
    struct Case
    {
        const char* name;
        std::string appVersion;   // the server's, for application version 7.2.0.124
        std::string modelVersion; // the server's, for the device's "1.10"
        bool update;
        bool notifyApp, notifyFirmware;
        bool appNotice, firmwareNotice;
    };
    const Case cases[] = {
        { "newer", "7.2.1.0", "1.20", false, true, true, true, true },
        { "same", "7.2.0.124", "1.10", false, true, true, false, false },
        { "older", "7.1.99.99", "1.9", false, true, true, false, false },
        { "next minor", "7.3.0.0", "1.10.1", false, true, true, true, true },
        { "notices off", "7.2.1.0", "1.20", false, false, false, false, false },
        { "device updates itself", "7.2.0.124", "1.20", true, true, true, false, false },
    };
    // The expected texts go through the same translation as the notices, so they hold in whatever
    // language the tests run.
    const auto appText = juce::translate ("VORN Tone Wright") + ". " +
                         juce::translate ("A new version of Tone Wright is available on our web site.");
    const auto firmwareText = juce::translate ("VORN Tone Wright") + ". " +
                              juce::translate ("New firmware is available for your device.");

    fake.deviceId = DeviceProfiles::plainId;
    fake.setFirmwareVersion ("1.10");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* settings = getAppProperties()->getUserSettings();
        settings->setValue (notifyNewAppKey, c.notifyApp);
        settings->setValue (notifyNewFirmwareKey, c.notifyFirmware);

        NavBarComponent bar (fake, fake, server);
        bar.setApplicationVersion ("7.2.0.124");

        // The Windows version is far newer than the application's in every row. A notice in the
        // "same" or "older" row would mean that the comparison took the wrong field.
        server.processAppVersion (R"({"apps":[{"appName":"Rigkeeper","appVersionMac":")" + c.appVersion +
                                      R"(","appVersionWin":"9.9.9.9"}]})",
                                  true);
        // Notices open from the message loop, and half of the rows expect none. An absence cannot
        // be waited for, so the loop runs for a fixed time instead.
        pumpFor (50);
        auto shown = openAlertMessages();
        EXPECT_EQ (shown.size(), c.appNotice ? 1u : 0u);
        if (c.appNotice && !shown.empty())
        {
            EXPECT_EQ (shown[0], appText);
        }
        closeEveryModal();

        server.processModelVersion (juce::String (ServerFixtures::modelVersionList (
                                        { { DeviceProfiles::plainId, c.modelVersion, c.update } })),
                                    true, true);
        pumpFor (50);
        shown = openAlertMessages();
        EXPECT_EQ (shown.size(), c.firmwareNotice ? 1u : 0u);
        if (c.firmwareNotice && !shown.empty())
        {
            EXPECT_EQ (shown[0], firmwareText);
        }
        closeEveryModal();

        // The device's identity is checked the same way.
        fake.broadcast ([] (TonewrightDeviceDelegate* d) { d->deviceInfoReceived(); });
        pumpFor (50);
        EXPECT_EQ (openAlertMessages().size(), c.firmwareNotice ? 1u : 0u);
        closeEveryModal();
    }

    // Nothing is said for a model the list does not name, nor of a device not identified yet.
    getAppProperties()->getUserSettings()->removeValue (notifyNewFirmwareKey);
    NavBarComponent bar (fake, fake, server);
    // 9.0 is newer than any firmware used here. If a notice stays away in the loop below, it is
    // because of the device and not because of the version.
    server.processModelVersion (
        juce::String (ServerFixtures::modelVersionList ({ { DeviceProfiles::plainId, "9.0", false } })),
        false, true);
    for (const auto& [id, firmware] :
         { std::pair<uint32_t, std::string>{ 0x6E00ABCD, "1.10" }, { DeviceProfiles::plainId, "" } })
    {
        fake.deviceId = id;
        fake.setFirmwareVersion (firmware);
        fake.broadcast ([] (TonewrightDeviceDelegate* d) { d->deviceInfoReceived(); });
        pumpFor (50);
        EXPECT_TRUE (openAlertMessages().empty()) << hexId (id) << " " << firmware;
        closeEveryModal();
    }
}

//==============================================================================
// The whole bar against the simulated device

TEST_F (RealControllerTest, TheBarFollowsTheDeviceThroughConnectEjectReloadAndUnplug)
{
    startServer();
    NavBarComponent bar (*controller, *controller, server);
    // An online icon means that the bar has heard from the server. The offline checks below are
    // then made with the server reachable and only the device absent.
    ASSERT_TRUE (pumpUntil (
        [&] { return bar.getConnectionIcon().getImage() == getAppPicture ("connection_online.png"); }));

    auto image = renderComponent (bar);
    saveForPeople (image, "NavBar-Offline");
    EXPECT_FALSE (bar.getDevicePicture().isVisible());
    EXPECT_FALSE (bar.getEjectButton().isVisible());
    EXPECT_FALSE (bar.getReloadButton().isVisible());
    EXPECT_EQ (countPixelsNear (image, bar.getDevicePicture().getBounds(), pictureColour), 0);
    // The pixel near the corner gives the bar's background; anything in the tab's area that
    // differs from it counts as drawn.
    EXPECT_FALSE (inkBounds (image, bar.getEffectTab().getBounds(), image.getPixelAt (2, 2)).isEmpty())
        << "the tabs are drawn";

    connectDevice();
    ASSERT_TRUE (
        pumpUntil ([&] { return bar.getDevicePicture().isVisible() && bar.getEjectButton().isVisible(); }));
    ASSERT_TRUE (bar.getDevicePicture().getImage().isValid());
    juce::MemoryBlock cached;
    ASSERT_TRUE (Cache::LoadData ("rkv9.png", cached)) << "cached under its file name";
    EXPECT_EQ (cached, picturePng());
    EXPECT_TRUE (bar.getPatchTab().isEnabled());
    EXPECT_TRUE (bar.getEditorTab().isEnabled());
    EXPECT_FALSE (bar.getEmulationButton().isVisible());
    EXPECT_FALSE (bar.getIrTab().isVisible());

    image = renderComponent (bar);
    saveForPeople (image, "NavBar-Connected");
    const auto pictureArea = bar.getDevicePicture().getBounds();
    // More than half of the area has to carry the picture's colour: of 255 * 87 = 22185 pixels,
    // over 11092. That leaves room for margins and softened edges from scaling.
    EXPECT_GT (countPixelsNear (image, pictureArea, pictureColour),
               pictureArea.getWidth() * pictureArea.getHeight() / 2);
    // The background is read above the Eject button, at x = 300, clear of the device picture,
    // which ends at x = 287.
    EXPECT_FALSE (inkBounds (image, bar.getEjectButton().getBounds(), image.getPixelAt (300, 2)).isEmpty());

    // Eject: the device lets go and stays away; Reload brings it back.
    bar.getEjectButton().triggerClick();
    ASSERT_TRUE (waitForState (DeviceState::Disconnected));
    ASSERT_TRUE (pumpUntil ([&] { return bar.getReloadButton().isVisible(); }));
    EXPECT_FALSE (bar.getEjectButton().isVisible());
    EXPECT_FALSE (bar.getDevicePicture().isVisible());
    // Leaves the controller time to reconnect by itself, which it must not do after an eject.
    pumpFor (100);
    EXPECT_EQ (controller->getState(), DeviceState::Disconnected) << "no reconnect without Reload";

    bar.getReloadButton().triggerClick();
    ASSERT_TRUE (waitForState (DeviceState::Connected));
    ASSERT_TRUE (
        pumpUntil ([&] { return bar.getEjectButton().isVisible() && !bar.getReloadButton().isVisible(); }));
    // The Connected state can be reached while the connect is still finishing its work. Waiting
    // for its end keeps the next eject from running into it.
    ASSERT_TRUE (pumpUntil ([&] { return !controller->isConnectRunning(); }));

    // Eject, then unplug: Offline hides Reload.
    bar.getEjectButton().triggerClick();
    ASSERT_TRUE (waitForState (DeviceState::Disconnected));
    ASSERT_TRUE (pumpUntil ([&] { return bar.getReloadButton().isVisible(); }));
    unplugDevice();
    ASSERT_TRUE (waitForState (DeviceState::Offline));
    ASSERT_TRUE (pumpUntil ([&] { return !bar.getReloadButton().isVisible(); }));
    EXPECT_FALSE (bar.getEjectButton().isVisible());
    bar.waitForConnectionThreads();
}

TEST_F (NavBarTest, TheTabsAndButtonsAreNamedInTheUsersLanguage)
{
    // The texts follow the order of the button list in the loop below, and the two have to be
    // changed together. The Japanese ones are UTF-8 bytes; the last is split over two literals in
    // the middle of a character, which the compiler joins again.
    struct Case
    {
        const char* language;
        std::vector<std::string> texts; // Effect, Editor, Patch, News, IR, Eject, Reload, Emulation
    };
    const Case cases[] = {
        { "en", { "Effect", "Editor", "Patch", "News", "IR", "Eject", "Reload", "Emulation" } },
        { "ja",
          { "\xe3\x82\xa8\xe3\x83\x95\xe3\x82\xa7\xe3\x82\xaf\xe3\x83\x88",
            "\xe3\x82\xa8\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xbf\xe3\x83\xbc",
            "\xe3\x83\x91\xe3\x83\x83\xe3\x83\x81", "\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xb9", "IR",
            "\xe5\x8f\x96\xe3\x82\x8a\xe5\x87\xba\xe3\x81\x97",
            "\xe5\x86\x8d\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x81\xbf",
            "\xe3\x82\xa8\xe3\x83\x9f\xe3\x83\xa5\xe3\x83\xac\xe3\x83\xbc\xe3\x82\xb7\xe3\x83\xa7\xe3\x83"
            "\xb3" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        // The language has to be in force before the bar is made, and it lasts until after the bar
        // has gone, as locals are destroyed in reverse order.
        ScopedLanguage language (c.language);
        NavBarComponent bar (fake, fake, server);
        std::vector<std::string> texts;
        for (auto* button :
             { &bar.getEffectTab(), &bar.getEditorTab(), &bar.getPatchTab(), &bar.getNewsTab(),
               &bar.getIrTab(), &bar.getEjectButton(), &bar.getReloadButton(), &bar.getEmulationButton() })
            texts.push_back (button->getButtonText().toStdString());
        EXPECT_EQ (texts, c.texts);
    }
}

TEST_F (RealControllerTest, TheEmulatingUnitShowsItsModelsPictureAndItsMenu)
{
    // The profile is chosen before the server and the device start, so that both the bar and the
    // controller meet the emulating unit from the first connect.
    useProfile (DeviceProfiles::emulating());
    startServer();
    NavBarComponent bar (*controller, *controller, server);
    connectDevice();
    ASSERT_TRUE (pumpUntil (
        [&] { return bar.getEmulationButton().isVisible() && bar.getDevicePicture().isVisible(); }));

    const auto picture = bar.getDevicePicture().getImage();
    ASSERT_TRUE (picture.isValid());
    EXPECT_TRUE (coloursNear (picture.getPixelAt (4, 4), emulationIconColour (0)))
        << "the played model's, cached";

    std::vector<int> ids;
    std::vector<bool> ticked;
    const auto menu = bar.makeEmulationMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ids.push_back (it.getItem().itemID);
        ticked.push_back (it.getItem().isTicked);
    }
    // All three icons are cached here, so no position is skipped. The first model is the one being
    // played, in line with the picture checked above.
    EXPECT_EQ (ids, (std::vector<int>{ 1, 2, 3 }));
    EXPECT_EQ (ticked, (std::vector<bool>{ true, false, false }));

    // The button opens it as a menu window of its own.
    const int windows = juce::Desktop::getInstance().getNumComponents();
    bar.getEmulationButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windows; }));
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == windows; }));
    EXPECT_EQ (controller->getState(), DeviceState::Connected);
}

TEST_F (NavBarTest, ABarThatGoesWithWorkInFlightIsNotReached)
{
    record.jpegImage = missingPictureUrl();
    // Set by hand instead of through connectFake(), which would pump the message loop. Here the
    // bar has to be destroyed before any of its pending work is delivered.
    fake.deviceId = DeviceProfiles::plainId;
    fake.currentModel = &record;
    {
        NavBarComponent bar (fake, fake, server);
        fake.changeState (DeviceState::Connected);
        server.setStatus (ServerStatus::Unreachable);
        server.processAppVersion (R"({"apps":[{"appName":"Rigkeeper","appVersionMac":"99.0"}]})", true);
        EXPECT_EQ (fake.delegateCount(), 1u);
    }
    EXPECT_EQ (fake.delegateCount(), 0u);
    // Runs whatever was still queued for the bar. It must find the bar gone and do nothing: no
    // dialog, no notice and no request for the picture.
    pumpFor (100);
    EXPECT_EQ (openDialogs ("No Connection"), 0);
    EXPECT_TRUE (openAlertMessages().empty());
    EXPECT_TRUE (http.servedPaths().empty()) << "no picture was fetched for it";
}
