#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/*
    Helpers shared by every reader and writer of the device's binary formats: patch data, effect
    module files, the device's effect list, clip files and the bulk data sent to the device.

    The formats are little-endian and unaligned, built of tagged chunks: a 4-byte tag, a u32 data
    size, then the data. Tags may stand at any offset. None of these functions keeps state or throws
    (beyond std::bad_alloc); all of them stay inside the blocks they are given.
*/

/** A chunk tag as a number whose little-endian bytes are the tag's four characters in reading
    order, so that readU32 of a tag in the data equals it: chunkTag ("PTCF"). */
constexpr uint32_t chunkTag (const char (&text)[5])
{
    return (uint32_t) (uint8_t) text[0] | (uint32_t) (uint8_t) text[1] << 8 |
           (uint32_t) (uint8_t) text[2] << 16 | (uint32_t) (uint8_t) text[3] << 24;
}

/** The data of the first chunk whose tag stands at or after startOffset, found by a plain byte scan
    (a tag's bytes inside other data count too). outSize gets the chunk's stated data size, which is
    not checked against the block; outDataOffset, when given, the offset of the data. Null when the
    tag is absent, the start is negative or past the block, or the size field would lie outside it. */
const uint8_t* findChunk (const juce::MemoryBlock& block, int startOffset, uint32_t tag, uint32_t* outSize,
                          uint32_t* outDataOffset = nullptr);

/** The data of the first chunk with the tag in the run of chunks that starts at startOffset and
    ends at endOffset (or the block's end, when that comes first), found by stepping from one chunk
    header (tag, u32 size) to the next, so that bytes inside a chunk's data are never taken for a
    tag. The walk stops where a header does not fit before the end, and after a chunk whose stated
    size runs past the end: that chunk is the last one, and its size is passed on unchecked. outSize
    and outDataOffset as for findChunk. Null when no chunk of the run has the tag.
    @code
    uint32_t size = 0, offset = 0;
    uint64_t held = 0;
    if (findChunkInRun (block, 0x24, block.getSize(), chunkTag ("EDTB"), &size, &offset) != nullptr)
        held = std::min<uint64_t> (size, block.getSize() - offset); // what the block holds of it
    @endcode */
const uint8_t* findChunkInRun (const juce::MemoryBlock& block, size_t startOffset, size_t endOffset,
                               uint32_t tag, uint32_t* outSize, uint32_t* outDataOffset = nullptr);

/** The last occurrence of the tag's four bytes (pointing at the tag itself); outOffset, when given,
    gets the offset just after the tag. Null when there is none. */
const uint8_t* findLastTag (const juce::MemoryBlock& block, uint32_t tag, uint32_t* outOffset = nullptr);

/** Replaces the data of the first chunk with the tag, found by a byte scan from searchFrom on, as
    replaceChunkTextAt does. False, with the block unchanged, when there is no such chunk. Patch data
    finds its chunks by walking them instead (findPatchChunk), so that no text is taken for a tag. */
bool replaceChunkText (juce::MemoryBlock& block, uint32_t tag, const std::string& text,
                       size_t searchFrom = 0);

/** Replaces the data of the chunk whose tag stands at tagOffset by the text zero-padded to a
    multiple of 4 bytes (its old data as far as the block holds it goes), sets the chunk's size,
    then writes the block's new size into the total-size field at offset 4. False, with the block
    unchanged, when the chunk's header does not fit in the block or the block is shorter than 8. */
bool replaceChunkTextAt (juce::MemoryBlock& block, size_t tagOffset, const std::string& text);

/** The first brace-balanced object after the tag (from its first "{" to the matching "}"; what
    follows an unbalanced object up to the block's end), or an empty text without the tag. Braces in
    JSON strings count like any other. The bytes are decoded once, as UTF-8, or as Shift-JIS when
    they are not UTF-8, or else one character per byte. */
juce::String extractChunkJson (const juce::MemoryBlock& block, uint32_t tag);

uint32_t readU32 (const void* data);
uint64_t readU64 (const void* data);
void writeU32 (uint32_t value, void* data);

/** The bytes up to the first zero byte or maxLength bytes; empty for a maxLength of 0 or less. */
std::string readFixedString (const void* data, int maxLength);

/** Copies at most fieldLength bytes of the text and zero-fills the rest of the field; a text that
    fills the field has no terminating zero. */
void writeFixedString (const std::string& text, void* field, int fieldLength);

/** ORs count values into a zeroed record as bit fields of the given widths (at most 32 bits each),
    least significant bit first, field i starting at the sum of the widths before it. Only the bytes
    a field covers are touched; values beyond the table are ignored. */
void packBitFields (uint8_t* record, const uint32_t* values, int count, const std::vector<int>* widths);

/** The field of width bits (at most 32) starting at stream bit bitPosition of the size bytes at
    data; bytes past the end read as zero. */
uint32_t readBitField (const uint8_t* data, size_t size, uint64_t bitPosition, int width);

/** Reads the first count fields of the table into values, by readBitField. */
void unpackBitFields (const uint8_t* data, size_t size, uint32_t* values, int count,
                      const std::vector<int>& widths);

/** Index of the highest set bit: the device generation of a generation mask (0 for 0 and 1). */
int highestSetBit (uint32_t mask);

/** CRC-32 of the data into outCrc, and the data 8-to-7 packed into out (length + ceil(length / 7)
    bytes), for file data sent to the device. */
void packSysExPayload (const uint8_t* data, uint64_t length, juce::MemoryBlock& out, uint32_t* outCrc);

/** As packSysExPayload over the data zero-extended (or cut) to paddedLength bytes: patch data sent
    to the device is always the device's patch data size long. The data block is not changed. */
juce::MemoryBlock packSysExPayloadPadded (const juce::MemoryBlock& data, uint64_t paddedLength,
                                          uint32_t* outCrc);

/** Converts the text, up to its first zero byte, from Shift-JIS to UTF-8 (toUtf8) or back. A text
    that cannot be converted comes back unchanged; nothing is ever cut short. */
std::string convertShiftJisUtf8 (const std::string& text, bool toUtf8);
