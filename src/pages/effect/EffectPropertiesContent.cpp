#include "pages/effect/EffectPropertiesContent.h"

std::unique_ptr<juce::Component> makeEffectPropertiesContent (DeviceStatus&, EffectLibrary&,
                                                              uint32_t effectId)
{
    // An empty content until the properties view joins (EffectPropertiesComponent (library, effectId));
    // named after the effect it shows.
    auto content = std::make_unique<juce::Component> ("EffectProperties " + juce::String (effectId));
    content->setSize (535, 337);
    return content;
}
