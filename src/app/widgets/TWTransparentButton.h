#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button that draws only its text, bold, in TextButton's on colour while toggled on or under
    the mouse and in its off colour otherwise (both looked up on the button only). */
class TWTransparentButton : public juce::Button
{
public:
    TWTransparentButton();

    void setJustification (juce::Justification newJustification);
    juce::Justification getJustification() const { return justification; }

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
    void colourChanged() override;

private:
    juce::Justification justification{ juce::Justification::centred };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWTransparentButton)
};
