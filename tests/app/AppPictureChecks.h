#pragma once

#include <juce_graphics/juce_graphics.h>

/* Pixel checks and saved pictures of the launch scenarios (apart from the GUI tests' helpers, whose
   settings set-up would take the application's own settings over). */
namespace AppPictureChecks
{
/** Whether two colours agree within tolerance in every channel. */
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance = 12);

/** Saves the image as name.png in the GUI test output folder, for a person to look at. */
void saveForPeople (const juce::Image& image, const juce::String& name);
} // namespace AppPictureChecks
