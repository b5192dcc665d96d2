#pragma once

#include "catalogue/formats/CompatRecord.h"
#include "catalogue/formats/DevicePatchUnit.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VfxEffect;

/**
    One device patch: its place in the device's patch list, its name and comment, its effect slots
    and units, the patch-level values and the packed patch data it was read from.

    A plain copyable record. Copies share the packed data block, so a change made in place through
    one copy (storeNameAndComment) is seen by every copy until one of them is parsed again and gets a
    block of its own. No lock of its own: the controller guards the copies it compares.

    The queries about slots and units take unit and slot numbers as display positions (0-based) and
    ask the device's answers of PatchContext.
*/
class DevicePatch
{
public:
    /** The category of an effect: the top byte of its id. */
    static constexpr uint32_t categoryOf (uint32_t effectId) { return effectId >> 24; }

    /** The device on which no unit is ever flagged. */
    static constexpr uint32_t unflaggedDeviceId = 0x6E001900;

    DevicePatch() = default;
    DevicePatch (const DevicePatch&) = default;
    DevicePatch (DevicePatch&&) noexcept = default;
    DevicePatch& operator= (DevicePatch&&) noexcept = default;
    ~DevicePatch() = default;

    /** Copies every field and shares the other's packed data; the block held before is released
        when this record was its last holder. */
    DevicePatch& operator= (const DevicePatch& other);

    /** Writes name and comment back into the packed data in place (the comment into the chunk of
        the user's language, found by findPatchChunk, in Shift-JIS for Japanese) and updates its
        total size. False when there is no packed data or it has no comment chunk of that language;
        the name is written anyway. A Japanese comment with a character that Shift-JIS lacks is
        refused, not stored in part: false, and the packed data keeps its old name and comment
        (the record's fields keep the caller's texts). */
    bool storeNameAndComment();

    /** The installed effect of each slot, in slot order: second slots left out, an empty slot the
        built-in Bypass record, ids the device lacks left out (so the list may be shorter than the
        units). */
    std::vector<VfxEffect*> getEffects() const;

    /** One entry per unit, in unit order: the installed effect, the built-in Bypass record for an
        empty unit, the built-in Invalid record for an id the device lacks, so that entry i always
        belongs to unit i. An entry is null only while the context has no such built-in record. */
    std::vector<VfxEffect*> getUnitEffects() const;

    /** The current model's effect for each slot id that the model lists. */
    std::vector<VfxEffect*> getModelEffects() const;

    /** The slot holds id 1: the second slot of the effect before it. */
    bool isContinuationSlot (uint32_t slot) const;

    /** 0 when there is no unit i, 2 when slot i is a second slot, else the span of unit i. */
    int getSlotSpanFlag (uint32_t i) const;

    /** Beyond the device's units, beyond the slots, or id 0. */
    bool isSlotEmpty (uint32_t unit) const;

    /** The unit's display window flag (patch value 18), or beyond the device's units. */
    bool isUnitFlagged (uint32_t unit) const;

    /** Bit unit of mask, or beyond the device's units. */
    bool isUnitBitSet (uint32_t unit, uint32_t mask) const;

    /** The lowest flagged slot (patch value 18); -1 when none. */
    int firstFlaggedUnit() const;

    /** The unit holds an effect of category 0x0B that the device's settings 10 and 11 and the
        category-0x0B masks (patch values 3 and 4) leave free. */
    bool testUnitCategory0B (uint32_t unit) const;

    /** A further category-0x0B effect would be allowed by settings 10, 11 and patch values 3, 4. */
    bool testCategory0BFlags() const;

    /** Placing the category-0x1A effect id in the unit is blocked: one of the four resources it
        needs is taken (patch values 14 to 17) and the unit's own effect does not hold it. */
    bool testUnitCategory1A (uint32_t unit, uint32_t effectId) const;

    /** Parameter 2 of the unit shows the global tempo (patch value 6). */
    bool testUnitParam6Bit (uint32_t unit, uint8_t paramIndex) const;

    /** Position in the device's patch list. */
    uint32_t index = 0;

    /** Set by renumbering when the index moved. */
    uint8_t changed = 0;

    /** Number of effect slots. */
    uint32_t slotCount = 0;

    /** The header's name bytes, unconverted. */
    std::string name;

    /** UTF-8. */
    std::string comment;

    /** Ids of effects the device lacks; the controller's cache. */
    std::vector<uint32_t> missingEffectIds;

    /** One per slot: 0 empty, 1 second slot of the effect before. */
    std::vector<uint32_t> effectIds;

    /** One per unit; a two-slot effect is one unit. */
    std::vector<DevicePatchUnit> units;

    /** The patch-level values ("PRM2" fills 26, "PPRM" the first 12). */
    std::array<uint32_t, 26> params{};

    /** Model and generation masks and, as its version, the low byte of the slot count. The model
        levels are not part of patch data. */
    CompatRecord compatibility;

    /** The packed patch data as parsed, cut to its total size; shared by copies. */
    std::shared_ptr<juce::MemoryBlock> rawData;

private:
    /** The ids behind getEffects, entry for entry. */
    std::vector<uint32_t> effectIdsOfEffects() const;
};
