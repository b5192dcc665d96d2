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
    size_t available = 0; // the stated size, as far as the block holds it
};

Chunk findChunkFrom (const juce::MemoryBlock& block, uint64_t from, uint32_t tag)
{
    Chunk chunk;
    if (from > (uint64_t) INT_MAX)
        return chunk;

    uint32_t dataOffset = 0;
    chunk.data = findChunk (block, (int) from, tag, &chunk.statedSize, &dataOffset);
    if (chunk.data != nullptr)
        chunk.available = (size_t) std::min<uint64_t> (chunk.statedSize, block.getSize() - dataOffset);
    return chunk;
}
} // namespace

bool unpackEffectSlots (const uint8_t* edtbData, size_t size, DevicePatch& patch)
{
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
            if (unit > 0)
                patch.units[unit - 1].span = 1;
            continue;
        }

        if (patch.units.size() == unit)
            patch.units.emplace_back();

        auto& u = patch.units[unit];
        u.effectId = effectId;
        u.enabled = (effectId != 0 && DevicePatch::categoryOf (effectId) != 0x1E) ? (uint8_t) fields[0] : 0;
        u.span = 0;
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

    uint32_t totalSize = 0;
    if (size < 4 || findChunk (data, 0, ptcfTag, &totalSize) == nullptr)
        return fail (whyNot, "Patch data: no PTCF tag");

    if (size < PatchLayout::effectIdsOffset)
        return fail (whyNot, "Patch data: too short for its header");

    const uint32_t slotCount = readU32 (bytes + PatchLayout::slotCountOffset);
    const uint64_t chunksStart = PatchLayout::chunksOffset (slotCount);
    if (chunksStart > size)
        return fail (whyNot, "Patch data: too short for its " + std::to_string (slotCount) + " effect ids");

    // The packed data is edited in place later, so it must hold at least its header and ids; bytes
    // beyond what was received would not be patch data.
    if (totalSize < chunksStart || totalSize > size)
        return fail (whyNot, "Patch data: total size " + std::to_string (totalSize) + " outside the " +
                                 std::to_string (size) + " bytes received");

    if (size < PatchLayout::minimumSize)
        return fail (whyNot, "Patch data: too short");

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

    // Chunks are looked for after the ids only, so that no name or id is taken for a tag.
    const bool english = PatchContext::get().isEnglish();
    const Chunk comment = findChunkFrom (data, chunksStart, english ? englishCommentTag : japaneseCommentTag);
    if (comment.data == nullptr)
        return fail (whyNot,
                     english ? "Patch data: no TXE1 comment chunk" : "Patch data: no TXJ1 comment chunk");

    result.comment = readFixedString (comment.data, (int) std::min<size_t> (comment.available, INT_MAX));
    if (!english)
        result.comment = convertShiftJisUtf8 (result.comment, true);

    const Chunk slots = findChunkFrom (data, chunksStart, slotTableTag);
    if (slots.data != nullptr)
    {
        const uint64_t needed = (uint64_t) slotCount * PatchLayout::slotRecordSize;
        if (needed > slots.available)
            return fail (whyNot,
                         "Patch data: EDTB chunk too short for " + std::to_string (slotCount) + " slots");

        unpackEffectSlots (slots.data, slots.available, result);
    }

    const int generation = highestSetBit (result.compatibility.generationMask);
    if (generation <= 1)
    {
        const bool second = generation == 1;
        const uint64_t searchFrom = std::max<uint64_t> (
            40 + (uint64_t) (slots.data != nullptr ? slots.statedSize : comment.statedSize), chunksStart);
        const Chunk values =
            findChunkFrom (data, searchFrom, second ? secondGenerationParamsTag : firstGenerationParamsTag);
        if (values.data != nullptr)
        {
            const auto& widths = second ? prm2FieldWidths : pprmFieldWidths;
            unpackBitFields (values.data, values.available, result.params.data(), (int) widths.size(),
                             widths);
        }
    }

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
