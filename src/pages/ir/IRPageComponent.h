#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "controller/DeviceStatus.h"
#include "controller/ImpulseResponseSlots.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "libraries/irpool/IRPoolComponent.h"
#include "pages/base/PageComponent.h"
#include "pages/ir/IRListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The IR page: the device's IR slots on the left, a 4-pixel divider, the IR Pool on the right
    (256 to 360 pixels; the list keeps half to nine tenths of the width), with the bottom 40 pixels
    left empty. Pool items dragged onto the list are loaded into the device. The shared undo
    history is cleared when the page goes, so no step refers to the pool it leaves behind.

    Threads: message thread; the state callback arrives on the controller's threads and is handed
    over (MessageThreadHandOver). It leaves the delegates first when it goes.
*/
class IRPageComponent : public PageComponent,
                        public juce::Button::Listener,
                        public juce::DragAndDropContainer,
                        public juce::ChangeListener,
                        public TonewrightDeviceDelegate
{
public:
    static constexpr int bottomBand = 40;

    IRPageComponent (DeviceStatus& status, ImpulseResponseSlots& slots);
    ~IRPageComponent() override;

    IRListComponent& getList() { return list; }
    IRPoolComponent& getPool() { return pool; }
    juce::Component& getDivider() { return *divider; }

    /** Puts the divider at x, within the layout's limits, as dragging it does. */
    void moveDivider (int x);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    // TonewrightDeviceDelegate, on the controller's threads
    void stateChanged() override;

private:
    DeviceStatus& status;
    IRListComponent list;
    IRPoolComponent pool;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> divider;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRPageComponent)
};
