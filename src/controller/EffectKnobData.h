#pragma once

#include "catalogue/effects/VfxEffect.h"

#include <cstdint>
#include <string>

/** What an effect pedal draws for one of its four knobs (TW::GetEffect fills it). */
struct EffectKnobData
{
    /** The device's parameter name, or "Dummy" for a knob the effect has no parameter for. */
    std::string name;
    /** The device's value text; the tempo in decimal for a tempo knob. */
    std::string valueText;
    int32_t noteCode = 0;
    uint8_t noteMultiplier = 0;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    /** The effect's device parameter record at parameterIndex. */
    VfxEffect::DeviceParam range;
    /** The unit's parameter at parameterIndex, or the global tempo. */
    uint32_t value = 0;
    /** Index into the effect's device parameter records and into the unit's params. */
    uint8_t parameterIndex = 0;
    /** 1 when the knob shows the global tempo. */
    uint8_t tempo = 0;
};
