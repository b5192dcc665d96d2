#include "libraries/patchpool/PatchPoolComponent.h"

#include "libraries/patchpool/PatchPoolItem.h"

namespace
{
const juce::Colour poolBackground (41, 47, 57);
const juce::Colour titleBand (54, 66, 79);
const juce::Colour selectedRow (54, 66, 80);
const juce::Colour dropMarker (246, 171, 109);
constexpr int titleBandHeight = 30;
constexpr int titleHeight = 35;
constexpr int treeLeft = 8;
constexpr int treeTop = 48;
} // namespace

void PatchPoolComponent::paint (juce::Graphics& g)
{
    g.fillAll (poolBackground);
    g.setColour (titleBand);
    g.fillRect (0, 0, getWidth(), titleBandHeight);

    juce::TableHeaderComponent header;
    getLookAndFeel().drawTableHeaderColumn (g, header, juce::translate ("Patch Pool"), 1, getWidth(),
                                            titleHeight, false, false, 0);
}

bool PatchPoolComponent::keyPressed (const juce::KeyPress& key)
{
    // Deleting goes through the menu only, so a stray key press never removes patches.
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
    // The tree's look belongs to the view side; setting the same colours again changes nothing.
    treeView.setColour (juce::TreeView::backgroundColourId, poolBackground);
    treeView.setColour (juce::TreeView::selectedItemBackgroundColourId, selectedRow);
    treeView.setColour (juce::TreeView::dragAndDropIndicatorColourId, dropMarker);

    treeView.setBounds (getLocalBounds()
                            .translated (treeLeft, treeTop)
                            .withTrimmedRight (treeLeft)
                            .withTrimmedBottom (treeTop));
}

void PatchPoolComponent::stateChanged()
{
    // Posted, never waited for: the message thread may itself be waiting for the controller.
    handOver.post (
        [this]
        {
            const auto state = status.getState();
            if (state != DeviceState::Connected && state != DeviceState::Disconnected)
                return;
            if (rootItem != nullptr && rootItem->updateCompatibility())
                repaint();
        });
}

void PatchPoolComponent::effectListChanged()
{
    // The refresh reads files and asks the controller; it runs on the message thread, posted.
    handOver.post (
        [this]
        {
            if (rootItem != nullptr && rootItem->updateCompatibility())
                repaint();
        });
}
