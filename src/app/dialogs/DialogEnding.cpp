/*
 * Ends dialogs and turns keys into button clicks, so that keyboard and mouse run through the same
 * button handlers.
 */
#include "app/dialogs/DialogEnding.h"

void endEnclosingDialog (juce::Component& content, int result)
{
    if (auto* dialog = content.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (result);
}

bool clickForDialogKey (const juce::KeyPress& key, juce::Button* ok, juce::Button* cancel)
{
    auto* button = key.getKeyCode() == juce::KeyPress::returnKey   ? ok
                   : key.getKeyCode() == juce::KeyPress::escapeKey ? cancel
                                                                   : nullptr;
    if (button == nullptr)
        return false;
    // The click is posted, so the button's handler runs after this function has returned.
    button->triggerClick();
    return true;
}
