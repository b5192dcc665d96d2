/*
 * Creates the properties component for one effect id from the library alone; the device status is
 * not used.
 */
#include "pages/effect/EffectPropertiesContent.h"

#include "libraries/effectpool/EffectPropertiesComponent.h"

std::unique_ptr<juce::Component> makeEffectPropertiesContent (DeviceStatus&, EffectLibrary& library,
                                                              uint32_t effectId)
{
    return std::make_unique<EffectPropertiesComponent> (library, effectId);
}
