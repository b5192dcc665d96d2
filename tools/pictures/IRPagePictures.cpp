#include "IRPagePictures.h"

namespace
{
// White capitals on a green field with rounded corners, readable at half size over either tile.
void inUseBadge (juce::Graphics& g)
{
    g.setColour (juce::Colour (46, 160, 82));
    g.fillRoundedRectangle (1.0f, 1.0f, 126.0f, 46.0f, 10.0f);
    g.setColour (juce::Colour (30, 120, 60));
    g.drawRoundedRectangle (1.0f, 1.0f, 126.0f, 46.0f, 10.0f, 2.0f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("DejaVu Sans", 28.0f, juce::Font::bold));
    g.drawText ("IN USE", 0, 0, 128, 48, juce::Justification::centred, false);
}
} // namespace

std::vector<Picture> irPagePictures()
{
    return { { "ir_in_use.png", 128, 48, inUseBadge } };
}
