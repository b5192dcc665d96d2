/*
 * Lays out the slot list and the pool side by side with a draggable divider between them, and
 * gives the list a pointer to the pool so that a drop can fetch the selected files. Moving the
 * divider and resizing the page both go through resized.
 */
#include "pages/ir/IRPageComponent.h"

#include "libraries/undo/UndoHistory.h"

namespace
{
const juce::Colour pageBackground (26, 30, 36);
} // namespace

IRPageComponent::IRPageComponent (DeviceStatus& deviceStatus, ImpulseResponseSlots& slots)
    : PageComponent ("IR")
    , status (deviceStatus)
    , list (deviceStatus, slots)
    , pool (deviceStatus)
{
    addAndMakeVisible (list);
    addAndMakeVisible (pool);
    list.setIRPool (&pool);

    // JUCE reads negative sizes as shares of the total and positive ones as pixels, in the order
    // minimum, maximum, preferred: the list prefers three quarters of the width.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 256, 360, 256);
    divider = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*divider);

    pool.addChangeListener (this);
    status.addDelegate (this);
}

IRPageComponent::~IRPageComponent()
{
    status.removeDelegate (this);
    pool.removeChangeListener (this);
    getUndoManager()->clearUndoHistory();
    // The list's pointer would outlive the pool, which goes first.
    list.setIRPool (nullptr);
}

void IRPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

void IRPageComponent::resized()
{
    juce::Component* items[] = { &list, divider.get(), &pool };
    layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight() - bottomBand, false, true);
}

void IRPageComponent::moveDivider (int x)
{
    layout.setItemPosition (1, x);
    resized();
}

void IRPageComponent::stateChanged()
{
    handOver.post ([this] { juce::ignoreUnused (status.getState()); });
}
