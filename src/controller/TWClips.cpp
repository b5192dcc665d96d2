/*
 * Turns a run of units of the patch being edited into a clip file, reads such files back and
 * splices a clip into the patch again. A clip holds one raw EDTB record and one effect id per
 * slot, in step; the export builds that pairing and the import insists on it. Reading also
 * resolves the ids to effect records, which the compatibility tests work on. The import first
 * deletes empty slots when room is short, then rebuilds the patch bytes, stores the parsed result
 * in the model and only then has the device take it.
 */
#include "controller/TW.h"

#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchData.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/DeviceTables.h"
#include "constants/Utilities.h"
#include "controller/PatchCommandIds.h"

#include "platform/StagedFile.h"
#include <algorithm>

namespace
{
constexpr uint32_t invalidId = 0xFFFFFFFF;
// Follows the effect id of a spanning unit, so that ids stay in step with the slot records.
constexpr uint32_t secondSlotId = 1;

/** The slot position of unit k: each unit before it takes one slot, or two when it spans. */
uint32_t slotPosition (const DevicePatch& patch, size_t unit)
{
    uint32_t position = 0;
    // A unit past the end yields the slot total of the whole patch. With spans 0, 1, 0, unit 2
    // starts at slot 3.
    for (size_t i = 0; i < unit && i < patch.units.size(); ++i)
        position += 1u + patch.units[i].span;
    return position;
}
} // namespace

bool TW::effectSuitsDevice (const VfxEffect& effect) const
{
    const auto device = withModel ([] (const ControllerModel& m) { return m.globals.effectCompatibility; });
    return isVersionCompatible (effect.compatibility, device);
}

juce::File TW::writeClipFile (juce::File file, const ClipData& clip)
{
    const auto bytes = clip.toBytes();
    StagedFile staged (file);
    auto* out = staged.open();
    // The target counts as written only after the commit; a failure at any step returns an empty
    // File, which callers must test for.
    if (out == nullptr || !out->write (bytes.getData(), bytes.getSize()) ||
        !staged.finish ((juce::int64) bytes.getSize()) || !staged.commit())
    {
        debugLog ("ERROR writing clip file %s", file.getFullPathName().toRawUTF8());
        return {};
    }
    return file;
}

// The units form a half-open range, clamped to the patch. With spans 0, 1, 0, units 1 to 3 cover
// slots 1 to 4: three records, and three ids of which the second is the filler 1.
juce::File TW::createClipFromEditingPatch (juce::File file, const std::string& name, uint8_t firstUnit,
                                           uint8_t endUnit)
{
    const auto editing = getEditingPatch();
    if (!editing.has_value() || editing->rawData == nullptr)
        return {};
    const auto& patch = *editing;

    const auto unitCount = patch.units.size();
    const auto firstUnitIndex = std::min<size_t> (firstUnit, unitCount);
    const auto endUnitIndex = std::min<size_t> (endUnit, unitCount);
    const auto first = slotPosition (patch, firstUnitIndex);
    const auto end = slotPosition (patch, endUnitIndex);

    ClipData clip;
    clip.generationMask = patch.compatibility.generationMask;
    clip.modelMask = patch.compatibility.modelMask;
    clip.name = name;

    const auto& data = *patch.rawData;
    uint32_t size = 0, offset = 0;
    // Without the chunk each slot still gets a record, but an empty one; the import refuses such a
    // clip because its record size is 0.
    if (findPatchChunk (data, chunkTag ("EDTB"), &size, &offset) != nullptr && patch.slotCount != 0)
    {
        const size_t recordSize = size / patch.slotCount;
        // The chunk may claim more bytes than the data holds. With 24-byte records and 60 bytes
        // held, slot 2 keeps bytes 48 to 60 and slot 3 becomes empty.
        const size_t held = std::min<uint64_t> (size, data.getSize() - offset);
        const auto* bytes = static_cast<const uint8_t*> (data.getData()) + offset;
        for (size_t s = first; s < end; ++s)
        {
            // A record the data does not hold whole is cut, never read past the block.
            const auto from = std::min (held, s * recordSize);
            const auto to = std::min (held, (s + 1) * recordSize);
            clip.slotRecords.emplace_back (bytes + from, to - from);
        }
    }
    else
        for (size_t s = first; s < end; ++s)
            clip.slotRecords.emplace_back();

    for (size_t i = firstUnitIndex; i < endUnitIndex; ++i)
    {
        clip.effectIds.push_back (patch.units[i].effectId);
        if (patch.units[i].span != 0)
            clip.effectIds.push_back (secondSlotId);
    }

    return writeClipFile (file, clip);
}

