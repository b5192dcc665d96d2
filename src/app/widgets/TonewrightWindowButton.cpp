/*
 * Draws a coloured shape centred in the button, picking the shape by toggle state and the tint by
 * enabled and hover state.
 */
#include "app/widgets/TonewrightWindowButton.h"

TonewrightWindowButton::TonewrightWindowButton (const juce::String& name, juce::Colour buttonColour,
                                                const juce::Path& normal, const juce::Path& toggled)
    : juce::Button (name)
    , colour (buttonColour)
    , normalShape (normal)
    , toggledShape (toggled)
{
}

void TonewrightWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    const float factor = shouldDrawButtonAsDown ? 0.6f : 0.65f;
    // A 40 by 30 button gives jmin (20, 15) = 15, so r is 9.75 at rest and 9 while pressed: the
    // press shows as a slight shrink.
    const float r = factor * juce::jmin ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);

    auto c = colour;
    // Disabled is tested first, so a disabled button does not brighten under the mouse.
    if (!isEnabled())
        c = c.withAlpha (0.6f);
    else if (shouldDrawButtonAsHighlighted)
        c = c.brighter (0.4f);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    const float half = r * 0.9f;
    const juce::Rectangle<float> square ((float) getWidth() / 2.0f - half, (float) getHeight() / 2.0f - half,
                                         2.0f * half, 2.0f * half);

    g.setColour (c);
    g.fillPath (shape, shape.getTransformToScaleToFit (square, true));
}
