#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    What the main content knows of each of its five pages: a component it lays out below the
    navigation bar, adds and shows when its tab is selected and hides and removes otherwise. A page
    gets its full bounds whether it shows or not. Message thread only.
*/
class PageComponent : public juce::Component
{
public:
    explicit PageComponent (const juce::String& name)
        : juce::Component (name)
    {
    }
};
