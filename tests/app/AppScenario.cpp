/*
 * Plays the user in a running application: it finds controls in the live component tree, sends
 * clicks and keys through AppDriver, and reads results back from component state or from pixels.
 * The scenario body occupies the message thread, so message-driven work advances only while the
 * loop is pumped; most actions are therefore followed by a wait on a condition. The three ways to
 * quit first check for leftover modal components, then act and wait for the quit request. Two
 * small observers cover what such waits can miss: a component that shows only briefly, and a
 * question that blocks in its own modal loop.
 */
#include "AppScenario.h"

#include "AppPictureChecks.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/widgets/DeviceScreen.h"
#include "gui/DesktopHelper.h"
#include "pages/effect/EffectPageComponent.h"

namespace
{
// showsDeviceScreen looks for this colour in the picture it draws itself. If drawDeviceScreen
// writes its text in another colour, no pixel counts and the check returns false.
const juce::Colour screenText (166, 166, 166);

// Depth-first search in child order, so the first showing match wins. The root itself is not
// tested, and a button that does not match is still searched for children. Returns null when
// nothing matches.
juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->isShowing() && button->getButtonText() == text)
                return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}
} // namespace

void AppScenario::SetUp()
{
    // A fatal failure here makes gtest skip the scenario body, which could not drive the
    // application without its thread and window.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    ASSERT_TRUE (AppDriver::waitForMainWindow());
}

EffectPageComponent& AppScenario::effectPage()
{
    return *dynamic_cast<EffectPageComponent*> (AppDriver::content().getPage (NavBarComponent::effectPage));
}

bool AppScenario::waitForServer (ServerStatus status, int timeoutMs)
{
    return pumpUntil ([&] { return server.getStatus() == status; }, timeoutMs);
}

bool AppScenario::waitForConnected (int timeoutMs)
{
    return pumpUntil (
        [this] { return controller.getState() == DeviceState::Connected && !controller.isConnectRunning(); },
        timeoutMs);
}

void AppScenario::openPage (int page)
{
    auto& bar = AppDriver::content().getNavBar();
    // The order has to match the page indices, since the same number picks the tab here and the
    // page in getPage: 0 effect, 1 patch, 2 editor, 3 news, 4 IR.
    juce::Button* tabs[] = { &bar.getEffectTab(), &bar.getPatchTab(), &bar.getEditorTab(), &bar.getNewsTab(),
                             &bar.getIrTab() };
    AppDriver::click (*tabs[page]);
    EXPECT_TRUE (pumpUntil ([page] { return AppDriver::content().getPage (page)->isShowing(); }))
        << "page " << page;
}

void AppScenario::pickMenuItem (int menuIndex, int enabledItem)
{
    auto* window = AppDriver::findMainWindow();
    ASSERT_NE (window, nullptr);
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);

    // Where the bar lays its items out: each as wide as the look and feel says, from the left.
    const auto names = window->getMenuBarNames();
    // Adds up the widths of the menus to the left. With widths 40 and 50, menu 1 starts at x = 40
    // and is clicked at 40 + 25 = 65.
    int x = 0;
    for (int i = 0; i < menuIndex; ++i)
        x += bar->getLookAndFeel().getMenuBarItemWidth (*bar, i, names[i]);
    const int width = bar->getLookAndFeel().getMenuBarItemWidth (*bar, menuIndex, names[menuIndex]);
    AppDriver::clickAt (*bar, { x + width / 2, bar->getHeight() / 2 });
    // An open popup menu is the current modal component, which is how it is found. This relies on
    // no other modal component being open beforehand.
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
        << "the menu did not open";
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_TRUE (pumpUntil ([menu] { return menu->isShowing(); }));
    // Nothing is highlighted at first and the arrow key passes over disabled items, so three
    // presses land on the third enabled item.
    for (int i = 0; i < enabledItem; ++i)
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::downKey));
    AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::returnKey));
}

bool AppScenario::showsDeviceScreen (juce::Component& component, DeviceState state)
{
    // Scale 1 gives the snapshot the same pixel grid as the expected picture, so both can be
    // compared at equal coordinates.
    const auto shown = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::Image expected (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        juce::Graphics g (expected);
        g.fillAll (juce::Colours::black);
        drawDeviceScreen (g, component.getWidth(), component.getHeight(), state);
    }

    int inked = 0, matched = 0;
    // Samples every second pixel both ways, a quarter of the area. Only places where the expected
    // picture has text count; extra drawing elsewhere in the component goes unnoticed.
    for (int y = 0; y < expected.getHeight(); y += 2)
        for (int x = 0; x < expected.getWidth(); x += 2)
            if (AppPictureChecks::coloursNear (expected.getPixelAt (x, y), screenText, 6))
            {
                ++inked;
                matched += AppPictureChecks::coloursNear (shown.getPixelAt (x, y), screenText, 6) ? 1 : 0;
            }
    // Nine tenths must match, in whole numbers: of 200 text pixels 180 pass (1800 >= 1800) and 179
    // do not. Without the first test, an expected picture with no text would pass.
    return inked > 0 && matched * 10 >= inked * 9;
}

