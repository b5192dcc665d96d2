#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    Shows a dialog content, not owned, in a modal dialog window on the desktop, as the application
    opens it, and records the result the window ends with (-1 until it ends). Message thread.
*/
class DialogHost
{
public:
    DialogHost (juce::Component& content, const juce::String& title, int width, int height)
        : window (std::make_unique<juce::DialogWindow> (title, juce::Colour (28, 32, 38), true, true))
        , result (std::make_shared<int> (-1))
    {
        content.setSize (width, height);
        window->setUsingNativeTitleBar (false);
        window->setContentNonOwned (&content, true);
        window->centreWithSize (window->getWidth(), window->getHeight());
        auto r = result;
        window->enterModalState (true, juce::ModalCallbackFunction::create ([r] (int value) { *r = value; }),
                                 false);
    }

    ~DialogHost()
    {
        if (window->isCurrentlyModal())
            window->exitModalState (0);
        window->clearContentComponent();
    }

    /** The result once the modal state has ended and its callback run; -1 before. */
    int getResult() const { return *result; }

    juce::DialogWindow& getWindow() { return *window; }

private:
    std::unique_ptr<juce::DialogWindow> window;
    std::shared_ptr<int> result;
};
