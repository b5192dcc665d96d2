#pragma once

#include "catalogue/effects/VfxEffectList.h"

#include <cstdint>

/**
    What the device's effect engine offers: its DSP budget, how many slots its screen shows, whether it
    is a guitar or a bass device, and the effect modules installed on it. It belongs to the controller's
    model, guarded by its model lock.
*/
struct EffectEngineInfo
{
    /** The DSP budget; a clip's load is the sum of its effects' loads divided by this, in percent. */
    uint16_t dspCapacity = 0;

    /** Effect slots the device's screen shows at once. */
    uint8_t displayWindowWidth = 0;

    /** 0 for a guitar device, otherwise a bass device. */
    uint32_t instrumentType = 0;

    /** The modules on the device, in the order the effect-list read found them. The records belong to
        the registry; emptying the list leaves them there. */
    VfxEffectList installedEffects;
};
