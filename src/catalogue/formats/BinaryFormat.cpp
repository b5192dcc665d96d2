/*
 * Searches, rewrites and packs little-endian data held in memory blocks. Chunks are located in two
 * ways: byte scans accept a tag at any offset, while findChunkInRun steps from header to header
 * and looks only at chunk starts. The find functions hand back pointers into the block's own
 * memory, so resizing the block afterwards, as replaceChunkTextAt does, can leave them stale.
 * Numbers in chunk headers pass through readU32 and writeU32, which work byte by byte and so need
 * neither alignment nor a little-endian host.
 */
#include "catalogue/formats/BinaryFormat.h"

#include "device/SysExCodecs.h"
#include "platform/ShiftJis.h"

#include <algorithm>
#include <cstring>

namespace
{
const uint8_t* bytesOf (const juce::MemoryBlock& block)
{
    return static_cast<const uint8_t*> (block.getData());
}

// Reads four bytes with no bounds check, so callers keep position at or below size - 4.
bool tagAt (const uint8_t* data, size_t position, uint32_t tag)
{
    return readU32 (data + position) == tag;
}

// First position at or after from where the tag's four bytes stand; size when there is none.
size_t scanForTag (const juce::MemoryBlock& block, size_t from, uint32_t tag)
{
    const size_t size = block.getSize();
    // The loop bound size - 4 is unsigned and would wrap to a huge value for a block of 3 bytes or
    // fewer.
    if (size < 4)
        return size;

    const uint8_t* data = bytesOf (block);
    for (size_t p = from; p <= size - 4; ++p)
        if (tagAt (data, p, tag))
            return p;

    return size;
}

juce::String decodeJsonBytes (const char* text, size_t length)
{
    // UTF-8 comes first because its multi-byte patterns are strict; many UTF-8 texts would also
    // pass as Shift-JIS and turn into wrong characters.
    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        return juce::String::fromUTF8 (text, (int) length);

    // Modules for the Japanese language may carry their texts in the device's own encoding.
    if (auto utf8 = ShiftJis::toUtf8 (std::string (text, length)))
        return juce::String::fromUTF8 (utf8->data(), (int) utf8->size());

    juce::String result;
    result.preallocateBytes (length * 2);
    // Each byte becomes the character of the same code, so 0xE9 gives U+00E9. The uint8_t cast
    // keeps bytes from 0x80 up from turning negative where char is signed.
    for (size_t i = 0; i < length; ++i)
        result += (juce::juce_wchar) (uint8_t) text[i];
    return result;
}
} // namespace

const uint8_t* findChunk (const juce::MemoryBlock& block, int startOffset, uint32_t tag, uint32_t* outSize,
                          uint32_t* outDataOffset)
{
    const size_t size = block.getSize();
    if (size < 4 || startOffset < 0 || (size_t) startOffset > size - 4)
        return nullptr;

    const size_t p = scanForTag (block, (size_t) startOffset, tag);
    // Catches both a missing tag (p is then size) and a tag too close to the end for its size
    // field. In a 20-byte block a tag at 12 passes, with the result pointing just past the last
    // byte; a tag at 13 gives null.
    if (p + 8 > size)
        return nullptr;

    const uint8_t* data = bytesOf (block);
    if (outSize != nullptr)
        *outSize = readU32 (data + p + 4);
    if (outDataOffset != nullptr)
        *outDataOffset = (uint32_t) (p + 8);
    return data + p + 8;
}

const uint8_t* findChunkInRun (const juce::MemoryBlock& block, size_t startOffset, size_t endOffset,
                               uint32_t tag, uint32_t* outSize, uint32_t* outDataOffset)
{
    const size_t end = std::min (endOffset, block.getSize());
    const uint8_t* data = bytesOf (block);

    // The position is 64 bits wide so that adding a stated size near 4 GiB cannot wrap it back
    // into the block, even where size_t has 32 bits.
    for (uint64_t p = startOffset; p + 8 <= end;)
    {
        const uint32_t statedSize = readU32 (data + p + 4);
        if (tagAt (data, (size_t) p, tag))
        {
            if (outSize != nullptr)
                *outSize = statedSize;
            if (outDataOffset != nullptr)
                *outDataOffset = (uint32_t) (p + 8);
            return data + p + 8;
        }
        // Even an empty chunk moves the walk on by 8, so it ends. No padding is assumed: a chunk
        // at 0x24 with size 0x10 puts the next header at 0x3C.
        p += 8 + (uint64_t) statedSize; // past the end: that was the last chunk
    }
    return nullptr;
}