// Succeeds without a current model too, but then no ids are resolved. Second-slot ids add no
// effect, so the effects can be fewer than the ids and must not be indexed by slot.
bool TW::readClipFile (const juce::File& file, ClipData* out)
{
    if (out == nullptr || !file.existsAsFile())
        return false;
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || data.getSize() == 0)
        return false;
    if (!ClipData::fromBytes (data, *out))
    {
        debugLog ("ERROR reading clip file %s : malformed", file.getFullPathName().toRawUTF8());
        return false;
    }

    auto* model = getCurrentModel();
    if (model == nullptr)
        return true;
    for (const auto id : out->effectIds)
    {
        if (id == secondSlotId)
            continue;
        // The registry is asked first; the shared bypass and invalid records serve only ids it
        // does not find.
        if (auto* effect = model->effects.findById (id, 0, false))
            out->effects.push_back (effect);
        else if (id == 0)
            out->effects.push_back (getBypassEffect());
        else if (id == invalidId)
            out->effects.push_back (getInvalidEffect());
    }
    return true;
}

bool TW::clipHasIncompatibleEffects (const ClipData& clip) const
{
    const auto device = withModel ([] (const ControllerModel& m) { return m.globals.patchCompatibility; });
    // Each mask needs at least one bit in common with the device: 0110 fits 0100, while a clip
    // mask of 0 fits nothing.
    if ((clip.generationMask & device.generationMask) == 0 || (clip.modelMask & device.modelMask) == 0)
        return true;

    for (const auto* effect : clip.effects)
    {
        if (effect == nullptr || effect->effectId == 0)
            continue;
        if (effect->effectId == invalidId || !effectSuitsDevice (*effect))
            return true;
    }
    return false;
}

// Strict on purpose of position: a single slot of the editing patch that refuses a single effect
// rejects the clip. With no resolved effects or no slots there is nothing to refuse, so the clip
// passes.
bool TW::isClipCompatible (const ClipData& clip) const
{
    if (clipHasIncompatibleEffects (clip))
        return false;
    const auto editing = getEditingPatch();
    if (!editing.has_value())
        return false;
    if (clip.effects.empty() || editing->slotCount == 0)
        return true;

    for (const auto* effect : clip.effects)
    {
        if (effect == nullptr)
            continue;
        for (uint32_t s = 0; s < editing->slotCount; ++s)
            if (!canPlaceEffectInUnit (effect->effectId, (uint8_t) s))
                return false;
    }
    return true;
}

// Answers for replacing whatever the slot holds now. The order of the tests matters, since the
// first category that matches decides.
bool TW::canPlaceEffectInUnit (uint32_t effectId, uint8_t slot) const
{
    if (effectId == invalidId)
        return false;
    // A copy: the patch's queries ask PatchContext, whose answers take the model lock.
    const auto editing = getEditingPatch();
    if (!editing.has_value())
        return false;
    const auto& patch = *editing;
    const bool embedded = isEmbedded();

    // A slot past the ids means growing the patch, which needs a connected device and fewer ids
    // than the limit.
    if (slot >= patch.effectIds.size())
    {
        const size_t limit = embedded ? 11 : 9;
        if (getState() != DeviceState::Connected || patch.effectIds.size() >= limit)
            return false;
    }

    const auto current = slot < patch.effectIds.size() ? DevicePatch::categoryOf (patch.effectIds[slot]) : 0u;
    const auto category = DevicePatch::categoryOf (effectId);

    // Comes before the same-category shortcut, so one 0x1A effect replacing another is still
    // tested.
    if (category == 0x1A)
        return !patch.testUnitCategory1A (slot, effectId);
    // A swap within a category adds no further effect of it. With a 0x1F effect in slot 2,
    // params[5] is 4: another 0x1F is accepted in slot 2 here but refused in slot 3 below.
    if (category == current)
        return category != 0x0B || !patch.testUnitCategory0B (slot);
    if (category == 0x0B)
        return !patch.testCategory0BFlags();
    if (category == 0x1F)
        return patch.params[5] == 0;
    if (category == 0x1E)
        return patch.params[6] == 0;
    if (category == 0x04 && embedded)
    {
        const auto unit = patch.firstFlaggedUnit();
        // A slot past the ids holds nothing.
        return unit < 0 || (size_t) unit >= patch.effectIds.size() || patch.effectIds[(size_t) unit] == 0;
    }
    return true;
}

