#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A button drawn from four pictures (normal, mouse over, pressed or toggled on, disabled) with an
    optional caption across its top. The picture is scaled into the button keeping its proportions
    and rests on the bottom edge, so a caption above it stays clear. A double click goes to the
    parent, so a button in a row does not swallow the row's double click.

    Caption colours are looked up on the button only: normalCaptionColourId and the three others.
*/
class HSImageButton : public juce::ImageButton
{
public:
    enum ColourIds
    {
        normalCaptionColourId = 0x1005010,
        overCaptionColourId = 0x1005011,
        downCaptionColourId = 0x1005012,
        disabledCaptionColourId = 0x1005013
    };

    explicit HSImageButton (const juce::String& name);

    /** Stores all four pictures and repaints. */
    void setImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                    const juce::Image& disabled);

    void setCaptionFont (const juce::Font& font);

    /** The picture for the button's present state; a missing over or down picture falls back
        towards the normal one. */
    juce::Image getCurrentImage() const;
    juce::Colour getCurrentCaptionColour() const;

    /** Where the picture was drawn last, in the button's coordinates. */
    juce::Rectangle<int> getImageBounds() const { return imageBounds; }

    void mouseDoubleClick (const juce::MouseEvent& e) override;

    bool scaleImageToFit = true;
    bool preserveProportions = true;
    bool showCaption = false;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    enum class Look
    {
        normal,
        over,
        down,
        disabled
    };

    Look currentLook() const;

    juce::Rectangle<int> imageBounds;
    juce::Image normalImage;
    juce::Image overImage;
    juce::Image downImage;
    juce::Image disabledImage;
    juce::Font captionFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HSImageButton)
};
