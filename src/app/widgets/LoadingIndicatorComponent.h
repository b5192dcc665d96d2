#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A short thick grey dash turning round the middle of the component while it is visible, 0.1
    radians per step; hidden, it stops where it is and goes on from there when shown again. */
class LoadingIndicatorComponent : public juce::Component, private juce::Timer
{
public:
    LoadingIndicatorComponent();
    ~LoadingIndicatorComponent() override;

    /** The dash's start angle in radians (0 at twelve o'clock, clockwise); never wrapped. */
    float getAngle() const { return angle; }

    bool isSpinning() const { return isTimerRunning(); }

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;

    float angle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingIndicatorComponent)
};
