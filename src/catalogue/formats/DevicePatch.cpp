/*
 * Answers questions about a patch's effects and slots, and writes its name and comment back into
 * the raw patch bytes. Effect ids are resolved through PatchContext at call time; 1 marks a slot
 * continuing the effect before it, and 0 stands for Bypass. The lists of installed effects leave
 * out the 1s, so their positions count effects, not slots, and a slot number goes through
 * getUnitIndexAtSlot before it indexes one. The flag tests read params, either as whole values or
 * as masks with one bit per unit.
 */
#include "catalogue/formats/DevicePatch.h"

#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchContext.h"
#include "catalogue/formats/PatchData.h"
#include "platform/ShiftJis.h"

#include <algorithm>

namespace
{
// Shifting a 32-bit value by 32 or more is undefined, so the range is tested first and higher bits
// count as clear.
bool bitSet (uint32_t mask, uint32_t bit)
{
    return bit < 32 && ((mask >> bit) & 1u) != 0;
}

// The four resources of category-0x1A effects: the sub-ids (id - 0x1A000000) that use each, and
// the patch value that tells whether it is taken.
struct Resource
{
    size_t flagParam;
    std::vector<uint32_t> subIds;
};

// A sub-id may stand in several rows and then needs all of those resources: 0x13 uses one, 0x10
// two and 0x12 all four.
const std::vector<Resource>& category1AResources()
{
    static const std::vector<Resource> resources{
        { 14, { 0x10, 0x12, 0x13, 0x15, 0x20, 0x23 } },
        { 15, { 0x11, 0x12, 0x14, 0x15 } },
        { 16, { 0x10, 0x12, 0x16, 0x18, 0x20, 0x26 } },
        { 17, { 0x11, 0x12, 0x17, 0x18 } },
    };
    return resources;
}

bool uses (const Resource& resource, uint32_t subId)
{
    return std::find (resource.subIds.begin(), resource.subIds.end(), subId) != resource.subIds.end();
}
} // namespace

// Copies member by member, so a newly added field must be listed here or it keeps its old value on
// assignment.
DevicePatch& DevicePatch::operator= (const DevicePatch& other)
{
    index = other.index;
    changed = other.changed;
    slotCount = other.slotCount;
    name = other.name;
    comment = other.comment;
    if (this != &other)
    {
        missingEffectIds = other.missingEffectIds;
        effectIds = other.effectIds;
        units = other.units;
    }
    params = other.params;
    compatibility = other.compatibility;
    rawData = other.rawData;
    return *this;
}

bool DevicePatch::storeNameAndComment()
{
    if (rawData == nullptr || rawData->getSize() < PatchLayout::effectIdsOffset)
        return false;

    const bool english = PatchContext::get()->isEnglish();
    std::string text = comment;
    if (!english)
    {
        // Stored as it is, a character Shift-JIS lacks would reach the device as UTF-8 bytes.
        auto shiftJis = ShiftJis::fromUtf8 (std::string (comment.c_str()));
        if (!shiftJis)
            return false;
        text = std::move (*shiftJis);
    }

    // The text is converted before this first write, so a comment that Shift-JIS cannot hold
    // leaves the bytes unchanged. When the description chunk is absent, the result is false with
    // the name already written.
    writeFixedString (name, static_cast<uint8_t*> (rawData->getData()) + PatchLayout::nameOffset,
                      PatchLayout::nameLength);

    uint32_t dataOffset = 0;
    if (findPatchChunk (*rawData, chunkTag (english ? "TXE1" : "TXJ1"), nullptr, &dataOffset) == nullptr)
        return false;

    // The offset found is that of the data; the tag stands 8 bytes earlier, before the size field.
    return replaceChunkTextAt (*rawData, dataOffset - 8, text);
}

// Must skip and keep the same ids as getEffects, so that an index means the same effect in both
// lists. With 9 not installed and a Bypass record present, the ids 5, 1, 0, 9 give 5, 0.
std::vector<uint32_t> DevicePatch::effectIdsOfEffects() const
{
    // A looked-up record carries the id it was found by, and the Bypass record carries 0.
    const auto context = PatchContext::get();
    std::vector<uint32_t> ids;
    for (uint32_t id : effectIds)
    {
        if (id == 1)
            continue;
        if (context->findInstalledEffect (id) != nullptr ||
            (id == 0 && context->getBypassEffect() != nullptr))
            ids.push_back (id);
    }
    return ids;
}

std::vector<VfxEffect*> DevicePatch::getEffects() const
{
    const auto context = PatchContext::get();
    std::vector<VfxEffect*> effects;
    for (uint32_t id : effectIds)
    {
        if (id == 1)
            continue;
        if (auto* effect = context->findInstalledEffect (id))
            effects.push_back (effect);
        else if (id == 0)
            if (auto* bypass = context->getBypassEffect())
                effects.push_back (bypass);
    }
    return effects;
}

// Unlike getEffects, keeps an entry for each id other than 1, so positions stay in step with the
// units. An unknown id gets the invalid effect, and an id of 0 gives a null entry when there is no
// Bypass record.
std::vector<VfxEffect*> DevicePatch::getUnitEffects() const
{
    const auto context = PatchContext::get();
    std::vector<VfxEffect*> effects;
    for (uint32_t id : effectIds)
    {
        if (id == 1)
            continue;
        if (id == 0)
            effects.push_back (context->getBypassEffect());
        else if (auto* effect = context->findInstalledEffect (id))
            effects.push_back (effect);
        else
            effects.push_back (context->getInvalidEffect());
    }
    return effects;
}

