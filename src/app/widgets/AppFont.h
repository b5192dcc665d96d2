#pragma once

#include <juce_graphics/juce_graphics.h>

/** The font of the application's own views: "Arial", or "Arial Unicode MS" while the "language"
    setting is "ja". The setting is read on every call, so it needs the settings object set up. The
    look and feel maps both names to families this platform has. */
juce::Font getAppFont (float height, int styleFlags);
