/*
 * Reads packed patch bytes into a DevicePatch, and finds single chunks for code that edits such
 * bytes in place. loadPatchFile hands a file's bytes to parsePatchData, which checks the header,
 * reads the fixed fields and ids by offset, then looks up each chunk by tag through
 * findPatchChunkIn. The work is done on a copy of the caller's record that is assigned back as the
 * last step, so an early failure leaves the caller's record alone. unpackEffectSlots turns slot
 * records into units, which can be fewer than the slots.
 */
#include "catalogue/formats/PatchData.h"

#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchContext.h"
#include "constants/DeviceTables.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr uint32_t ptcfTag = chunkTag ("PTCF");
constexpr uint32_t englishCommentTag = chunkTag ("TXE1");
constexpr uint32_t japaneseCommentTag = chunkTag ("TXJ1");
constexpr uint32_t slotTableTag = chunkTag ("EDTB");
constexpr uint32_t secondGenerationParamsTag = chunkTag ("PRM2");
constexpr uint32_t firstGenerationParamsTag = chunkTag ("PPRM");

constexpr size_t slotFieldCount = 21;
constexpr size_t unitParamCount = 19;

// Returning false lets each check report and fail in one return statement; a caller that passed
// null gets no text.
bool fail (std::string* whyNot, const std::string& text)
{
    if (whyNot != nullptr)
        *whyNot = text;
    return false;
}

struct Chunk
{
    const uint8_t* data = nullptr;
    uint32_t statedSize = 0;
    size_t available = 0; // the stated size, as far as the patch holds it
};

// The walk ends at the total size, so a chunk never reaches into a dump's padding.
Chunk findPatchChunkIn (const juce::MemoryBlock& data, uint32_t totalSize, uint32_t tag)
{
    Chunk chunk;
    uint32_t dataOffset = 0;
    chunk.data = findPatchChunk (data, tag, &chunk.statedSize, &dataOffset);
    // The stated size may run past the patch, so it is cut: a chunk that states 500 bytes and
    // whose data starts at 300 in a patch of 400 has 100 available. The subtraction relies on
    // dataOffset lying within totalSize.
    if (chunk.data != nullptr)
        chunk.available = (size_t) std::min<uint64_t> (chunk.statedSize, totalSize - (uint64_t) dataOffset);
    return chunk;
}
} // namespace

const uint8_t* findPatchChunk (const juce::MemoryBlock& data, uint32_t tag, uint32_t* outSize,
                               uint32_t* outDataOffset)
{
    const size_t size = data.getSize();
    if (size < PatchLayout::effectIdsOffset)
        return nullptr;

    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    // The sum is 64-bit: a corrupt count of 0xFFFFFFFF gives 36 + 4 * 4294967295 = 17179869216,
    // which the test below rejects, where 32 bits would wrap to a small offset.
    const uint64_t chunksStart = PatchLayout::chunksOffset (readU32 (bytes + PatchLayout::slotCountOffset));
    const uint64_t end = std::min<uint64_t> (readU32 (bytes + PatchLayout::totalSizeOffset), size);
    if (chunksStart > end)
        return nullptr;

    return findChunkInRun (data, (size_t) chunksStart, (size_t) end, tag, outSize, outDataOffset);
}

bool unpackEffectSlots (const uint8_t* edtbData, size_t size, DevicePatch& patch)
{
    // Counts the units read so far and falls behind slot at each widening slot: ids 5, 1, 7 give
    // unit 0 with span 1 and unit 1 with span 0.
    size_t unit = 0;
    for (uint64_t slot = 0; slot < patch.slotCount; ++slot)
    {
        const uint64_t start = slot * PatchLayout::slotRecordSize;
        if (start >= size)
            break;

        uint32_t fields[slotFieldCount] = {};
        unpackBitFields (edtbData + start, (size_t) (size - start), fields, (int) slotFieldCount,
                         edtbFieldWidths);

        const uint32_t effectId = fields[1];
        if (effectId == 1)
        {
            // A widening slot with no unit before it is ignored; the test also keeps unit - 1 from
            // wrapping.
            if (unit > 0)
                patch.units[unit - 1].span = 1;
            continue;
        }

        if (patch.units.size() == unit)
            patch.units.emplace_back();

        auto& u = patch.units[unit];
        u.effectId = effectId;
        // The stored switch is taken over only for a nonzero id outside category 0x1E; otherwise
        // the unit reads as disabled, whatever the data says.
        u.enabled = (effectId != 0 && DevicePatch::categoryOf (effectId) != 0x1E) ? (uint8_t) fields[0] : 0;
        u.span = 0;
        // Fields 0 and 1 are the switch and the id; the other 19 of the 21 become the parameters.
        u.params.assign (fields + 2, fields + 2 + unitParamCount);
        ++unit;
    }

    // A patch read again with fewer units must not keep the old ones after them.
    patch.units.resize (unit);
    return true;
}

