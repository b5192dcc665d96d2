/*
 * Paints a button as text alone, deriving font size, inset and colour from its height and state at
 * each paint.
 */
#include "app/widgets/TWTransparentButton.h"

#include "app/widgets/AppFont.h"

TWTransparentButton::TWTransparentButton()
    : juce::Button ({})
{
}

void TWTransparentButton::setJustification (juce::Justification newJustification)
{
    justification = newJustification;
    repaint();
}

void TWTransparentButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const int W = getWidth();
    const int H = getHeight();

    g.setFont (getAppFont (juce::jmax ((float) H * 0.9f, 12.0f), juce::Font::bold));

    const bool on = getToggleState() || shouldDrawButtonAsHighlighted;
    // A disabled button keeps its on or off colour at half the opacity.
    g.setColour (findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId, false)
                     .withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));

    // Low buttons get a smaller inset: height 10 gives 3, height 20 gives 4 (6 capped).
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) H * 0.3f));

    // With 4 pixels kept free on each side, 9 is the least width that leaves room for text.
    if (W >= 9)
        g.drawFittedText (getButtonText(), 4, yIndent, W - 8, H - 2 * yIndent, justification, 2);
}

void TWTransparentButton::colourChanged()
{
    repaint();
}
