#pragma once

#include "catalogue/formats/DevicePatch.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

/*
    The packed patch data format ("PTCF"), as the device dumps it and as ".vpch" files hold it
    unchanged: a header with the total size, generation mask, slot count, model mask, 10-byte name
    and one effect id per slot, then chunks (tag, u32 size, data) up to the total size: the comment
    ("TXE1" English, "TXJ1" Japanese in Shift-JIS), the slot records ("EDTB", 24 bytes per slot) and
    the patch-level values ("PRM2" for the second generation, "PPRM" for the first). A device dump
    may carry padding after the total size.

    The chunks are found by walking their headers from the end of the ids (findPatchChunk), never by
    a search for their tags: a user may type "EDTB" into a comment, and the device keeps it.
*/

namespace PatchLayout
{
constexpr size_t totalSizeOffset = 0x04;
constexpr size_t generationMaskOffset = 0x08;
constexpr size_t slotCountOffset = 0x0C;
constexpr size_t modelMaskOffset = 0x10;
constexpr size_t nameOffset = 0x1A;
constexpr int nameLength = 10;
constexpr size_t effectIdsOffset = 0x24;
constexpr size_t slotRecordSize = 24;
constexpr size_t minimumSize = 44;

/** Where the chunks begin in data with the given slot count: after the effect ids. */
constexpr uint64_t chunksOffset (uint64_t slotCount)
{
    return effectIdsOffset + 4 * slotCount;
}
} // namespace PatchLayout

/** The data of the first chunk with the tag among the patch's chunks: those from the end of the ids
    up to the total size (or the block's end, when that comes first), walked header by header (see
    findChunkInRun; outSize is the stated size, which may run past that end). Null when the data is
    too short for its header or holds no such chunk. The parser, storeNameAndComment and every
    change made in place to the slot records use it. For example, to overwrite a slot record:
    @code
    uint32_t size = 0, offset = 0;
    auto& data = *patch.rawData;
    const size_t at = slot * PatchLayout::slotRecordSize;
    if (findPatchChunk (data, chunkTag ("EDTB"), &size, &offset) != nullptr
        && at + PatchLayout::slotRecordSize <= std::min<uint64_t> (size, data.getSize() - offset))
        std::memcpy (static_cast<uint8_t*> (data.getData()) + offset + at, record, 24);
    @endcode */
const uint8_t* findPatchChunk (const juce::MemoryBlock& data, uint32_t tag, uint32_t* outSize,
                               uint32_t* outDataOffset = nullptr);

/** Reads the patch data into the record. On success every field the data carries is replaced (the
    unit list then holds exactly the units of the data) and the record gets a block of its own, cut
    to the total size. On failure the record is left as it was and whyNot, when given, tells what
    was wrong. It fails only on malformed data: no "PTCF" at its start, too short for its header and
    ids, a total size outside them or the data or below 44 bytes, or slot records shorter than the
    slot count. Without a comment chunk of the user's language the comment is empty (name, ids and
    units are still read); without slot records the units are kept, without a parameter chunk the
    patch-level values. */
bool parsePatchData (const juce::MemoryBlock& data, DevicePatch& patch, std::string* whyNot = nullptr);

/** Reads a ".vpch" file whole and parses it; false when it cannot be read, is empty or does not
    parse (the record then keeps what it had). */
bool loadPatchFile (const juce::File& file, DevicePatch& patch, std::string* whyNot = nullptr);

/** Reads the patch's slotCount slot records from the size bytes at edtbData into its units: a slot
    with id 1 widens the unit before it; units already held are reused, keeping their second-slot
    state, and units beyond the last one read are dropped. A record cut short by size reads as zero
    past it; records wholly past size are not read. Always true. */
bool unpackEffectSlots (const uint8_t* edtbData, size_t size, DevicePatch& patch);
