#pragma once

#include <array>
#include <cstdint>

/** The rhythm looper as the device last reported it ("Rhythm Looper Info"), kept uninterpreted. */
struct RhythmLooperInfo
{
    std::array<uint8_t, 5> stateBytes{};
    uint32_t value1 = 0;
    uint16_t value2 = 0;
    uint32_t value3 = 0;
};