void AppScenario::screenshotEveryPage (const juce::String& tag)
{
    auto* window = AppDriver::findMainWindow();
    ASSERT_NE (window, nullptr);
    auto& bar = AppDriver::content().getNavBar();
    const char* names[] = { "effect", "patch", "editor", "news", "ir" };
    juce::Button* tabs[] = { &bar.getEffectTab(), &bar.getPatchTab(), &bar.getEditorTab(), &bar.getNewsTab(),
                             &bar.getIrTab() };
    for (int page = 0; page < 5; ++page)
    {
        // Which pages are reachable depends on the scenario's device, so a hidden or disabled tab
        // is passed over and not counted as a failure.
        if (!tabs[page]->isShowing() || !tabs[page]->isEnabled())
            continue;
        openPage (page);
        pumpFor (50);
        auto image = AppDriver::snapshot (*window, "app-" + tag + "-" + names[page]);
        auto* shown = AppDriver::content().getPage (page);
        EXPECT_EQ (shown->getBounds(),
                   juce::Rectangle<int> (0, MainContentComponent::barHeight, AppDriver::content().getWidth(),
                                         AppDriver::content().getHeight() - MainContentComponent::barHeight));
        // The bar is drawn over the whole width; the page below it is not the window's grey.
        // The news page's browser is a window of the web engine, which a snapshot does not hold:
        // its navigation tree on the right is sampled instead.
        const auto sample = page == NavBarComponent::newsPage
                                ? juce::Point<int> (shown->getWidth() - 40, shown->getHeight() / 2)
                                : shown->getLocalBounds().getCentre();
        // The image covers the whole window, so a point in the page has to be moved into window
        // coordinates before its pixel is read.
        const auto inPage = window->getLocalPoint (shown, sample);
        EXPECT_FALSE (AppPictureChecks::coloursNear (image.getPixelAt (inPage.x, inPage.y),
                                                     juce::Colour (0xFFD3D3D3), 4))
            << names[page];
    }
    // Leaving the patch page also settles the item numbers used below, which count enabled items
    // only.
    openPage (NavBarComponent::effectPage);

    // Help menu, third item: About; Edit menu, first enabled item: Preferences... (Undo is off away
    // from the patch page).
    struct Dialog
    {
        int menu;
        int item;
        const char* title;
        const char* name;
    };
    // With the emulating device two more Edit items are enabled ahead of Preferences, moving it
    // from first to third. endByQuitItem makes the same shift for Quit, from 2 to 4.
    const bool deviceItems = controller.getDeviceId() == MainWindow::emulatingDeviceId;
    for (const auto& d :
         { Dialog{ 1, 3, "About", "about" }, Dialog{ 0, deviceItems ? 3 : 1, "Preferences", "preferences" } })
    {
        pickMenuItem (d.menu, d.item);
        const auto title = juce::translate (d.title);
        ASSERT_TRUE (pumpUntil ([&] { return DesktopHelper::findDialog (title) != nullptr; })) << d.title;
        auto* dialog = DesktopHelper::findDialog (title);
        pumpFor (50);
        auto image = AppDriver::snapshot (*dialog, "app-" + tag + "-" + d.name);
        EXPECT_GT (image.getWidth(), 300) << d.title;
        // Closing may delete the dialog, so from here on it is looked up by title and the pointer
        // is not used again.
        AppDriver::pressIn (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&] { return DesktopHelper::findDialog (title) == nullptr; })) << d.title;
    }
}

void AppScenario::expectNoModalLeft()
{
    // A dismissed component leaves the modal stack asynchronously, hence the grace period. The
    // result is ignored because the next check reports it.
    pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
    // gtest evaluates the streamed text only on failure, when a modal component exists to be
    // dereferenced.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0)
        << DesktopHelper::textsOf (*juce::ModalComponentManager::getInstance()->getModalComponent (0))
               .joinIntoString ("|");
}

void AppScenario::endByQuitKey()
{
    expectNoModalLeft();
    AppDriver::press (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0));
    EXPECT_TRUE (pumpUntil ([] { return AppDriver::quitRequested(); })) << "Ctrl+Q did not quit";
}

void AppScenario::endByQuitItem()
{
    expectNoModalLeft();
    // Edit menu: Quit is the last enabled item.
    const bool deviceItems = controller.getDeviceId() == MainWindow::emulatingDeviceId;
    pickMenuItem (0, deviceItems ? 4 : 2);
    EXPECT_TRUE (pumpUntil ([] { return AppDriver::quitRequested(); })) << "the Quit item did not quit";
}

void AppScenario::endByCloseButton()
{
    expectNoModalLeft();
    AppDriver::closeMainWindow();
    EXPECT_TRUE (pumpUntil ([] { return AppDriver::quitRequested(); })) << "the close button did not quit";
}

VisibilityRecorder::VisibilityRecorder (juce::Component& c)
    : component (&c)
{
    c.addComponentListener (this);
}

VisibilityRecorder::~VisibilityRecorder()
{
    // The safe pointer is null if the component was deleted first; then there is nothing to
    // unregister from.
    if (auto* c = component.getComponent())
        c->removeComponentListener (this);
}

void VisibilityRecorder::componentVisibilityChanged (juce::Component& c)
{
    // Latches: hiding the component later does not clear it. A component already visible when
    // watching began is not recorded until its visibility changes.
    shown = shown || c.isVisible();
}

MouseClickWhenShown::MouseClickWhenShown (const juce::String& t, const juce::String& text)
    : title (t)
    , buttonText (text)
{
    // Timer callbacks are also delivered inside a modal loop, so the click can happen while the
    // code that opened the question is still blocked.
    startTimer (20);
}

MouseClickWhenShown::~MouseClickWhenShown()
{
    stopTimer();
}

void MouseClickWhenShown::timerCallback()
{
    auto* window = DesktopHelper::findDialog (title);
    if (window == nullptr || !window->isShowing())
        return;
    if (auto* button = findButton (*window, buttonText))
    {
        // The texts are read before the click because it may close the window. Stopping the timer
        // first keeps another tick from clicking again if messages are handled during the click.
        seen = DesktopHelper::textsOf (*window);
        clicked = true;
        stopTimer();
        AppDriver::click (*button);
    }
}
