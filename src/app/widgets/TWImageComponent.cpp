/*
 * Draws one picture through the current placement, either as it is or as a shape filled with the
 * tint; changes of picture, placement or colour repaint it.
 */
#include "app/widgets/TWImageComponent.h"

TWImageComponent::TWImageComponent (const juce::String& name)
    : juce::Component (name)
{
}

void TWImageComponent::setImage (const juce::Image& newImage)
{
    // Images compare by the pixel data they share, so passing the same image after drawing into it
    // does not repaint.
    if (newImage == image)
        return;

    image = newImage;
    repaint();
}

void TWImageComponent::setImagePlacement (juce::RectanglePlacement newPlacement)
{
    placement = newPlacement;
    repaint();
}

void TWImageComponent::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);

    if (isColourSpecified (tintColourId))
    {
        g.setColour (findColour (tintColourId));
        // The last argument makes the picture's alpha channel a mask for the current colour.
        g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), placement, true);
        return;
    }

    g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), placement, false);
}

void TWImageComponent::colourChanged()
{
    repaint();
}
