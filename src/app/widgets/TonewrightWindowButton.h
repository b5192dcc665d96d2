#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The flat title-bar button of the drawn window title bars: a coloured shape, no circle and no
    background; the toggled shape while the toggle state is on (the maximise button of a
    full-screen window). */
class TonewrightWindowButton : public juce::Button
{
public:
    TonewrightWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normalShape,
                            const juce::Path& toggledShape);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    juce::Colour colour;
    juce::Path normalShape;
    juce::Path toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonewrightWindowButton)
};
