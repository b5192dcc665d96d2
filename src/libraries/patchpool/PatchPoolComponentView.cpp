// Placeholder bodies: the pool's look and its device callbacks come with the patch page.
#include "libraries/patchpool/PatchPoolComponent.h"

#include "libraries/patchpool/PatchPoolItem.h"

void PatchPoolComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (41, 47, 57));
}

bool PatchPoolComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::deleteKey)
        return true;

    return juce::Component::keyPressed (key);
}

void PatchPoolComponent::focusOfChildComponentChanged (FocusChangeType)
{
    sendChangeMessage();
}

void PatchPoolComponent::resized()
{
    treeView.setBounds (getLocalBounds().withTrimmedLeft (8).withTrimmedTop (48));
}

void PatchPoolComponent::stateChanged() {}
void PatchPoolComponent::effectListChanged() {}
