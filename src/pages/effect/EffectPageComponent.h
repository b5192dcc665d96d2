#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "controller/DeviceStatus.h"
#include "controller/EffectLibrary.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "libraries/effectpool/EffectPoolComponent.h"
#include "pages/base/PageComponent.h"
#include "pages/effect/EffectListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The effect page: the device's effect list on the left, a 4-pixel divider, the Effect Pool on the
    right, and under the list the "Used Memory" caption and meter of the device's effect storage.

    Threads: message thread; the state callback arrives on the controller's threads and is handed
    over (MessageThreadHandOver). It leaves the delegates first when it goes.
*/
class EffectPageComponent : public PageComponent,
                            public juce::DragAndDropContainer,
                            public TonewrightDeviceDelegate
{
public:
    /** The meter's size, and the band under the list that holds it. */
    static constexpr int meterWidth = 120;
    static constexpr int meterHeight = 7;
    static constexpr int bottomBand = 40;

    EffectPageComponent (DeviceStatus& status, EffectLibrary& library);
    ~EffectPageComponent() override;

    EffectListComponent& getEffectList() { return effectList; }
    EffectPoolComponent& getEffectPool() { return effectPool; }
    juce::Label& getUsedMemoryLabel() { return usedMemoryLabel; }
    juce::Component& getDivider() { return *resizerBar; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // TonewrightDeviceDelegate, on the controller's threads
    void stateChanged() override;

private:
    DeviceStatus& status;
    EffectLibrary& library;
    EffectPoolComponent effectPool;
    EffectListComponent effectList;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    juce::Label usedMemoryLabel;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPageComponent)
};
