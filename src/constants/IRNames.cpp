#include "constants/IRNames.h"

// Defined in this order; destroyed at exit in the reverse order.

const juce::String irPoolFileName{ "IRPool.db" };
const juce::String irNodeType{ "IR" };
const juce::String irGroupNodeType{ "IRGroup" };
const juce::String irPoolItemDragDescription{ "IRPoolItem" };
const juce::String irPoolGroupDragDescription{ "IRPoolGroup" };
const juce::String wavFileExtension{ ".wav" };
