/*
 * Turns a dash by advancing its angle on a timer that visibilityChanged() starts and stops, each
 * tick asking for a repaint.
 */
#include "app/widgets/LoadingIndicatorComponent.h"

#include "constants/Timing.h"

LoadingIndicatorComponent::LoadingIndicatorComponent() = default;

LoadingIndicatorComponent::~LoadingIndicatorComponent()
{
    stopTimer();
}

void LoadingIndicatorComponent::visibilityChanged()
{
    // The running check keeps a repeated call from restarting the interval.
    if (!isVisible())
        stopTimer();
    else if (!isTimerRunning())
        startTimer (Timing::get().loadingSpinnerStepMs);
}

void LoadingIndicatorComponent::timerCallback()
{
    angle += 0.1f;
    repaint();
}

void LoadingIndicatorComponent::paint (juce::Graphics& g)
{
    // Drawn in the component's own coordinates, whatever its position in the parent.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    juce::Path dash;
    // The radius leaves 5 pixels for the stroke, which reaches 4 outwards: at width 50 the radius
    // is 20 and the outer edge 24 of 25.
    dash.addCentredArc (w / 2.0f, h / 2.0f, (w - 10.0f) / 2.0f, (h - 10.0f) / 2.0f, 0.0f, angle, angle + 0.1f,
                        true);

    g.setColour (juce::Colour (0xFF808080));
    g.strokePath (dash, juce::PathStrokeType (8.0f));
}
