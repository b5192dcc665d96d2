#pragma once

#include "controller/DeviceStatus.h"
#include "controller/EffectLibrary.h"
#include "controller/TonewrightDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class VfxEffect;

/**
    The Effect Pool: every effect the server offers for the connected model, grouped by category,
    with an information panel below, from which modules are loaded to the device. Its tree items are
    dragged with the description "EffectPoolItem"; the effect list loads the pool's selection when
    such a drag is dropped on it.

    Message thread, except the delegate callbacks, which hand their work over.
*/
class EffectPoolComponent : public juce::Component, public TonewrightDeviceDelegate
{
public:
    /** The drag description of the pool's items. */
    static constexpr const char* dragDescription = "EffectPoolItem";

    EffectPoolComponent (DeviceStatus& status, EffectLibrary& library);
    ~EffectPoolComponent() override;

    /** The effects of the selected items (a group alone selects none). */
    std::vector<VfxEffect*> getSelectedEffects() const;

    /** Loads the selected effects that are not on the device to it; waits for the device. */
    void loadSelectedToDevice();

private:
    DeviceStatus& status;
    EffectLibrary& library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPoolComponent)
};
