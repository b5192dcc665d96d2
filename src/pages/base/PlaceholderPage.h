#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "controller/DeviceStatus.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "pages/base/PageComponent.h"

/**
    Stands in for a page until the page itself exists: it paints the window background with the
    full-page device screen of the current state over it (nothing while Connected) and repaints when
    the state changes.

    Threads: message thread; the state callback arrives on the controller's threads and is handed
    over (MessageThreadHandOver). It leaves the delegates first when it goes.
*/
class PlaceholderPage : public PageComponent, public TonewrightDeviceDelegate
{
public:
    PlaceholderPage (const juce::String& name, DeviceStatus& status);
    ~PlaceholderPage() override;

    void paint (juce::Graphics& g) override;
    void stateChanged() override;

private:
    DeviceStatus& status;
    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderPage)
};
