#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>

class VfxEffect;

/**
    What one row of the effect list shows, copied out of an installed effect's record when the rows
    are rebuilt, so that painting and sorting never read the records the controller rewrites.
*/
struct EffectListRow
{
    int32_t category = 0;
    std::string categoryName;
    std::string name;
    std::string description;
    float dspLoad = 0.0f;
    uint32_t usageCount = 0;
    uint8_t favourite = 0;
    int32_t installState = 0;
    uint32_t effectId = 0;
    juce::Colour colour;
    juce::Image icon;

    /** The row of a record. */
    static EffectListRow fromEffect (const VfxEffect& effect);

    /** Whether the list shows the record: not the empty id, nor IR slots, category 26 or on/off units. */
    static bool isListed (uint32_t effectId);

    /** The low 24 bits of the id, the order within a category. */
    uint32_t lowId() const { return effectId & 0xFFFFFFu; }
};
