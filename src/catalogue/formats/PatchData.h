#pragma once

#include "catalogue/formats/DevicePatch.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

/*
    The packed patch data format ("PTCF"), as the device dumps it and as ".vpch" files hold it
    unchanged: a header with the total size, generation mask, slot count, model mask, 10-byte name
    and one effect id per slot, then chunks: the comment ("TXE1" English, "TXJ1" Japanese in
    Shift-JIS), the slot records ("EDTB", 24 bytes per slot) and the patch-level values ("PRM2" for
    the second generation, "PPRM" for the first). A device dump may carry padding after the total
    size.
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

/** Reads the patch data into the record. On success every field the data carries is replaced (the
    unit list then holds exactly the units of the data) and the record gets a block of its own, cut
    to the total size. On failure the record is left as it was and whyNot, when given, tells what
    was wrong. It fails on data too short for its header and ids, a total size outside them or the
    data, no comment chunk of the user's language, or slot records shorter than the slot count.
    Without slot records the units are kept, without a parameter chunk the patch-level values. */
bool parsePatchData (const juce::MemoryBlock& data, DevicePatch& patch, std::string* whyNot = nullptr);

/** Reads a ".vpch" file whole and parses it; false when it cannot be read, is empty or does not
    parse (the record then keeps what it had). */
bool loadPatchFile (const juce::File& file, DevicePatch& patch, std::string* whyNot = nullptr);

/** Reads the patch's slotCount slot records from the size bytes at edtbData into its units: a slot
    with id 1 widens the unit before it; units already held are reused, keeping their second-slot
    state, and units beyond the last one read are dropped. A record cut short by size reads as zero
    past it; records wholly past size are not read. Always true. */
bool unpackEffectSlots (const uint8_t* edtbData, size_t size, DevicePatch& patch);
