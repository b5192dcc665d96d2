/*
 * Turns foot-switch events into the codes 0, 1 and 2 by timing each press against the last one
 * answered with 1.
 */
#include "pages/editor/FootSwitchPresses.h"

#include <juce_core/juce_core.h>

FootSwitchPresses::FootSwitchPresses (Clock c)
    : clock (std::move (c))
{
    if (!clock)
        clock = [] { return juce::Time::getMillisecondCounter(); };
}

uint32_t FootSwitchPresses::next (bool held)
{
    const uint32_t now = clock();
    // Unsigned: a counter that wrapped around still measures the gap.
    if (held && pressedBefore && now - lastPress <= doublePressWindowMs)
        return 2;
    // Presses at 0, 300 and 600 ms give 1, 2 and 1.
    if (held)
    {
        lastPress = now;
        pressedBefore = true;
        return 1;
    }
    return 0;
}
