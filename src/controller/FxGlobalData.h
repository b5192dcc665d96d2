#pragma once

#include <array>
#include <cstdint>

/**
    The device's global settings as "FX Global Data" reports them, by global id. A short reply ends
    after loopback (id 19): the later ids keep what they held and the colour tuner is off.
*/
struct FxGlobalData
{
    /** Highest global id the reply carries. */
    static constexpr uint32_t maxId = 97;

    std::array<uint32_t, maxId + 1> values{};
    /** The four reply bytes between id 70 and the colour tuner flag. */
    std::array<uint8_t, 4> furtherBytes{};
    bool colourTuner = false;
};
