#pragma once

#include "AppDriver.h"
#include "AppWorld.h"
#include "catalogue/server/ServerConnection.h"
#include "controller/TW.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EffectPageComponent;

/**
    Base of the launch scenarios: the body runs on the application's message thread once its main
    window shows. Each scenario ends through the application's quit (endByQuitKey, endByQuitItem or
    endByCloseButton), after checking that no modal component is left open.
*/
class AppScenario : public ::testing::Test
{
protected:
    void SetUp() override;

    AppWorld& world = AppWorld::get();
    TW& controller = *TW::getInstance();
    ServerConnection& server = ServerConnection::getInstance();

    EffectPageComponent& effectPage();

    bool waitForServer (ServerStatus status, int timeoutMs = 20000);
    /** Waits until the device is Connected and its connect sequence has ended. */
    bool waitForConnected (int timeoutMs = 30000);

    /** Clicks a tab of the navigation bar and waits until its page shows. */
    void openPage (int page);

    /** Opens the menu of the window's menu bar at index and picks its n-th enabled item (1-based)
        with the arrow keys and Return. */
    void pickMenuItem (int menuIndex, int enabledItem);

    /** Whether the component shows the device screen of the state (its text pixels where the screen
        would draw them). */
    static bool showsDeviceScreen (juce::Component& component, DeviceState state);

    /** Screenshots of every page the tabs reach now, and of the About and Preferences windows,
        named "app-<tag>-<page>". */
    void screenshotEveryPage (const juce::String& tag);

    void expectNoModalLeft();
    void endByQuitKey();
    void endByQuitItem();
    void endByCloseButton();
};

/** Records whether a component was ever made visible while it watched. */
class VisibilityRecorder : private juce::ComponentListener
{
public:
    explicit VisibilityRecorder (juce::Component& c);
    ~VisibilityRecorder() override;
    bool wasShown() const { return shown; }

private:
    void componentVisibilityChanged (juce::Component& c) override;
    juce::Component::SafePointer<juce::Component> component;
    bool shown = false;
};

/** Waits on a timer for a window with the title to show a button with the text and clicks it with
    the mouse; for questions that run a modal loop of their own. */
class MouseClickWhenShown : private juce::Timer
{
public:
    MouseClickWhenShown (const juce::String& title, const juce::String& buttonText);
    ~MouseClickWhenShown() override;
    bool hasClicked() const { return clicked; }
    const juce::StringArray& getSeenTexts() const { return seen; }

private:
    void timerCallback() override;
    juce::String title, buttonText;
    juce::StringArray seen;
    bool clicked = false;
};
