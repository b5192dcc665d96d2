/*
 * Fills a pedal record from one slot of a patch and writes single parameter values into the
 * editing patch. GetEffect first copies the patch, display parameters and tempo under the model
 * lock, then resolves the slot to a unit and copies that effect's fields under a second lock. From
 * these copies it sets the identity fields, the flags, the on state and finally the knobs, whose
 * numbering depends on the flags. storeEffectParamValue changes the model alone and sends nothing.
 */
#include "controller/TW.h"

#include "constants/Utilities.h"

#include <string>

namespace
{
constexpr uint32_t specialEffectId = 0x0BFFFFF0;
constexpr size_t knobCount = 4;

// Stores in first the index of the earliest record with the bit set; when there is none, first
// keeps its old value. Pass null when only the answer matters.
bool anyRecordHasBit (const std::vector<VfxEffect::DeviceParam>& records, unsigned bit, size_t* first)
{
    for (size_t i = 0; i < records.size(); ++i)
        if ((records[i].value >> bit) & 1u)
        {
            if (first != nullptr)
                *first = i;
            return true;
        }
    return false;
}
} // namespace

bool TW::GetEffect (EffectPedalData& record, uint8_t slot, uint32_t patchIndex)
{
    // Copies under the model lock: the reply handlers rewrite the patches, the display parameters and
    // the parameter records on the MIDI input thread meanwhile.
    struct Snapshot
    {
        int32_t index = -1;
        bool found = false;
        DevicePatch patch;
        std::vector<FxParamInfo> displayParams;
        uint32_t tempo = 0;
    };
    const auto snapshot = withModel (
        [patchIndex] (const ControllerModel& m)
        {
            Snapshot s;
            const auto& bank = m.patchBank;
            // The value editingPatchIndex stands for whichever patch is being edited; other values
            // are bank positions. The sign is tested before the cast to size_t, because -1 would
            // turn into a huge index.
            s.index = patchIndex == editingPatchIndex ? bank.editingIndex : (int32_t) patchIndex;
            if (s.index >= 0 && (size_t) s.index < bank.patches.size())
            {
                s.found = true;
                s.patch = bank.patches[(size_t) s.index];
                s.displayParams = m.displayParams;
                s.tempo = m.globals.tempo;
            }
            return s;
        });
    if (!snapshot.found)
    {
        debugLog ("Error in GetEffect: invalid patch index [%d]", (int) snapshot.index);
        return false;
    }
    const auto& patch = snapshot.patch;

    // Outside the lock: the patch's queries ask PatchContext, whose answers take it again.
    const uint32_t unitIndex = getUnitIndexAtSlot (slot);
    const auto effects = patch.getEffects();
    if (effects.size() <= unitIndex)
    {
        debugLog ("Error in GetEffect: <fx.size() [%d] <= effectIx [%d]>", (int) effects.size(),
                  (int) unitIndex);
        return false;
    }

    auto* effect = effects[unitIndex];
    struct EffectCopy
    {
        uint32_t effectId = 0;
        uint32_t infoFlags = 0;
        std::string secondName;
        std::vector<VfxEffect::DeviceParam> deviceParams;
    };
    // One locked step copies the effect's fields together, so the knob loop below works on
    // parameter records that can't change between iterations.
    const auto fx = withModel (
        [effect] (const ControllerModel&) {
            return EffectCopy{ effect->effectId, effect->infoFlags, effect->secondName,
                               effect->deviceParams };
        });

    record.name = effect->getName (false);
    record.secondName = fx.secondName;
    record.effectId = fx.effectId;
    record.category = DevicePatch::categoryOf (fx.effectId);
    record.unitIndex = unitIndex;
    record.slot = slot;
    record.filled = 1;

    // A false return here comes after the name, id, category and filled have been written, while
    // the earlier false returns leave the record untouched.
    if (patch.units.size() <= unitIndex)
    {
        debugLog ("Error in GetEffect: <patch.unitParams.size() [%d] <= effectIx [%d]>",
                  (int) patch.units.size(), (int) unitIndex);
        return false;
    }
    const auto& unit = patch.units[unitIndex];
    const bool secondSlot = patch.isContinuationSlot (slot);

    record.on = unit.enabled;
    record.secondFlag = unit.second;

    uint32_t flags = 0;
    // Bits are only ever added, so the order of these calls doesn't matter; flags starts at 0, and
    // nothing carries over from the record's previous contents.
    const auto set = [&flags] (bool condition, uint32_t bit)
    {
        if (condition)
            flags |= bit;
    };
    set (patch.isSlotEmpty (slot), EffectPedalData::slotEmpty);
    set (patch.isUnitBitSet (slot, patch.params[0]), EffectPedalData::unitMask0);
    set (patch.isUnitBitSet (slot, patch.params[1]), EffectPedalData::unitMask1);
    set (patch.isUnitBitSet (slot, patch.params[2]), EffectPedalData::unitMask2);
    set (patch.isUnitBitSet (slot, patch.params[6]), EffectPedalData::tempoMask);
    set ((fx.infoFlags & 1u) != 0, EffectPedalData::effectInfo0);
    // The second slot of a two-slot looper carries no mask bit of its own.
    set (patch.isUnitBitSet (slot, patch.params[5]) ||
             (secondSlot && slot > 0 && patch.isUnitBitSet (slot - 1u, patch.params[5])),
         EffectPedalData::looper);
    set ((fx.infoFlags & 4u) != 0, EffectPedalData::effectInfo2);
    set (patch.testUnitCategory0B (slot), EffectPedalData::category0B);
    set (fx.effectId == specialEffectId, EffectPedalData::specialEffect);
    record.flags = flags;

    const auto& display = snapshot.displayParams;
    // The second slot of a pair reads the state held by the slot before it. When the slot lies
    // beyond the display parameters, the record keeps the looper state it came with, and the on
    // state below is then derived from that.
    if (slot < display.size())
        record.looperState = display[secondSlot && slot > 0 ? slot - 1u : slot].looperState;

    // Flips the lowest bit: a second flag of 0 gives 1, and 1 gives 0.
    record.secondFlagCleared = (uint8_t) (record.secondFlag ^ 1u);
    // For a looper the on state taken from the unit above is replaced by its running state: on
    // means above idle and not stopped.
    if ((flags & EffectPedalData::looper) != 0)
        record.on =
            record.looperState > FxParamInfo::idle && record.looperState != FxParamInfo::stopped ? 1 : 0;

    const auto& ranges = fx.deviceParams;
    // Counts the records with bit 12 set; the knob loop uses the count as an offset when the
    // unit's second flag is in force.
    size_t sharedCount = 0;
    for (const auto& range : ranges)
        sharedCount += ((range.value >> 12) & 1u) != 0 ? 1u : 0u;
    const bool hasBit15 = anyRecordHasBit (ranges, 15, nullptr);

    // A record that arrives with knobs is updated in place and extended as needed: with two knobs
    // present, 0 and 1 are overwritten and 2 and 3 appended.
    const bool overwrite = !record.knobs.empty();
    for (size_t i = 0; i < knobCount; ++i)
    {
        // Maps a knob position to a parameter index. Knob 2 of a first slot starts at 2, that of a
        // second slot at 2 + 4 = 6; an active second flag with three shared records makes this 9,
        // and a record with bit 15 takes one off again, leaving 8.
        int p = (int) i + (secondSlot ? 4 : 0);
        if ((flags & EffectPedalData::effectInfo2) != 0 && record.secondFlag != 0)
            p += (int) sharedCount;
        if (secondSlot && hasBit15)
            p -= 1;
        size_t first = 0;
        // The last knob belongs to a marked record, if there is one, wherever it lies in the list:
        // bit 15 marks it for the first slot, bit 16 for the second. This replaces the index
        // computed above.
        if (i == 3 && anyRecordHasBit (ranges, secondSlot ? 16u : 15u, &first))
            p = (int) first;

        const bool inPlace = overwrite && i < record.knobs.size();
        EffectKnobData knob = inPlace ? record.knobs[i] : EffectKnobData();
        knob.parameterIndex = (uint8_t) p;

        // The shown texts are looked up by knob position i, whereas range and value below go by
        // parameter index p. Without a shown entry the knob keeps the texts it had.
        if (slot < display.size() && i < display[slot].params.size())
        {
            const auto& shown = display[slot].params[i];
            knob.name = shown.name;
            knob.valueText = shown.valueText;
            knob.noteCode = shown.noteCode;
            knob.noteMultiplier = shown.noteMultiplier;
            knob.flag1 = shown.flag1;
            knob.flag2 = shown.flag2;
            knob.flag3 = shown.flag3;
        }

        const bool tempo = p >= 0 && patch.testUnitParam6Bit (slot, (uint8_t) p);
        knob.tempo = tempo ? 1 : 0;
        // An index past the effect's records names the knob "Dummy", replacing any shown name.
        // With three records and no bit 15 among them, this happens to knob 3 of a first slot.
        if (p >= 0 && (size_t) p < ranges.size())
        {
            knob.range = ranges[(size_t) p];
            if (tempo)
            {
                // A tempo-driven knob gives the tempo from the snapshot instead of the unit's own
                // parameter, and its text replaces the shown one: 120 becomes "120".
                knob.value = snapshot.tempo;
                knob.valueText = std::to_string (snapshot.tempo);
            }
            else if ((size_t) p < unit.params.size())
                knob.value = unit.params[(size_t) p];
            // A parameter record past the unit's params: the knob keeps its value.
        }
        else
            knob.name = "Dummy";

        if (inPlace)
            record.knobs[i] = std::move (knob);
        else
            record.knobs.push_back (std::move (knob));
    }
    return true;
}

// Returns false and changes nothing when no patch is being edited or when the unit or parameter
// index is out of range. The checks and the write share one lock, so the patch can't be replaced
// between them. The value isn't compared with the parameter's range.
bool TW::storeEffectParamValue (uint8_t unit, uint8_t parameterIndex, uint32_t value)
{
    return withModel (
        [=] (ControllerModel& m)
        {
            auto& bank = m.patchBank;
            if (bank.editingIndex < 0 || (size_t) bank.editingIndex >= bank.patches.size())
                return false;
            auto& units = bank.patches[(size_t) bank.editingIndex].units;
            if (unit >= units.size() || parameterIndex >= units[unit].params.size())
                return false;
            units[unit].params[parameterIndex] = value;
            return true;
        });
}

uint32_t TW::getGlobalTempo() const
{
    return withModel ([] (const ControllerModel& m) { return (uint32_t) m.globals.tempo; });
}
