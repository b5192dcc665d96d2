#pragma once

#include <juce_core/juce_core.h>

/** The entry of the folder that a name from outside may name: the name made plain (makePlainName,
    with the fallback for an empty one) and checked to be a direct child of the folder. Nothing is
    created. The item keeps its name as it was; only the file gets this one. */
juce::File plainChildFile (const juce::File& folder, const juce::String& name, const juce::String& fallback);
