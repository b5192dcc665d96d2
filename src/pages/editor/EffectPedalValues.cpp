/*
 * Converts between device values and knob positions for an effect pedal, and picks the texts and
 * picture names it shows. The range helpers settle a knob's limits, which positionOf and valueAt
 * then use in opposite directions, while barFractionOf works out its own limits because a range
 * flag can select another maximum. The results depend on the arguments alone, so there is no call
 * order to keep.
 */
#include "pages/editor/EffectPedalValues.h"

#include <cmath>

namespace EffectPedalValues
{
namespace
{
constexpr uint64_t notFaderFlags = 0x78000;
constexpr uint64_t alternativeMaximumFlag = 0x8;
constexpr uint32_t faderRecordFlag = 1u << 6;

uint32_t maximumOf (const EffectKnobData& knob)
{
    return knob.tempo != 0 ? tempoMaximum : knob.range.a;
}
uint32_t minimumOf (const EffectKnobData& knob)
{
    return knob.tempo != 0 ? tempoMinimum : 0;
}
} // namespace

uint32_t stepsOf (const EffectKnobData& knob)
{
    return knob.tempo != 0 ? tempoMaximum - tempoMinimum : knob.range.a;
}

double positionOf (const EffectKnobData& knob, uint32_t deviceTempo)
{
    const auto steps = stepsOf (knob);
    const auto value = knob.tempo != 0 ? deviceTempo : knob.value;
    // Tested before the division, which an empty range would turn into one by zero. A device tempo
    // of 145 passes and gives (145 - 40) / 210 = 0.5.
    if (steps == 0 || value > maximumOf (knob))
        return 0.0;
    // A tempo below its minimum would give a negative position: the knob's start.
    return std::max (0.0, ((double) value - (double) minimumOf (knob)) / (double) steps);
}

uint32_t valueAt (const EffectKnobData& knob, double position)
{
    const auto minimum = (float) minimumOf (knob);
    const auto maximum = (float) maximumOf (knob);
    // The inverse of positionOf: 0.5 on a tempo knob gives 210 * 0.5 + 40 = 145. The position is
    // not clamped, so one above 1 gives a value above the maximum.
    const auto value = std::round ((maximum - minimum) * (float) position + minimum);
    // Negative results become 0 before the cast, which is undefined for a float that does not fit
    // an unsigned integer.
    return value <= 0.0f ? 0u : (uint32_t) value;
}

double barFractionOf (const EffectKnobData& knob, uint32_t deviceTempo)
{
    uint32_t maximum = knob.range.a;
    // Tested first, so the flag overrides the tempo maximum too: a flagged tempo knob runs from 40
    // to range.c.
    if ((knob.range.value & alternativeMaximumFlag) != 0)
        maximum = knob.range.c;
    else if (knob.tempo != 0)
        maximum = tempoMaximum;
    const uint32_t minimum = knob.tempo != 0 ? tempoMinimum : 0;
    const auto value = knob.tempo != 0 ? deviceTempo : knob.value;
    if (maximum == minimum || value > maximum)
        return 0.0;
    // Subtracting as doubles lets a tempo below 40 go negative instead of wrapping round to a huge
    // unsigned number.
    return juce::jlimit (0.0, 1.0,
                         ((double) value - (double) minimum) / ((double) maximum - (double) minimum));
}

bool isFader (const EffectPedalData& record, const EffectKnobData& knob)
{
    return (record.flags & faderRecordFlag) != 0 && (knob.range.value & notFaderFlags) == 0;
}

juce::String nameShownBy (const std::string& utf8Name, uint32_t half)
{
    const auto name = juce::String::fromUTF8 (utf8Name.data(), (int) utf8Name.size());
    // Rounded up, so the left half takes the extra character: 5 characters split into 3 and 2.
    const int firstPart = (name.length() + 1) / 2;
    if (half == Left)
        return name.substring (0, firstPart);
    if (half == Right)
        return name.substring (firstPart);
    return name;
}

const char* looperStateText (uint32_t looperState, uint32_t half)
{
    switch (looperState)
    {
        case 4:
            return "PLAY";
        case 5:
            return "OVERDUB";
        case 6:
            return "FINISH";
        case 7:
            return "FADE OUT";
        case 8:
            // The one state whose text depends on the half.
            return half == Whole ? "STOPPED" : "PLAY";
        default:
            return "REC";
    }
}

const char* notePictureFor (int32_t noteCode)
{
    switch (noteCode)
    {
        case 0x16:
            return "note_32nd.png";
        case 0x17:
            return "note_16th.png";
        case 0x18:
            return "note_8th.png";
        case 0x19:
        case 0x1933:
            return "note_quarter.png";
        case 0x1A:
        case 0x1A33:
            return "note_half.png";
        // Dotted codes carry the plain code in the high byte and 0x2E in the low one: 0x17 becomes
        // 0x172E.
        case 0x172E:
            return "note_16th_dotted.png";
        case 0x182E:
            return "note_8th_dotted.png";
        case 0x192E:
            return "note_quarter_dotted.png";
        case 0x1A2E:
            return "note_half_dotted.png";
        default:
            return nullptr;
    }
}
} // namespace EffectPedalValues
