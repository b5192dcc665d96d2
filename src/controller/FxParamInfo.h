#pragma once

#include "controller/DisplayParam.h"

#include <cstdint>
#include <vector>

/** What the device shows for one slot position of the editing patch: its parameters, indexed by
    parameter number - 2, and the looper state when the slot holds a looper. */
struct FxParamInfo
{
    /** Looper states, from the device's looper texts; other effects keep noData. */
    enum LooperState : uint32_t
    {
        noData = 0,
        idle = 1,
        precount = 2,
        recording = 3,
        playing = 4,
        overdubbing = 5,
        finishing = 6,
        fadingOut = 7,
        stopped = 8
    };

    uint32_t looperState = noData;
    std::vector<DisplayParam> params;
};
