#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/*
    Small helpers of the settings dialogs' tests: finding a child widget by its name or text, driving
    a slider with the mouse, and finding the message box an action opened.
*/

/** The direct child of parent with that component name, of type T; null when there is none. */
template <typename T>
T* findChildNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            if (auto* typed = dynamic_cast<T*> (child))
                return typed;
    return nullptr;
}

/** The direct child that shows the text: a label's text, a button's text, else its name. */
juce::Component* findChildShowing (juce::Component& parent, const juce::String& text);

/** The texts of a list's items, in order. */
juce::StringArray itemTexts (const juce::ComboBox& list);

/** Presses the mouse on the slider at x (its coordinates, vertically centred), drags it through each
    of the further positions in turn and releases it at the last. */
void dragSlider (juce::Slider& slider, const std::vector<float>& xs);

/** Runs the messages posted so far (clicks, lists' change notifications) and those they post in turn,
    a few rounds deep: the queue runs in order, so a marker posted behind them runs after them. */
void runPendingMessages (int rounds = 3);

/** The alert windows now on the desktop. */
std::vector<juce::AlertWindow*> openAlertWindows();

/** Closes every modal component and lets the closing run. */
void closeAllModals();
