// Placeholder: the pool's index, imports, tree and drags come with the IR Pool.
#include "libraries/irpool/IRPoolComponent.h"

IRPoolComponent::IRPoolComponent (DeviceStatus& deviceStatus)
    : status (deviceStatus)
{
    addAndMakeVisible (treeView);
}

IRPoolComponent::~IRPoolComponent() = default;

bool IRPoolComponent::serialize()
{
    return false;
}

void IRPoolComponent::deserialize() {}

int IRPoolComponent::getNumSelectedIRs() const
{
    return 0;
}

void IRPoolComponent::getSelectedIRFiles (std::vector<juce::File>&, std::vector<juce::String>&, int) const {}
