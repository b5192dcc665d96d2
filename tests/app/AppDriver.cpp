/*
 * Finds the application's windows and feeds them made-up mouse and key events through their peers.
 * Mouse calls convert a component's point to the peer's coordinates and send a move, presses and
 * releases with invented timestamps. They share the time of the last event, which keeps separate
 * gestures at least a second apart, so it must be updated by each of them. Key calls pick the
 * modal component or else the main window. A scenario waits for the main window before it uses the
 * content.
 */
#include "AppDriver.h"

#include "AppPictureChecks.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/TonewrightApplication.h"
#include "support/MessageLoop.h"

namespace AppDriver
{
namespace
{
// The time of the last click sent: clicks meant apart are a second apart, never a double click.
juce::int64 lastTime = 0;
} // namespace

// Needs a running TonewrightApplication, since the result is dereferenced.
TonewrightApplication& application()
{
    auto* app = dynamic_cast<TonewrightApplication*> (juce::JUCEApplicationBase::getInstance());
    jassert (app != nullptr);
    return *app;
}

MainWindow* findMainWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<MainWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return window;
    return nullptr;
}

// Both the window and its content must be there; a true result from waitForMainWindow establishes
// that.
MainContentComponent& content()
{
    auto* window = findMainWindow();
    jassert (window != nullptr && window->getMainContent() != nullptr);
    return *window->getMainContent();
}

bool waitForMainWindow (int timeoutMs)
{
    return pumpUntil (
        []
        {
            auto* window = findMainWindow();
            return window != nullptr && window->isShowing() && window->getMainContent() != nullptr;
        },
        timeoutMs);
}

void clickAt (juce::Component& component, juce::Point<int> point, bool popup)
{
    auto* peer = component.getPeer();
    jassert (peer != nullptr);
    if (peer == nullptr)
        return;

    // Converted once before sending, so the component is not read again if the click moves or
    // deletes it.
    const auto at = peer->getComponent().getLocalPoint (&component, point).toFloat();
    const auto button =
        popup ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    // Each click a second after the one before, so that two clicks never read as a double click.
    auto time = juce::jmax (juce::Time::currentTimeMillis(), lastTime + 1000);
    // Stored before sending, so a click made from a nested message loop still gets a later time.
    // Starting at T, the events carry T+1, T+2 and T+3, and the next gesture starts no earlier
    // than T+1003.
    lastTime = time + 3;
    const auto send = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, ++time);
    };
    // The move without buttons puts the pointer over the component before the press.
    send (juce::ModifierKeys());
    send (juce::ModifierKeys (button));
    send (juce::ModifierKeys());
}

void doubleClickAt (juce::Component& component, juce::Point<int> point)
{
    auto* peer = component.getPeer();
    jassert (peer != nullptr);
    if (peer == nullptr)
        return;

    const auto at = peer->getComponent().getLocalPoint (&component, point).toFloat();
    // Well after any click before, then the two within the double-click interval.
    auto time = juce::jmax (juce::Time::currentTimeMillis(), lastTime + 1000);
    const auto send = [&] (juce::ModifierKeys mods)
    {
        // Each event is 30 ms after the last: from T the presses fall at T+60 and T+120, close
        // enough to count as one double click.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 30);
    };
    lastTime = time + 200;
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    send (juce::ModifierKeys());
    send (down);
    send (juce::ModifierKeys());
    send (down);
    send (juce::ModifierKeys());
}

void type (const juce::String& text)
{
    // Each character goes through press, which looks up the front window again, so typing follows
    // a dialog that opens midway. Capitals are sent without a shift modifier.
    for (auto c : text)
        press (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

void dragFrom (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int steps)
{
    auto* peer = component.getPeer();
    jassert (peer != nullptr);
    if (peer == nullptr)
        return;

    auto time = juce::jmax (juce::Time::currentTimeMillis(), lastTime + 1000);
    const auto send = [&] (juce::Point<int> p, juce::ModifierKeys mods)
    {
        // Converted afresh for each event, so points stay relative to the component even when the
        // drag moves it.
        const auto at = peer->getComponent().getLocalPoint (&component, p).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, ++time);
    };
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    send (from, juce::ModifierKeys());
    send (from, down);
    for (int i = 1; i <= steps; ++i)
    {
        time += 20;
        // Multiplying before dividing keeps short integer drags moving: 5 pixels in 8 steps gives
        // 2 at step 4, where dividing first would give 0. The last step lands exactly on the end
        // point, before the release.
        send (from + (to - from) * i / steps, down);
    }
    send (to, juce::ModifierKeys());
    lastTime = time;
}

void click (juce::Component& component, bool popup)
{
    clickAt (component, component.getLocalBounds().getCentre(), popup);
}

void pressIn (juce::Component& component, const juce::KeyPress& key)
{
    if (auto* peer = component.getPeer())
        peer->handleKeyPress (key);
}

void press (const juce::KeyPress& key)
{
    juce::Component* front = nullptr;
    // A modal component blocks input to the main window, so it gets the key first.
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        front = modal;
    else
        front = findMainWindow();
    if (front != nullptr)
        pressIn (*front, key);
}

void closeMainWindow()
{
    if (auto* window = findMainWindow())
        if (auto* peer = window->getPeer())
            peer->handleUserClosingWindow();
}

bool quitRequested()
{
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

// False when the loop has not been told to stop within the timeout.
bool quitThroughTheApplication (int timeoutMs)
{
    application().systemRequestedQuit();
    return pumpUntil ([] { return quitRequested(); }, timeoutMs);
}

juce::Image snapshot (juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    AppPictureChecks::saveForPeople (image, name);
    return image;
}
} // namespace AppDriver
