#include "libraries/clipboard/ClipboardHeaderComponent.h"

namespace
{
const juce::Colour headerBar (54, 66, 79);
const juce::Colour bottomStrip (40, 47, 57);
} // namespace

ClipboardHeaderComponent::~ClipboardHeaderComponent() = default;

void ClipboardHeaderComponent::paint (juce::Graphics& g)
{
    g.fillAll (headerBar);
    const int strip = juce::jmin (5, getHeight());
    g.setColour (bottomStrip);
    g.fillRect (0, getHeight() - strip, getWidth(), strip);

    // The look and feel draws a column's title; a header of its own keeps this one's columns out of it.
    juce::TableHeaderComponent title;
    getLookAndFeel().drawTableHeaderColumn (g, title, TRANS ("Clipboard"), 1, getWidth(), getHeight() - strip,
                                            false, false, 0);
}
