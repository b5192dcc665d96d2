/*
 * Collects the parts of a patch through chained calls that only store them; bytes() does the
 * writing. It builds the chunks first, because the header in front of them states the total size.
 * An override replaces one stated number and leaves the content alone, so a test can make a header
 * or table disagree with its data.
 */
#include "support/PatchBuilder.h"

PatchBuilder& PatchBuilder::name (const std::string& bytes)
{
    nameBytes = bytes;
    return *this;
}

PatchBuilder& PatchBuilder::generationMask (uint32_t mask)
{
    generation = mask;
    return *this;
}

PatchBuilder& PatchBuilder::modelMask (uint64_t mask)
{
    models = mask;
    return *this;
}

PatchBuilder& PatchBuilder::slot (uint32_t effectId, uint32_t on, std::vector<uint32_t> params)
{
    slots.push_back ({ effectId, on, std::move (params) });
    return *this;
}

PatchBuilder& PatchBuilder::secondSlot()
{
    return slot (1, 0);
}

PatchBuilder& PatchBuilder::englishComment (const std::string& bytes)
{
    english = bytes;
    return *this;
}

PatchBuilder& PatchBuilder::japaneseComment (const std::string& shiftJisBytes)
{
    japanese = shiftJisBytes;
    return *this;
}

PatchBuilder& PatchBuilder::values (std::vector<uint32_t> v, ValueChunk chunk)
{
    valueList = std::move (v);
    valueChunk = chunk;
    return *this;
}

PatchBuilder& PatchBuilder::withoutSlotTable()
{
    slotTable = false;
    return *this;
}

PatchBuilder& PatchBuilder::withoutValueChunk()
{
    valueChunkWanted = false;
    return *this;
}

PatchBuilder& PatchBuilder::extraChunk (const std::string& tag, const Bytes& data)
{
    extras.emplace_back (tag, data);
    return *this;
}

PatchBuilder& PatchBuilder::slotCount (uint32_t count)
{
    slotCountOverride = count;
    return *this;
}

PatchBuilder& PatchBuilder::totalSize (uint32_t size)
{
    totalSizeOverride = size;
    return *this;
}

PatchBuilder& PatchBuilder::slotTableSize (uint32_t statedSize)
{
    slotTableSizeOverride = statedSize;
    return *this;
}

PatchBuilder& PatchBuilder::padding (size_t bytes, uint8_t value)
{
    paddingBytes = bytes;
    paddingValue = value;
    return *this;
}

const std::vector<int>& PatchBuilder::slotWidths()
{
    // In bits, in field order: 21 fields add up to 189, so a 24-byte record has 3 bits to spare.
    static const std::vector<int> widths{ 1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12,
                                          8, 8,  8,  12, 8,  8,  8,  1, 1, 1 };
    return widths;
}

const std::vector<int>& PatchBuilder::prm2Widths()
{
    // These 26 widths add up to 256 bits, exactly the 32 bytes bytes() packs them into.
    static const std::vector<int> widths{ 11, 11, 11, 11, 11, 11, 11, 8, 4, 4, 4, 4, 4,
                                          12, 11, 11, 11, 11, 11, 22, 5, 5, 8, 8, 8, 28 };
    return widths;
}

const std::vector<int>& PatchBuilder::pprmWidths()
{
    // These 12 widths take 86 of the 96 bits in the 12-byte chunk.
    static const std::vector<int> widths{ 9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4 };
    return widths;
}

Bytes PatchBuilder::slotRecord (const Slot& slot)
{
    std::vector<uint32_t> fields{ slot.on, slot.effectId };
    // The two leading fields and 19 parameters match the 21 widths; parameters past the 19th are
    // ignored.
    for (size_t i = 0; i < 19; ++i)
        fields.push_back (i < slot.params.size() ? slot.params[i] : 0);
    return packBitsOneByOne (fields, slotWidths(), 24);
}

Bytes PatchBuilder::bytes() const
{
    Bytes chunks;
    if (english)
        appendChunk (chunks, "TXE1", paddedText (*english));
    if (japanese)
        appendChunk (chunks, "TXJ1", paddedText (*japanese));

    if (slotTable)
    {
        Bytes records;
        for (const auto& s : slots)
            appendBytes (records, slotRecord (s));
        // Written by hand, not with appendChunk, so that the stated size can differ from the
        // records that follow.
        appendFixedText (chunks, "EDTB", 4);
        appendU32 (chunks, slotTableSizeOverride.value_or ((uint32_t) records.size()));
        appendBytes (chunks, records);
    }

    ValueChunk kind = valueChunk;
    if (kind == ValueChunk::byGeneration)
    {
        // The highest set bit decides: the default mask 2 gives bit 1 and "PRM2", mask 3 does too,
        // mask 4 gives no chunk. Mask 0 leaves -1 and counts as generation 0.
        int highest = -1;
        for (int bit = 0; bit < 32; ++bit)
            if ((generation >> bit) & 1u)
                highest = bit;
        kind = highest <= 0 ? ValueChunk::pprm : (highest == 1 ? ValueChunk::prm2 : ValueChunk::none);
    }
    if (valueChunkWanted && kind == ValueChunk::prm2)
        appendChunk (chunks, "PRM2", packBitsOneByOne (valueList, prm2Widths(), 32));
    if (valueChunkWanted && kind == ValueChunk::pprm)
        appendChunk (chunks, "PPRM", packBitsOneByOne (valueList, pprmWidths(), 12));

    for (const auto& [tag, data] : extras)
        appendChunk (chunks, tag, data);

    const uint32_t count = slotCountOverride.value_or ((uint32_t) slots.size());
    // The fixed fields take 4 + 4 + 4 + 4 + 8 + 2 + 10 = 36 bytes (0x24), then 4 per slot, so two
    // slots give 44. It counts the slots really written, even when the stated count is overridden.
    const size_t headerSize = 0x24 + 4 * slots.size();

    Bytes out;
    appendFixedText (out, "PTCF", 4);
    appendU32 (out, totalSizeOverride.value_or ((uint32_t) (headerSize + chunks.size())));
    appendU32 (out, generation);
    appendU32 (out, count);
    appendU64 (out, models);
    appendU16 (out, 0);
    appendFixedText (out, nameBytes, 10);
    for (const auto& s : slots)
        appendU32 (out, s.effectId);
    appendBytes (out, chunks);
    // Added after the total size has been written, which therefore leaves it out.
    out.insert (out.end(), paddingBytes, paddingValue);
    return out;
}
