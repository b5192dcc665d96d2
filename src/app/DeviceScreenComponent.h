#pragma once

#include "app/DeviceStateSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The main window's content until the main content with its navigation bar and pages exists:
    the window background with the device screen of the current state drawn over the page area
    below the 98-pixel bar, repainted whenever the state source reports a change.
*/
class DeviceScreenComponent : public juce::Component, private DeviceStateSource::Listener
{
public:
    /** Height of the band the navigation bar will take at the top. */
    static constexpr int barHeight = 98;

    explicit DeviceScreenComponent (DeviceStateSource& source);
    ~DeviceScreenComponent() override;

    void paint (juce::Graphics& g) override;

private:
    void deviceStateChanged() override;

    DeviceStateSource& source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceScreenComponent)
};
