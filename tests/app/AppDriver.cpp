#include "AppDriver.h"

#include "AppPictureChecks.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/TonewrightApplication.h"
#include "support/MessageLoop.h"

namespace AppDriver
{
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

    const auto at = peer->getComponent().getLocalPoint (&component, point).toFloat();
    const auto button =
        popup ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    // Each click a second after the one before, so that two clicks never read as a double click.
    static juce::int64 lastTime = 0;
    auto time = juce::jmax (juce::Time::currentTimeMillis(), lastTime + 1000);
    lastTime = time + 3;
    const auto send = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, ++time);
    };
    send (juce::ModifierKeys());
    send (juce::ModifierKeys (button));
    send (juce::ModifierKeys());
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