namespace
{
// Least significant byte first. The caller must make sure that four bytes exist from this position
// on.
uint32_t readU32 (const std::vector<uint8_t>& d, size_t at)
{
    return (uint32_t) d[at] | ((uint32_t) d[at + 1] << 8) | ((uint32_t) d[at + 2] << 16) |
           ((uint32_t) d[at + 3] << 24);
}

void writeU32 (std::vector<uint8_t>& d, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        d[at + i] = (uint8_t) ((value >> (8 * i)) & 0xFF);
}

/** All ones from bit `from` up, in 32 bits. */
uint32_t onesFrom (uint32_t from)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard. From 4 the result is
    // 0xFFFFFFF0.
    return from >= 32 ? 0u : (0xFFFFFFFFu << from);
}

/** The bit of a slot, none past 32 bits. */
uint32_t slotBit (uint32_t slot)
{
    return slot >= 32 ? 0u : (1u << slot);
}

/** Which of the four category-0x1A resources (patch values 14 to 17) the id takes. */
bool takesResource (size_t parameter, uint32_t id)
{
    static const std::vector<uint32_t> offsets[4] = {
        { 0, 2, 3, 5, 16, 19 }, { 1, 2, 4, 5 }, { 0, 2, 6, 8, 16, 22 }, { 1, 2, 7, 8 }
    };
    // An id below the base wraps to a huge distance and matches no list. Id 0x1A000015 has
    // distance 5 and takes the resources of values 14 and 15 only. The parameter must lie between
    // 14 and 17.
    const auto distance = id - 0x1A000010u;
    const auto& list = offsets[parameter - 14];
    return std::find (list.begin(), list.end(), distance) != list.end();
}

/** Packs the values into the first `keep` bytes of the chunk's data, when the patch has the chunk. */
void storeValues (std::vector<uint8_t>& bytes, const char (&tag)[5], const std::array<uint32_t, 26>& values,
                  int count, const std::vector<int>& widths, size_t packedSize, size_t keep)
{
    const juce::MemoryBlock block (bytes.data(), bytes.size());
    uint32_t size = 0, offset = 0;
    if (findPatchChunk (block, chunkTag (tag), &size, &offset) == nullptr)
        return;
    std::vector<uint8_t> packed (packedSize, 0);
    packBitFields (packed.data(), values.data(), count, &widths);
    // The copy stays inside both the chunk and the data. Bytes of the chunk beyond the kept length
    // retain their old content, as with PRM2, where 26 of 32 packed bytes are stored.
    const auto room = std::min<size_t> ({ keep, size, bytes.size() - offset });
    std::copy (packed.begin(), packed.begin() + (std::ptrdiff_t) room, bytes.begin() + offset);
}
} // namespace

