// The main window: its size and limits, the look and feel it installs, its menus built from the
// main content's commands, and the main content it shows with the page's device screen.

#include "app/MainWindow.h"
#include "GuiTestHelpers.h"
#include "MainContentFixture.h"
#include "ScopedLanguage.h"
#include "app/AppCommandIds.h"
#include "app/MainContentComponent.h"
#include "app/TonewrightLookAndFeel.h"
#include "constants/AppGlobals.h"
#include "pages/effect/EffectPageComponent.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
std::vector<int> commandIdsOf (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (!it.getItem().isSeparator)
            ids.push_back (it.getItem().itemID);
    return ids;
}

class MainWindowTest : public MainContentFixture
{
protected:
    std::unique_ptr<MainWindow> makeWindow()
    {
        return std::make_unique<MainWindow> ("VORN Tonewright", newContent());
    }
};
} // namespace

TEST_F (MainWindowTest, OpensCentredAtTheContentSizeWithItsLimits)
{
    auto owned = makeWindow();
    auto& window = *owned;
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));

    EXPECT_EQ (window.getName(), "VORN Tonewright");
    EXPECT_NE (dynamic_cast<TonewrightLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xFFD3D3D3));

    auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 1280);
    EXPECT_EQ (content->getHeight(), 700);

    auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1140);
    EXPECT_EQ (limits->getMinimumHeight(), 640);
    EXPECT_EQ (limits->getMaximumWidth(), 32768);
    EXPECT_EQ (limits->getMaximumHeight(), 32768);

    window.setBoundsConstrained ({ 0, 0, 800, 400 });
    EXPECT_GE (window.getWidth(), 1140);
    EXPECT_GE (window.getHeight(), 640);

    // The menu bar sits inside the window, above the content.
    auto* bar = window.getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (bar->isVisible());
    EXPECT_LE (bar->getBottom(), content->getY());
}

TEST_F (MainWindowTest, ShowsTheDeviceScreenOfTheCurrentState)
{
    auto owned = makeWindow();
    auto& window = *owned;
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    auto* content = window.getContentComponent();

    // Offline: "No Device Found" across a page that starts under the 98-pixel bar.
    ASSERT_EQ (window.getMainContent(), content);
    EXPECT_EQ (window.getMainContent()->getMainWindow(), &window);
    EXPECT_EQ (window.getMainContent()->getNavBar().getBounds(), juce::Rectangle<int> (0, 0, 1280, 98));
    // The effect page shows first: its list draws the screen below its header, in the list's middle.
    auto& page = dynamic_cast<EffectPageComponent&> (*window.getMainContent()->getPage (0));
    const auto list = page.getEffectList().getBounds().translated (0, 98);
    const auto screen = list.withTrimmedTop (EffectListComponent::headerHeight);
    const int textX = list.getX() + (list.getWidth() - 720) / 2 + 120;
    const int middle = list.getCentreY();
    auto image = content->createComponentSnapshot (content->getLocalBounds());
    const auto text = inkBounds (image, screen.withLeft (textX), shellBackground);
    EXPECT_GE (text.getX(), textX);
    EXPECT_GE (text.getY(), middle - 40);
    EXPECT_LE (text.getBottom(), middle + 45);
    EXPECT_FALSE (inkBounds (image, screen.withRight (textX), shellBackground).isEmpty());

    const auto whole = window.createComponentSnapshot (window.getLocalBounds());
    saveForPeople (whole, "main-window");

    // A state change repaints: the error screen has one line and no picture.
    changeState (DeviceState::Error);
    image = content->createComponentSnapshot (content->getLocalBounds());
    EXPECT_TRUE (inkBounds (image, screen.withRight (textX), shellBackground).isEmpty());
    EXPECT_FALSE (
        inkBounds (image, { textX, middle - 40, list.getRight() - textX, 60 }, shellBackground).isEmpty());

    // Connected: no screen over the list, and the page covers the content's own "Tone Wright 3".
    changeState (DeviceState::Connected);
    image = content->createComponentSnapshot (content->getLocalBounds());
    EXPECT_TRUE (inkBounds (image, screen, shellBackground).isEmpty());
}

TEST_F (MainWindowTest, MenusAreBuiltFromTheCommandsAndFollowTheDevice)
{
    auto owned = makeWindow();
    auto& window = *owned;

    EXPECT_EQ (window.getMenuBarNames(), juce::StringArray ({ "Edit", "Help" }));

    struct Case
    {
        const char* name;
        uint32_t deviceId;
        std::vector<int> edit;
    };

    // The application's own quit command closes the Edit menu.
    constexpr int quit = juce::StandardApplicationCommandIDs::quit;
    const Case cases[] = {
        { "no device", 0, { undoCommand, showPreferencesCommand, quit } },
        { "another device", 0x6E001900, { undoCommand, showPreferencesCommand, quit } },
        { "the emulating device",
          MainWindow::emulatingDeviceId,
          { undoCommand, showDeviceSettingsCommand, allInitializeCommand, showPreferencesCommand, quit } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        changeState (c.deviceId != 0 ? DeviceState::Connected : DeviceState::Offline, c.deviceId);
        EXPECT_EQ (commandIdsOf (window.getMenuForIndex (0, "Edit")), c.edit);
        EXPECT_EQ (commandIdsOf (window.getMenuForIndex (1, "Help")),
                   (std::vector<int>{ showManualCommand, showUpdateHistoryCommand, showAboutCommand }));
        EXPECT_TRUE (commandIdsOf (window.getMenuForIndex (2, "")).empty());
    }

    // Item texts come from the commands. The iterator only refers to the menu, so the menu is kept.
    const auto help = window.getMenuForIndex (1, "Help");
    for (juce::PopupMenu::MenuItemIterator it (help); it.next();)
    {
        if (it.getItem().itemID == showManualCommand)
        {
            EXPECT_EQ (it.getItem().text, "VORN Tonewright Manual");
        }
    }
}

TEST_F (MainWindowTest, WithoutRegisteredCommandsTheMenusStayEmpty)
{
    auto window = makeWindow();
    getCommandManager()->clearCommands();
    // No lone separators either.
    EXPECT_EQ (window->getMenuForIndex (0, "Edit").getNumItems(), 0);
    EXPECT_EQ (window->getMenuForIndex (1, "Help").getNumItems(), 0);
}

TEST_F (MainWindowTest, ClosingDropsTheCommandManager)
{
    {
        auto window = makeWindow();
        ASSERT_NE (getCommandManager()->getCommandForID (undoCommand), nullptr);
    }

    EXPECT_EQ (appCommandManager, nullptr);
    EXPECT_EQ (getCommandManager()->getCommandForID (undoCommand), nullptr);
    appCommandManager.reset();
}

TEST_F (MainWindowTest, MenuNamesInJapanese)
{
    ScopedLanguage japanese ("ja");
    auto window = makeWindow();
    EXPECT_EQ (window->getMenuBarNames(),
               juce::StringArray (juce::String::fromUTF8 ("編集"), juce::String::fromUTF8 ("ヘルプ")));
}
