#pragma once

#include "controller/EffectPedalData.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/*
    The arithmetic of an effect pedal, apart from its drawing: how a knob's position and a device
    value map onto each other, which parameters are faders, the share of a name each half of a
    two-slot pedal shows and the picture of a note value. Pure functions, any thread.
*/
namespace EffectPedalValues
{
/** Which part of a unit a pedal shows: a one-slot unit whole, or one half of a two-slot unit. */
enum PedalHalf : uint32_t
{
    Whole = 0,
    Left = 1,
    Right = 2
};

/** A tempo knob runs over 40 to 250 beats per minute. */
inline constexpr uint32_t tempoMinimum = 40;
inline constexpr uint32_t tempoMaximum = 250;

/** The knob's range in steps: 210 for a tempo knob, else the parameter's maximum. */
uint32_t stepsOf (const EffectKnobData& knob);

/** The knob's position 0..1 for its value (the device tempo for a tempo knob); 0 for an empty
    range or a value above the maximum. */
double positionOf (const EffectKnobData& knob, uint32_t deviceTempo);

/** The device value at a knob position, rounded half away from zero. */
uint32_t valueAt (const EffectKnobData& knob, double position);

/** The bar's filled share: against the alternative maximum when the range flags ask for it;
    0 for an empty range or a value above the maximum. */
double barFractionOf (const EffectKnobData& knob, uint32_t deviceTempo);

/** The record's faders: flag bit 6, and none of the knob's range flags 0x78000. */
bool isFader (const EffectPedalData& record, const EffectKnobData& knob);

/** The characters (not bytes) of the UTF-8 name a pedal shows: the first ceil(n / 2) on the left
    half, the rest on the right half, all on a whole pedal. */
juce::String nameShownBy (const std::string& utf8Name, uint32_t half);

/** A looper's state as a Whole or Left pedal reads it: "REC" for any state it has no word for. */
const char* looperStateText (uint32_t looperState, uint32_t half);

/** The compiled-in picture of a note value code, or nullptr for a code the device should not send. */
const char* notePictureFor (int32_t noteCode);
} // namespace EffectPedalValues
