#pragma once

#include <cstdint>
#include <vector>

/**
    One effect unit of a device patch: the effect in one slot, or in two when the effect spans the
    slot after it.
*/
struct DevicePatchUnit
{
    /** The slot's on field; always 0 for an empty slot and for an effect of category 0x1E. */
    uint8_t enabled = 0;

    /** The on state of the second slot of a two-slot effect. Only the device's on/off messages set
        it; parsing keeps what the unit held. */
    uint8_t second = 0;

    /** 1 when the effect also takes the next slot (whose id is 1). */
    uint8_t span = 0;

    uint32_t effectId = 0;

    /** The 19 unit parameters of the slot record. */
    std::vector<uint32_t> params;

    bool operator== (const DevicePatchUnit& other) const
    {
        return enabled == other.enabled && second == other.second && span == other.span &&
               effectId == other.effectId && params == other.params;
    }

    bool operator!= (const DevicePatchUnit& other) const { return !(*this == other); }
};
