#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A picture placed in the component (centred and scaled to fit by default), optionally tinted:
    with tintColourId set, the picture's shape is filled with that colour. */
class TWImageComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        tintColourId = 0x1004000
    };

    explicit TWImageComponent (const juce::String& name = {});

    /** Nothing happens when it is the picture shown already. */
    void setImage (const juce::Image& newImage);
    juce::Image getImage() const { return image; }

    void setImagePlacement (juce::RectanglePlacement newPlacement);
    juce::RectanglePlacement getImagePlacement() const { return placement; }

    void paint (juce::Graphics& g) override;
    void colourChanged() override;

private:
    juce::Image image;
    juce::RectanglePlacement placement{ juce::RectanglePlacement::centred };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWImageComponent)
};