bool parsePatchData (const juce::MemoryBlock& data, DevicePatch& patch, std::string* whyNot)
{
    const size_t size = data.getSize();
    const auto* bytes = static_cast<const uint8_t*> (data.getData());

    // The tag opens the data: "PTCF" typed into the name is not a patch.
    if (size < 4 || readU32 (bytes) != ptcfTag)
        return fail (whyNot, "Patch data: no PTCF tag");

    if (size < PatchLayout::effectIdsOffset)
        return fail (whyNot, "Patch data: too short for its header");

    const uint32_t totalSize = readU32 (bytes + PatchLayout::totalSizeOffset);

    const uint32_t slotCount = readU32 (bytes + PatchLayout::slotCountOffset);
    const uint64_t chunksStart = PatchLayout::chunksOffset (slotCount);
    // Must pass before the ids are reserved and read below: slotCount comes straight from the data
    // and could otherwise ask for gigabytes and reads past the block.
    if (chunksStart > size)
        return fail (whyNot, "Patch data: too short for its " + std::to_string (slotCount) + " effect ids");

    // The packed data is edited in place later, so it must hold at least its header and ids; bytes
    // beyond what was received would not be patch data.
    if (totalSize < chunksStart || totalSize > size)
        return fail (whyNot, "Patch data: total size " + std::to_string (totalSize) + " outside the " +
                                 std::to_string (size) + " bytes received");

    if (totalSize < PatchLayout::minimumSize)
        return fail (whyNot, "Patch data: too short");

    // Starting from the caller's record keeps what the data does not carry, and gives
    // unpackEffectSlots the existing units to reuse.
    DevicePatch result = patch;
    result.slotCount = slotCount;
    result.name = readFixedString (bytes + PatchLayout::nameOffset, PatchLayout::nameLength);
    result.compatibility.generationMask = readU32 (bytes + PatchLayout::generationMaskOffset);
    result.compatibility.version = bytes[PatchLayout::slotCountOffset];
    result.compatibility.modelMask = readU64 (bytes + PatchLayout::modelMaskOffset);

    result.effectIds.clear();
    result.effectIds.reserve (slotCount);
    for (uint32_t slot = 0; slot < slotCount; ++slot)
        result.effectIds.push_back (readU32 (bytes + PatchLayout::effectIdsOffset + 4 * (size_t) slot));

    // A patch may lack the comment of the user's language (or any comment): it still has its
    // name, ids and units, and the device's patch replies rely on them.
    const bool english = PatchContext::get()->isEnglish();
    const Chunk comment =
        findPatchChunkIn (data, totalSize, english ? englishCommentTag : japaneseCommentTag);
    result.comment = readFixedString (comment.data, (int) std::min<size_t> (comment.available, INT_MAX));
    if (!english)
        result.comment = convertShiftJisUtf8 (result.comment, true);

    const Chunk slots = findPatchChunkIn (data, totalSize, slotTableTag);
    if (slots.data != nullptr)
    {
        // unpackEffectSlots accepts records cut short, but a patch must hold them whole: 6 slots
        // need 6 * 24 = 144 bytes.
        const uint64_t needed = (uint64_t) slotCount * PatchLayout::slotRecordSize;
        if (needed > slots.available)
            return fail (whyNot,
                         "Patch data: EDTB chunk too short for " + std::to_string (slotCount) + " slots");

        unpackEffectSlots (slots.data, slots.available, result);
    }

    const int generation = highestSetBit (result.compatibility.generationMask);
    // The tag and the field widths must be chosen by the same test, or values would be cut at the
    // wrong bits. Above generation 1 the params stay as copied from the caller's record.
    if (generation <= 1)
    {
        const Chunk values = findPatchChunkIn (
            data, totalSize, generation == 1 ? secondGenerationParamsTag : firstGenerationParamsTag);
        if (values.data != nullptr)
        {
            const auto& widths = generation == 1 ? prm2FieldWidths : pprmFieldWidths;
            unpackBitFields (values.data, values.available, result.params.data(), (int) widths.size(),
                             widths);
        }
    }

    // A new block, so later edits in place do not reach a block that other copies of the record
    // still share. It starts at the first byte, so chunk offsets stay the same.
    result.rawData = std::make_shared<juce::MemoryBlock> (data.getData(), (size_t) totalSize);
    patch = result;
    return true;
}

bool loadPatchFile (const juce::File& file, DevicePatch& patch, std::string* whyNot)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || data.isEmpty())
        return fail (whyNot, "Patch file: cannot read " + file.getFullPathName().toStdString());

    return parsePatchData (data, patch, whyNot);
}