bool TW::importClipIntoEditingPatch (const ClipData& clip, uint8_t afterUnit)
{
    auto editing = getEditingPatch();
    if (!editing.has_value() || clip.slotRecords.empty() || editing->rawData == nullptr)
        return false;

    // Records and ids travel pairwise and must match the patch's own records: anything else would
    // splice a corrupt patch and send it to the device.
    const auto recordSize = clip.slotRecords[0].getSize();
    const auto N = clip.slotRecords.size();
    const auto M = clip.effectIds.size();
    if (M != N || recordSize == 0)
        return false;
    // The splice copies the same number of bytes from each record, so a shorter one would be read
    // past its end.
    for (const auto& record : clip.slotRecords)
        if (record.getSize() != recordSize)
            return false;
    {
        uint32_t size = 0, offset = 0;
        if (findPatchChunk (*editing->rawData, chunkTag ("EDTB"), &size, &offset) == nullptr)
            return false;
        const auto ownSize =
            editing->slotCount != 0 ? size / editing->slotCount : PatchLayout::slotRecordSize;
        if (ownSize != recordSize)
            return false;
    }

    const auto unitAfter = (uint8_t) (afterUnit + 1);
    // P is the slot where the clip goes in. A unit past the end appends the clip; afterUnit 255
    // wraps to 0 and puts it in front.
    uint32_t P = slotPosition (*editing, std::min<size_t> (unitAfter, editing->units.size()));

    const auto limit =
        withModel ([] (const ControllerModel& m) { return m.globals.patchCompatibility.version; });
    // Signed, because spare room makes it negative. With 8 slots, a clip of 3 and a limit of 9,
    // two slots must go.
    const auto surplus = (int64_t) editing->slotCount + (int64_t) M - (int64_t) limit;
    if (surplus >= 1)
    {
        std::vector<uint32_t> empty;
        for (uint32_t s = 0; s < editing->effectIds.size(); ++s)
            if (editing->effectIds[s] == 0)
                empty.push_back (s);
        // Checked before the first deletion, so a clip that cannot fit leaves the patch untouched.
        if ((int64_t) empty.size() < surplus)
            return false;

        const bool second = isSecondGeneration();
        const auto module = patchModuleFor (isEmbedded());
        for (int64_t k = 0; k < surplus; ++k)
        {
            // Deleting from the highest slot down keeps the remaining indexes valid. With empty
            // slots 2, 5 and 7 and a surplus of 2, slot 7 goes first, then 5.
            const auto slot = empty[empty.size() - 1 - (size_t) k];
            CommandRequest request;
            request.commandId = second ? PatchCommandIds::paramChange2 : PatchCommandIds::paramChange;
            // The slot travels as two 7-bit halves, low one first: 130 becomes 2 and 1.
            request.args = { 0, module, 8, (uint8_t) (slot & 0x7F), (uint8_t) ((slot >> 7) & 0x7F), 0, 0, 0 };
            // The views must not see the patches in between; they are told once the import is done.
            enabled = false;
            try
            {
                executeCommand (request);
            }
            catch (const std::exception& e)
            {
                enabled = true;
                debugLog ("ERROR deleting slot %u for a clip import : %s", (unsigned) slot, e.what());
                return false;
            }
            enabled = true;
            // A slot removed in front of the insertion point pulls it down. With P at 6, deleting
            // 7 changes nothing and deleting 5 makes it 5.
            if (slot < P)
                --P;
        }
        // The copy taken at the start predates the deletions, so its bytes and masks no longer
        // apply.
        editing = getEditingPatch();
        if (!editing.has_value() || editing->rawData == nullptr)
            return false;
    }

    const auto* raw = static_cast<const uint8_t*> (editing->rawData->getData());
    std::vector<uint8_t> bytes (raw, raw + editing->rawData->getSize());

    // The records first, behind the ids, so that the ids' insertion below moves them as a whole.
    uint32_t chunkLength = 0, D = 0;
    // The chunk's length stands in the four bytes before its data, so D must be at least 4.
    if (findPatchChunk (*editing->rawData, chunkTag ("EDTB"), &chunkLength, &D) == nullptr || D < 4)
        return false;
    const auto T = N * recordSize;
    const auto recordsAt = (size_t) D + (size_t) P * recordSize;
    if (recordsAt > bytes.size())
        return false;
    std::vector<uint8_t> records;
    for (const auto& record : clip.slotRecords)
    {
        const auto* r = static_cast<const uint8_t*> (record.getData());
        records.insert (records.end(), r, r + recordSize);
    }
    bytes.insert (bytes.begin() + (std::ptrdiff_t) recordsAt, records.begin(), records.end());
    // Must happen before the ids go in, because their insertion shifts the chunk and D then points
    // to the wrong place.
    writeU32 (bytes, D - 4, chunkLength + (uint32_t) T);
    // Three records of 24 bytes add 72 bytes, and their ids 12, so the total grows by 84.
    writeU32 (bytes, PatchLayout::totalSizeOffset,
              readU32 (bytes, PatchLayout::totalSizeOffset) + (uint32_t) (T + 4 * M));
    bytes[0x0C] = (uint8_t) (bytes[0x0C] + M);
    for (size_t k = 0; k < M; ++k)
    {
        // The ids start at 0x24 with four bytes per slot. With P at 2 the first goes to 0x2C and
        // the next to 0x30, which keeps the clip's order.
        const auto at = (size_t) 0x24 + 4 * ((P + k) % 256);
        if (at > bytes.size())
            return false;
        uint8_t id[4];
        for (size_t i = 0; i < 4; ++i)
            id[i] = (uint8_t) ((clip.effectIds[k] >> (8 * i)) & 0xFF);
        bytes.insert (bytes.begin() + (std::ptrdiff_t) at, id, id + 4);
    }

    // The unit masks: the bits at and above P move up by M, then the new slots are marked.
    auto params = editing->params;
    const bool prm2 = highestSetBit (editing->compatibility.generationMask) > 0;
    std::vector<size_t> masks = { 0, 1, 2, 3, 4, 5, 6 };
    if (prm2)
        masks.insert (masks.end(), { 14, 15, 16, 17, 18 });
    for (const auto f : masks)
    {
        // With P at 2, M at 3 and a mask of 0110, the low part 0010 stays and 0100 moves to
        // 100000, giving 100010.
        const auto high = params[f] & onesFrom (P);
        const auto low = params[f] & ~onesFrom (P);
        params[f] = (M >= 32 ? 0u : (high << M)) | low;
    }
    for (size_t k = 0; k < M; ++k)
    {
        const auto id = clip.effectIds[k];
        const auto b = slotBit (P + (uint32_t) k);
        if (id == 1)
            continue;
        switch (DevicePatch::categoryOf (id))
        {
            case 0x1F:
                params[5] |= b;
                break;
            case 0x1E:
                params[6] |= b;
                break;
            case 0x0B:
                // The first 0x0B effect takes params[3] and later ones collect in params[4]. From
                // zero, such effects in slots 2 and 4 give 4 and 16.
                if (params[3] != 0)
                    params[4] |= b;
                else
                    params[3] = b;
                break;
            case 0x04:
                if (prm2 && params[18] != 0)
                    params[18] = b;
                break;
            case 0x1A:
                if (prm2)
                    for (size_t f = 14; f <= 17; ++f)
                        if (takesResource (f, id))
                            params[f] |= b;
                break;
            default:
                break;
        }
    }
    // The chunk is looked up again in the grown bytes, so the earlier insertions do not matter
    // here.
    if (prm2)
        storeValues (bytes, "PRM2", params, 26, prm2FieldWidths, 32, 26);
    else
        storeValues (bytes, "PPRM", params, 12, pprmFieldWidths, 12, 12);

    DevicePatch spliced;
    // Parsing rebuilds the patch's fields from the new bytes, and nothing reaches the model unless
    // it succeeds.
    if (!parsePatchData (juce::MemoryBlock (bytes.data(), bytes.size()), spliced))
        return false;

    const bool stored = withModel (
        [&spliced] (ControllerModel& m)
        {
            auto& bank = m.patchBank;
            // Checked again here because a disconnect clears the patches and sets this index to
            // -1.
            if (bank.editingIndex < 0 || (size_t) bank.editingIndex >= bank.patches.size())
                return false;
            auto& target = bank.patches[(size_t) bank.editingIndex];
            // The patch keeps its place in the bank; the spliced bytes replace only its content.
            spliced.index = target.index;
            spliced.changed = 1;
            target = spliced;
            return true;
        });
    if (!stored)
        return false;

    // The device takes the spliced patch as an import into its edit buffer.
    CommandRequest import;
    import.commandId = PatchCommandIds::patchImportClipboard;
    try
    {
        // The request carries just the command id, so the patch has to be in the model beforehand.
        executeCommand (import);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR sending an imported clip : %s", e.what());
        return false;
    }
    notify ([] (TonewrightDeviceDelegate* d) { d->editingPatchChanged(); });
    return true;
}