const uint8_t* findLastTag (const juce::MemoryBlock& block, uint32_t tag, uint32_t* outOffset)
{
    const size_t size = block.getSize();
    if (size < 4)
        return nullptr;

    const uint8_t* data = bytesOf (block);
    // The test comes before the decrement, so the body sees size - 4 down to 0 and the unsigned
    // counter never indexes below the start.
    for (size_t p = size - 4 + 1; p-- > 0;)
    {
        if (tagAt (data, p, tag))
        {
            if (outOffset != nullptr)
                *outOffset = (uint32_t) (p + 4);
            return data + p;
        }
    }
    return nullptr;
}

bool replaceChunkText (juce::MemoryBlock& block, uint32_t tag, const std::string& text, size_t searchFrom)
{
    if (block.getSize() < 8)
        return false;

    // A missing tag needs no test of its own: scanForTag then returns the block's size, which
    // replaceChunkTextAt refuses as an offset.
    return replaceChunkTextAt (block, scanForTag (block, searchFrom, tag), text);
}

bool replaceChunkTextAt (juce::MemoryBlock& block, size_t tagOffset, const std::string& text)
{
    const size_t size = block.getSize();
    if (size < 8 || tagOffset > size - 8)
        return false;

    std::string padded = text;
    // Rounds up to a multiple of 4: 5 bytes become 8, 4 stay 4 and an empty text stays empty. A
    // text that is already a multiple gets no terminating zero.
    padded.resize ((text.size() + 3) / 4 * 4, '\0');

    auto* data = static_cast<uint8_t*> (block.getData());
    const size_t p = tagOffset;
    const uint64_t oldLength = readU32 (data + p + 4);
    // A stated size of 100 with only 20 bytes left removes 20. The subtraction cannot wrap because
    // the header was checked to fit.
    const uint64_t removable = std::min<uint64_t> (oldLength, size - (p + 8));

    writeU32 ((uint32_t) padded.size(), data + p + 4);
    block.removeSection (p + 8, (size_t) removable);
    block.insert (padded.data(), padded.size(), p + 8);
    // The data pointer is fetched again because removing and inserting may have moved the memory.
    // Offset 4 must belong to an outer header: for a tag at offset 0 it would be the chunk's own
    // size field.
    writeU32 ((uint32_t) block.getSize(), static_cast<uint8_t*> (block.getData()) + 4);
    return true;
}

juce::String extractChunkJson (const juce::MemoryBlock& block, uint32_t tag)
{
    const size_t size = block.getSize();
    if (size < 5)
        return {};

    const uint8_t* data = bytesOf (block);
    size_t p = 0;
    while (p + 5 <= size && !tagAt (data, p, tag))
        ++p;
    if (p + 5 > size)
        return {};

    // Skipping the size field keeps a size byte of 123, the code of "{", from being taken for the
    // object's start. The stated size is not consulted, so the object may reach beyond it.
    size_t start = p + 8;
    while (start < size && data[start] != '{')
        ++start;
    if (start >= size)
        return {};

    size_t end = start;
    int depth = 0;
    // The first byte is a "{", so depth is at least 1 before any "}" is met. For {"a":{}} it runs
    // 1, 2, 1, 0, and end then moves past the closing brace to include it.
    for (; end < size; ++end)
    {
        if (data[end] == '{')
            ++depth;
        else if (data[end] == '}' && --depth == 0)
        {
            ++end;
            break;
        }
    }

    return decodeJsonBytes (reinterpret_cast<const char*> (data + start), end - start);
}

uint32_t readU32 (const void* data)
{
    const auto* b = static_cast<const uint8_t*> (data);
    // Each byte is widened before shifting; as an int, a top byte of 0x80 or more would be shifted
    // into the sign bit.
    return (uint32_t) b[0] | (uint32_t) b[1] << 8 | (uint32_t) b[2] << 16 | (uint32_t) b[3] << 24;
}

uint64_t readU64 (const void* data)
{
    const auto* b = static_cast<const uint8_t*> (data);
    return (uint64_t) readU32 (b) | (uint64_t) readU32 (b + 4) << 32;
}

void writeU32 (uint32_t value, void* data)
{
    auto* b = static_cast<uint8_t*> (data);
    for (int i = 0; i < 4; ++i)
        b[i] = (uint8_t) (value >> (8 * i));
}

std::string readFixedString (const void* data, int maxLength)
{
    if (maxLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data);
    // The search is limited to maxLength, so a full field without a terminator is not read beyond
    // its end.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) maxLength));
    return std::string (text, zero != nullptr ? (size_t) (zero - text) : (size_t) maxLength);
}

