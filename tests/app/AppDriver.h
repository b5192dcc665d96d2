#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MainContentComponent;
class MainWindow;
class TonewrightApplication;

/*
    Drives the running application as a user would, for the launch scenarios: it finds the real
    main window and acts on it with mouse and key events handed to the windows' peers, so that hit
    testing, focus, key mappings and the command manager all take part. Message thread only.
*/
namespace AppDriver
{
TonewrightApplication& application();

/** The application's main window; null when none is on the desktop. */
MainWindow* findMainWindow();

/** The main window's content; the window must exist. */
MainContentComponent& content();

/** Waits until the main window shows its content. */
bool waitForMainWindow (int timeoutMs = 10000);

/** A left click (or a right click with popup) in the middle of the component, through its peer. */
void click (juce::Component& component, bool popup = false);

/** A click at a point of the component (its own coordinates), through its peer. */
void clickAt (juce::Component& component, juce::Point<int> point, bool popup = false);

/** Two left clicks in quick succession at a point of the component, through its peer. */
void doubleClickAt (juce::Component& component, juce::Point<int> point);

/** Types the text into the focused component of the front-most window, key by key. */
void type (const juce::String& text);

/** A left-button drag from one point of the component to another (its own coordinates), in steps,
    through its peer. */
void dragFrom (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int steps = 8);

/** A key press sent to the peer of the front-most window (the main window when none other). */
void press (const juce::KeyPress& key);

/** A key press to the peer of that component's window. */
void pressIn (juce::Component& component, const juce::KeyPress& key);

/** What the window manager's close button does: the user closes the main window through its peer,
    as a modal dialog in front of it allows. */
void closeMainWindow();

/** Whether the application has been asked to end its message loop. */
bool quitRequested();

/** Asks the application to quit through systemRequestedQuit and waits for the loop's stop. */
bool quitThroughTheApplication (int timeoutMs = 5000);

/** The window as the screen shows it, saved for people under name. */
juce::Image snapshot (juce::Component& component, const juce::String& name);
} // namespace AppDriver
