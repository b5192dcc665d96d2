/*
 * Lays out the installed effects and the effect pool side by side with a draggable divider, and
 * paints a storage meter beneath them. The list holds a pointer to the pool so that a drop can
 * load the pool's selection. resized places the caption, and paint computes the figure, updates
 * the caption and positions the meter from the caption's bounds.
 */
#include "pages/effect/EffectPageComponent.h"

#include "app/widgets/AppFont.h"

#include <cmath>

namespace
{
const juce::Colour pageBackground (26, 30, 36);
const juce::Colour labelText (225, 248, 254);
const juce::Colour meterUsed (33, 145, 175);
const juce::Colour meterFree (30, 97, 134);
} // namespace

EffectPageComponent::EffectPageComponent (DeviceStatus& deviceStatus, EffectLibrary& effectLibrary)
    : PageComponent ("Effect")
    , status (deviceStatus)
    , library (effectLibrary)
    , effectPool (deviceStatus, effectLibrary)
    , effectList (deviceStatus, effectLibrary, &effectPool)
{
    // Negative sizes are shares of the total width and positive ones are pixels: at 1200 pixels
    // the list may take 600 to 1080 and prefers 900.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 256, 360, 256);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);

    usedMemoryLabel.setJustificationType (juce::Justification::topLeft);
    usedMemoryLabel.setEditable (false);
    usedMemoryLabel.setColour (juce::Label::textColourId, labelText);
    usedMemoryLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    usedMemoryLabel.setFont (getAppFont (13.0f, juce::Font::plain));

    addAndMakeVisible (effectList);
    addAndMakeVisible (effectPool);
    addAndMakeVisible (*resizerBar);
    addAndMakeVisible (usedMemoryLabel);

    status.addDelegate (this);
}

EffectPageComponent::~EffectPageComponent()
{
    status.removeDelegate (this);
}

void EffectPageComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The order must match the layout's item numbers: 0 list, 1 divider, 2 pool.
    juce::Component* items[] = { &effectList, resizerBar.get(), &effectPool };
    layout.layOutComponents (items, 3, 0, 0, w, h - bottomBand, false, true);
    usedMemoryLabel.setBounds (w - 150, h - 32, 120, 13);
}

void EffectPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);

    float used = 0.0f;
    if (status.isConnected())
    {
        const auto total = (float) library.getStorageTotal();
        const auto free = (float) library.getStorageFree();
        // With 250 free of 1000 this gives 0.75, shown as "75%". While disconnected, used stays 0.
        used = 1.0f - free / total;
        // Nothing reported (0 of 0): no figure, and the caption keeps what it said.
        if (std::isnan (used))
            return;
    }

    // Setting the text while painting does not loop, because a JUCE label repaints itself only
    // when its text changes.
    usedMemoryLabel.setText (juce::translate ("Used Memory") + " " +
                                 juce::String (juce::roundToInt (100.0f * used)) + "%",
                             juce::dontSendNotification);

    const int x = usedMemoryLabel.getX();
    const int y = usedMemoryLabel.getBottom() + 4;
    const int usedWidth = (int) ((float) meterWidth * used);
    g.setColour (meterUsed);
    g.fillRect (x, y, usedWidth, meterHeight);
    g.setColour (meterFree);
    // Both widths are truncated, so together they can fall a pixel short of meterWidth.
    g.fillRect (x + usedWidth, y, (int) ((1.0f - used) * (float) meterWidth), meterHeight);
}

void EffectPageComponent::stateChanged()
{
    handOver.post (
        [this]
        {
            const auto state = status.getState();
            if (state == DeviceState::Connected || state == DeviceState::Disconnected)
                repaint();
        });
}