void writeFixedString (const std::string& text, void* field, int fieldLength)
{
    if (fieldLength <= 0)
        return;

    const size_t length = std::min (text.size(), (size_t) fieldLength);
    auto* out = static_cast<char*> (field);
    std::memcpy (out, text.data(), length);
    std::memset (out + length, 0, (size_t) fieldLength - length);
}

void packBitFields (uint8_t* record, const uint32_t* values, int count, const std::vector<int>* widths)
{
    if (widths == nullptr || count <= 0)
        return;

    const size_t fields = std::min ((size_t) count, widths->size());
    uint64_t position = 0;
    for (size_t i = 0; i < fields; ++i)
    {
        const int width = std::clamp ((*widths)[i], 0, 32);
        const uint64_t mask = width == 32 ? 0xFFFFFFFFull : ((1ull << width) - 1);
        const unsigned shift = (unsigned) (position % 8);
        // A 12-bit value at position 5 fills bits 5 to 16, so covered is (5 + 12 + 7) / 8 = 3
        // bytes. With a shift of 7 a 32-bit value needs 39 bits, hence the 64-bit arithmetic.
        const uint64_t bits = ((uint64_t) values[i] & mask) << shift;
        const size_t first = (size_t) (position / 8);
        const size_t covered = (shift + (unsigned) width + 7) / 8;

        for (size_t b = 0; b < covered; ++b)
            record[first + b] |= (uint8_t) (bits >> (8 * b));

        position += (uint64_t) width;
    }
}

uint32_t readBitField (const uint8_t* data, size_t size, uint64_t bitPosition, int width)
{
    if (width <= 0)
        return 0;
    width = std::min (width, 32);

    const uint64_t first = bitPosition / 8;
    uint64_t window = 0;
    // Five bytes suffice: an offset of up to 7 bits plus 32 bits of field is 39 bits.
    for (uint64_t b = 0; b < 5; ++b)
        if (first + b < size)
            window |= (uint64_t) data[first + b] << (8 * b);

    const uint64_t mask = width == 32 ? 0xFFFFFFFFull : ((1ull << width) - 1);
    return (uint32_t) ((window >> (bitPosition % 8)) & mask);
}

void unpackBitFields (const uint8_t* data, size_t size, uint32_t* values, int count,
                      const std::vector<int>& widths)
{
    const size_t fields = std::min ((size_t) std::max (count, 0), widths.size());
    uint64_t position = 0;
    for (size_t i = 0; i < fields; ++i)
    {
        values[i] = readBitField (data, size, position, widths[i]);
        // Moves on by the table's full width, while packBitFields moves on by the width clamped to
        // 32, so the two mirror each other for widths from 0 to 32.
        position += (uint64_t) std::max (widths[i], 0);
    }
}

// Counts the shifts until nothing is left: 0x28 passes through 0x14, 0x0A, 5, 2 and 1, giving 5.
int highestSetBit (uint32_t mask)
{
    int bit = 0;
    while (mask >>= 1)
        ++bit;
    return bit;
}

void packSysExPayload (const uint8_t* data, uint64_t length, juce::MemoryBlock& out, uint32_t* outCrc)
{
    // The checksum covers the unpacked bytes, not the 7-bit form that goes into out.
    if (outCrc != nullptr)
        *outCrc = calculateCrc32 (data, (size_t) length);

    // Makes room for one extra byte per started group of 7 (8 bytes need 10) before encoding into
    // it; out is then resized to what encode8to7 returns.
    out.setSize ((size_t) (length + (length + 6) / 7), true);
    if (length > 0)
        out.setSize (encode8to7 (static_cast<uint8_t*> (out.getData()), data, (size_t) length));
}

juce::MemoryBlock packSysExPayloadPadded (const juce::MemoryBlock& data, uint64_t paddedLength,
                                          uint32_t* outCrc)
{
    // The zero padding counts towards the checksum as well: 100 bytes padded to 128 give a CRC
    // over 128 bytes and room for 147 packed ones.
    std::vector<uint8_t> padded ((size_t) paddedLength, 0);
    std::memcpy (padded.data(), data.getData(), std::min ((size_t) paddedLength, data.getSize()));

    juce::MemoryBlock packed;
    packSysExPayload (padded.data(), paddedLength, packed, outCrc);
    return packed;
}

std::string convertShiftJisUtf8 (const std::string& text, bool toUtf8)
{
    if (text.empty())
        return {};

    const std::string source (text.c_str());
    auto converted = toUtf8 ? ShiftJis::toUtf8 (source) : ShiftJis::fromUtf8 (source);
    // Falls back to the whole argument rather than source, so bytes after a zero come back too.
    if (!converted)
        return text;

    return std::string (converted->c_str());
}
