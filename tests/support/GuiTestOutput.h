#pragma once

#include <juce_core/juce_core.h>

/** Where GUI tests leave pictures of what a user would see, for a person to look at. */
namespace GuiTestOutput
{
void setFolder (const juce::File& folder);
juce::File folder();
} // namespace GuiTestOutput
