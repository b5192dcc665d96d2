#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The content of the application's modal message dialog: a centred message with OK, Cancel,
    both or no buttons. OK ends the dialog with 1, Cancel with 0; a dialog without buttons stays
    until Escape or until every modal component is dismissed. Nobody is told the result.
*/
class TWDialogComponent : public juce::Component, public juce::Button::Listener
{
public:
    TWDialogComponent (const juce::String& message, bool showOk, bool showCancel);

    /** Sizes this component and opens it, owned, in an asynchronous modal dialog with a drawn
        title bar of 24 pixels and no close button; returns at once. Call on a component made with
        new: the dialog deletes it when it closes. The window comes back so that the owner of a
        message without buttons can close it (null when it could not be opened). */
    juce::Component::SafePointer<juce::DialogWindow> launch (const juce::String& title, int width,
                                                             int height);

    const juce::String& getMessage() const { return message; }

    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWDialogComponent)
};
