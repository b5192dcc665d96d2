#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

class VfxEffect;

/**
    One clip: a run of effect units cut out of a patch, as the Clipboard keeps it in a ".vclp" file.
    The file is one flat little-endian record without a tag: generation mask (u32), model mask (u64),
    the name in 10 zero-padded bytes (no terminator for 10 bytes or more), the number of slot records
    N (u8), four zero bytes, their total length L (u32), the records, the number of ids M (u8) and the
    ids (u32 each; 1 marks the second slot of a two-slot effect).

    A plain record; the format functions keep no state. effects is never stored: the controller fills
    it from the ids when it reads a file, with records it does not own.
*/
struct ClipData
{
    static constexpr size_t nameField = 10;
    /** Bytes before the slot records. */
    static constexpr size_t headerSize = 31;

    uint32_t generationMask = 0;
    uint64_t modelMask = 0;
    std::string name;
    /** The source patch's "EDTB" records, one per slot, all of one size. */
    std::vector<juce::MemoryBlock> slotRecords;
    /** One per slot record. */
    std::vector<uint32_t> effectIds;
    /** What the ids resolve to; not owned. */
    std::vector<VfxEffect*> effects;

    /** The file's bytes. The counts are stored in 8 bits, as the format has them. */
    juce::MemoryBlock toBytes() const;

    /** Reads the bytes into out (which the caller passes empty; effects is left alone). False, with
        out as far as it was filled, for data shorter than its counts and lengths say, or records whose
        total length is not a multiple of their number. No records (N = 0) divides nothing. */
    static bool fromBytes (const juce::MemoryBlock& data, ClipData& out);
};
