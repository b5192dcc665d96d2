#include "libraries/effectpool/EffectPoolComponent.h"

// The least pool: empty, until its tree is built.

EffectPoolComponent::EffectPoolComponent (DeviceStatus& status, EffectLibrary& library)
    : status (status)
    , library (library)
{
    status.addDelegate (this);
}

EffectPoolComponent::~EffectPoolComponent()
{
    status.removeDelegate (this);
}

std::vector<VfxEffect*> EffectPoolComponent::getSelectedEffects() const
{
    return {};
}

void EffectPoolComponent::loadSelectedToDevice()
{
    const auto effects = getSelectedEffects();
    if (!effects.empty())
        library.addEffectsToDevice (effects);
}
