/*
 * Paints the device screen for the source's state, read afresh on each paint, so a change needs
 * only a repaint. It listens to the source from construction to destruction.
 */
#include "app/DeviceScreenComponent.h"

#include "app/DeviceScreen.h"

DeviceScreenComponent::DeviceScreenComponent (DeviceStateSource& stateSource)
    : source (stateSource)
{
    setOpaque (true);
    setSize (1280, 700);
    source.addListener (this);
}

DeviceScreenComponent::~DeviceScreenComponent()
{
    source.removeListener (this);
}

void DeviceScreenComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    // A window 60 pixels high gives 60 - 98 = -38, which jmax turns into 0.
    const int pageHeight = juce::jmax (0, getHeight() - barHeight);
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (0, barHeight);
    g.reduceClipRegion (0, 0, getWidth(), pageHeight);
    drawDeviceScreen (g, getWidth(), pageHeight, source.getState());
}

void DeviceScreenComponent::deviceStateChanged()
{
    repaint();
}
