#pragma once

#include "controller/EffectKnobData.h"

#include <cstdint>
#include <string>
#include <vector>

/**
    Everything an effect pedal of the editor page draws for one slot of a patch. The pedal view owns
    it; TW::GetEffect fills it in place, so a record keeps what a failed or partial fill left.
*/
struct EffectPedalData
{
    /** Bits of flags. Bit 1 is never set. */
    enum Flag : uint32_t
    {
        slotEmpty = 1u << 0,
        unitMask0 = 1u << 2,
        unitMask1 = 1u << 3,
        unitMask2 = 1u << 4,
        tempoMask = 1u << 5,
        effectInfo0 = 1u << 6,
        looper = 1u << 7,
        effectInfo2 = 1u << 8,
        category0B = 1u << 9,
        specialEffect = 1u << 10
    };

    std::string name;
    std::string secondName;
    /** The unit's on state; for a looper, whether it runs (precount to fade-out). */
    uint8_t on = 0;
    uint8_t secondFlag = 0;
    uint8_t secondFlagCleared = 0;
    /** 1 once the record has been filled. */
    uint8_t filled = 0;
    uint32_t flags = 0;
    uint32_t effectId = 0;
    /** The effect id's top byte. */
    uint32_t category = 0;
    /** The unit that covers the slot. */
    uint32_t unitIndex = 0;
    uint32_t slot = 0;
    /** FxParamInfo::LooperState of the slot. */
    uint32_t looperState = 0;
    /** Knobs 0 to 3. */
    std::vector<EffectKnobData> knobs;
};
