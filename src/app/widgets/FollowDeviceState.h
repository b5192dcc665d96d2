#pragma once

#include "device/DeviceState.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What every table of the device's records does when the device's state changes (message thread):
    Loading repaints it (the device screen over it), Connected refreshes its rows, Disconnected,
    Unloading and ALL Initialize empty them; other states leave it as it is. */
template <typename Refresh, typename Empty>
void followDeviceState (DeviceState state, juce::ListBox& list, Refresh&& refresh, Empty&& empty)
{
    switch (state)
    {
        case DeviceState::Loading:
            list.repaint();
            break;
        case DeviceState::Connected:
            refresh();
            break;
        case DeviceState::Disconnected:
        case DeviceState::Unloading:
        case DeviceState::AllInitializing:
            empty();
            list.updateContent();
            list.repaint();
            break;
        default:
            break;
    }
}
