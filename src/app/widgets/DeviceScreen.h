#pragma once

#include "device/DeviceState.h"

#include <juce_graphics/juce_graphics.h>

/** The full-page status screen that the pages showing device data paint while no device is
    connected: "No Device Found" with its two hints and the device picture when offline or
    disconnected, one line while loading, initialising or after an error, nothing otherwise.
    Drawn from (0, 0) over a page of width x height. */
void drawDeviceScreen (juce::Graphics& g, int width, int height, DeviceState state);
