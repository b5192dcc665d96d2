#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*
    How a dialog's content ends its dialog window, and the keys that do it. Message thread.
*/

/** Ends the dialog window that holds content with the result (1 OK, 0 Cancel); nothing when the
    content is not in one. The window may delete the content once it has ended. */
void endEnclosingDialog (juce::Component& content, int result);

/** Return clicks ok and Escape clicks cancel (either may be null, then that key is not taken); true
    when the key was taken. */
bool clickForDialogKey (const juce::KeyPress& key, juce::Button* ok, juce::Button* cancel);