// Looks up each id, 0 and 1 included, and drops those not found, so positions need not match those
// of the other lists.
std::vector<VfxEffect*> DevicePatch::getModelEffects() const
{
    const auto context = PatchContext::get();
    std::vector<VfxEffect*> effects;
    for (uint32_t id : effectIds)
        if (auto* effect = context->findModelEffect (id))
            effects.push_back (effect);
    return effects;
}

bool DevicePatch::isContinuationSlot (uint32_t slot) const
{
    return slot < effectIds.size() && effectIds[slot] == 1;
}

int DevicePatch::getSlotSpanFlag (uint32_t i) const
{
    if (i >= units.size())
        return 0;
    // The id takes precedence over the stored span, so a continuation slot reports 2 whatever its
    // unit holds.
    if (isContinuationSlot (i))
        return 2;
    return units[i].span;
}

// A slot beyond the device's limit or the id list counts as empty; a continuation slot, with id 1,
// does not.
bool DevicePatch::isSlotEmpty (uint32_t unit) const
{
    return unit >= PatchContext::get()->getMaxEffectUnits() || unit >= effectIds.size() ||
           effectIds[unit] == 0;
}

bool DevicePatch::isUnitBitSet (uint32_t unit, uint32_t mask) const
{
    return bitSet (mask, unit) || unit >= PatchContext::get()->getMaxEffectUnits();
}

bool DevicePatch::isUnitFlagged (uint32_t unit) const
{
    const auto context = PatchContext::get();
    // This test comes before the range test, so on this device even a unit beyond the limit is
    // unflagged, while elsewhere it counts as flagged.
    if (context->getDeviceId() == unflaggedDeviceId)
        return false;
    return bitSet (params[18], unit) || unit >= context->getMaxEffectUnits();
}

int DevicePatch::firstFlaggedUnit() const
{
    if (PatchContext::get()->getDeviceId() == unflaggedDeviceId || slotCount == 0)
        return -1;

    // With params[18] at 0x0C, a slotCount of 3 gives unit 2, while a slotCount of 2 gives -1
    // because the set bits lie beyond the patch's slots.
    for (uint32_t unit = 0; unit < slotCount && unit < 32; ++unit)
        if (bitSet (params[18], unit))
            return (int) unit;
    return -1;
}

bool DevicePatch::testUnitParam6Bit (uint32_t unit, uint8_t paramIndex) const
{
    return paramIndex == 2 && unit < PatchContext::get()->getMaxEffectUnits() && units.size() >= 3 &&
           unit < slotCount && bitSet (params[6], unit);
}

bool DevicePatch::testCategory0BFlags() const
{
    const auto context = PatchContext::get();
    // With setting 10 off the patch values do not matter. With it on, params[3] must be nonzero,
    // and params[4] too when setting 11 is on.
    if (!context->getGlobalSetting10())
        return true;
    if (params[3] == 0)
        return false;
    return !context->getGlobalSetting11() || params[4] != 0;
}

bool DevicePatch::testUnitCategory0B (uint32_t unit) const
{
    const auto context = PatchContext::get();
    if (unit >= context->getMaxEffectUnits())
        return false;

    const auto ids = effectIdsOfEffects();
    const size_t at = context->getUnitIndexAtSlot ((uint8_t) unit);
    // Ids that were not resolved are missing from the list, so the index may lie past its end;
    // that counts as no category 0x0B effect.
    if (at >= ids.size() || categoryOf (ids[at]) != 0x0B)
        return false;

    if (!context->getGlobalSetting10())
        return true;
    // A set bit makes the answer false here: with only setting 10 on, 0x04 in params[3] rules out
    // unit 2. Setting 11 adds params[4] as a second mask that must be clear.
    if (!context->getGlobalSetting11())
        return !bitSet (params[3], unit);
    return !bitSet (params[3], unit) && !bitSet (params[4], unit);
}

bool DevicePatch::testUnitCategory1A (uint32_t unit, uint32_t effectId) const
{
    // For an id below this category the subtraction wraps to a large number found in no resource
    // row, so 0x0B000010 gives false.
    const uint32_t subId = effectId - 0x1A000000u;

    const auto ids = effectIdsOfEffects();
    // The cast would turn unit 0x100 into 0, so larger units take an index past the end and count
    // as holding nothing.
    const size_t at = unit <= 0xFF ? PatchContext::get()->getUnitIndexAtSlot ((uint8_t) unit) : ids.size();
    const bool holds1A = at < ids.size() && categoryOf (ids[at]) == 0x1A;
    const uint32_t currentSubId = holds1A ? ids[at] - 0x1A000000u : 0;

    // A taken resource is no conflict when the unit's present effect uses it too, as replacing
    // that effect frees it. Putting 0x1A000010 in place of 0x1A000013 ignores params[14], which
    // both use, but gives true if params[16] is nonzero.
    for (const auto& resource : category1AResources())
        if (uses (resource, subId) && params[resource.flagParam] != 0 &&
            !(holds1A && uses (resource, currentSubId)))
            return true;
    return false;
}
