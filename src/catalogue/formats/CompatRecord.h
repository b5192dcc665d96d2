#pragma once

#include <array>
#include <cstdint>

/**
    What a device offers, or what an effect module, patch or clip requires of one: the models and
    their levels, the device generations and a version. The device holds two (effects and patches);
    every effect record, patch and clip carries one. In the patch records the version is a slot count:
    the device's largest, and the patch's own.
*/
struct CompatRecord
{
    /** Bit i set: model i. */
    uint64_t modelMask = 0;

    /** Per model bit, the level offered (device) or required (effect, patch). */
    std::array<uint8_t, 64> modelLevels{};

    /** One bit per device generation; bit 1 marks an embedded device. */
    uint32_t generationMask = 0;

    uint8_t version = 0;

    bool operator== (const CompatRecord& other) const
    {
        return modelMask == other.modelMask && modelLevels == other.modelLevels &&
               generationMask == other.generationMask && version == other.version;
    }

    bool operator!= (const CompatRecord& other) const { return !(*this == other); }
};
