#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*
    Looks at what the application has open on the desktop, for the GUI tests: the showing alert
    windows and dialog windows, their texts, and their buttons. Message thread only.
*/
namespace DesktopHelper
{
/** Every showing alert or dialog window, the front-most last. */
juce::Array<juce::TopLevelWindow*> openDialogs();

/** The front-most showing alert or dialog window, or the one with that title; null when none. */
juce::TopLevelWindow* findDialog (const juce::String& title = {});

/** The title, then the message (of an alert or of the application's message dialog), then the
    texts of its labels and buttons, in child order. */
juce::StringArray textsOf (juce::Component& window);

/** The message alone; empty when the window shows none. */
juce::String messageOf (juce::Component& window);

/** Clicks the showing button with that text inside window; false when there is none. */
bool clickButton (juce::Component& window, const juce::String& text);

/**
    Waits, on a timer, for a dialog with the title to show a button with the text, and clicks it.
    For questions that run a nested modal loop: start it before the call that asks. Stops after the
    click, or when it goes.
*/
class ClickWhenShown : private juce::Timer
{
public:
    ClickWhenShown (const juce::String& title, const juce::String& buttonText);
    ~ClickWhenShown() override;

    bool hasClicked() const { return clicked; }

    /** The window's texts as they were when it clicked. */
    const juce::StringArray& getSeenTexts() const { return seen; }

private:
    void timerCallback() override;

    juce::String title;
    juce::String buttonText;
    juce::StringArray seen;
    bool clicked = false;
};
} // namespace DesktopHelper
