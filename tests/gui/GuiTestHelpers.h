#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*
    Helpers of the shell's GUI tests: the process-wide settings (set up for every GUI test, so that
    fonts and widgets can read "language"), the look and feel, and looking at rendered pixels.
*/

/** Sets "language" in the process-wide user settings; an empty text removes the key. */
void setLanguageSetting (const juce::String& language);

/** The window and dialog background of the application. */
inline const juce::Colour shellBackground{ 28, 32, 38 };

/** Renders a component at its size over an opaque background, as the screen would show it. */
juce::Image renderComponent (juce::Component& component, juce::Colour background = shellBackground);

/** The smallest rectangle holding every pixel inside area whose colour differs from background
    by more than tolerance in some channel (alpha included); empty when there is none. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                int tolerance = 40);

/** How many pixels inside area lie within tolerance of colour in every channel. */
int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                     int tolerance = 12);

/** Whether two colours agree within tolerance in every channel. */
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance = 12);

/** Saves the image as name.png in the GUI test output folder, for a person to look at. */
void saveForPeople (const juce::Image& image, const juce::String& name);
