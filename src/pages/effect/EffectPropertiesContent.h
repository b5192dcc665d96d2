#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class DeviceStatus;
class EffectLibrary;

/** The content of the "Effect Properties" dialog for an installed effect, sized 535 x 337. The one
    place the effect list makes it. */
std::unique_ptr<juce::Component> makeEffectPropertiesContent (DeviceStatus& status, EffectLibrary& library,
                                                              uint32_t effectId);
