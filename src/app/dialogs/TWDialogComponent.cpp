/*
 * Shows a message in a modal window that owns this component, and turns a button click into the
 * window's result. The constructor adds just the buttons asked for, launch builds the window
 * around the component, and a click ends the modal state through endEnclosingDialog.
 */
#include "app/dialogs/TWDialogComponent.h"
#include "app/dialogs/DialogEnding.h"

#include "app/widgets/AppFont.h"

namespace
{
const juce::Colour dialogBackground (28, 32, 38);
const juce::Colour messageText (212, 236, 243);
} // namespace

TWDialogComponent::TWDialogComponent (const juce::String& text, bool showOk, bool showCancel)
    : message (text)
{
    if (showOk)
    {
        okButton.setButtonText (juce::translate ("OK"));
        okButton.addListener (this);
        addAndMakeVisible (okButton);
    }

    if (showCancel)
    {
        cancelButton.setButtonText (juce::translate ("Cancel"));
        cancelButton.addListener (this);
        addAndMakeVisible (cancelButton);
    }
}

juce::Component::SafePointer<juce::DialogWindow> TWDialogComponent::launch (const juce::String& title,
                                                                            int width, int height)
{
    // Sized first, so the window is created around content that already has its final size.
    setSize (width, height);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = dialogBackground;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    options.content.setOwned (this);

    if (auto* window = options.launchAsync())
    {
        // The close button is only hidden: asking for other title-bar buttons would put the
        // window back on the desktop, and a modal window that stops showing is dismissed.
        if (auto* close = window->getCloseButton())
            close->setVisible (false);

        window->setTitleBarHeight (24);
        // The title bar height takes space from the content, so the window is fitted to the
        // content again after it changes.
        window->setContentComponentSize (width, height);
        return window;
    }

    return nullptr;
}

void TWDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (dialogBackground);

    // The 32 is the baseline of the first line, not its top. Long messages wrap within 8 pixels of
    // either edge.
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (getAppFont (15.0f, juce::Font::bold), message, 8.0f, 32.0f,
                             (float) getWidth() - 16.0f, juce::Justification::centredTop);

    g.setColour (messageText);
    glyphs.draw (g);
}

void TWDialogComponent::resized()
{
    const int y = getHeight() - 42;

    // A button that was never added keeps its initial hidden state, so visibility tells which
    // layout applies. Alone, OK is centred: a width of 300 puts it at x = 128.
    if (cancelButton.isVisible())
        okButton.setBounds (108, y, 44, 26);
    else
        okButton.setBounds ((getWidth() - 44) / 2, y, 44, 26);

    cancelButton.setBounds (208, y, 59, 26);
}

void TWDialogComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        endEnclosingDialog (*this, 1);
    else if (button == &cancelButton)
        endEnclosingDialog (*this, 0);
}
