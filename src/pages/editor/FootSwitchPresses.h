#pragma once

#include <cstdint>
#include <functional>

/**
    What a foot-switch event of a pedal means to the device: 1 a press, 0 a release, 2 a press
    within 500 ms of the last one (a double press, which leaves the last press time as it was).
    The clock is a seam: the pedal reads the system's millisecond counter, tests a clock of their
    own. Message thread.
*/
class FootSwitchPresses
{
public:
    using Clock = std::function<uint32_t()>;

    /** Without a clock, juce::Time::getMillisecondCounter. */
    explicit FootSwitchPresses (Clock clock = {});

    /** The state to send for a press (held) or a release. */
    uint32_t next (bool held);

    static constexpr uint32_t doublePressWindowMs = 499;

private:
    Clock clock;
    uint32_t lastPress = 0;
    // The first press has no earlier one to pair with, whatever the counter reads then.
    bool pressedBefore = false;
};
