/*
 * Turns hand-written hex text into bytes and back, and grows byte vectors field by field in
 * little-endian order. The 32-bit and 64-bit appenders go through appendU16, so the order of bytes
 * within a number is decided in one place, and appendChunk is put together from the text, number
 * and byte appenders. No state is kept between calls: the order in which a caller appends is the
 * order of the fields.
 */
#include "support/FixtureBytes.h"

#include <cctype>
#include <stdexcept>

Bytes hexBytes (const std::string& hex)
{
    Bytes out;
    // -1 means that no pair is half read; otherwise this is the first digit's value, 0 to 15.
    // White space leaves it alone, so even the two digits of a pair may stand apart.
    int high = -1;
    for (char c : hex)
    {
        if (std::isspace ((unsigned char) c))
            continue;
        if (!std::isxdigit ((unsigned char) c))
            throw std::invalid_argument ("not a hex digit in fixture: " + hex);

        const int nibble =
            std::isdigit ((unsigned char) c) ? c - '0' : std::tolower ((unsigned char) c) - 'a' + 10;
        if (high < 0)
            high = nibble;
        else
        {
            // For "4F", high is 4 and nibble is 15, which gives 0x4F.
            out.push_back ((uint8_t) (high << 4 | nibble));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument ("odd number of hex digits in fixture: " + hex);
    return out;
}

std::string zeroHex (size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += "00 ";
    return text;
}

std::string toHex (const Bytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i > 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

juce::MemoryBlock toBlock (const Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

void appendU8 (Bytes& out, uint32_t value)
{
    out.push_back ((uint8_t) value);
}

void appendU16 (Bytes& out, uint32_t value)
{
    // The cast keeps the low 8 bits, so 0x1234 is written as 34 12 and bits above the lowest 16
    // are dropped.
    out.push_back ((uint8_t) value);
    out.push_back ((uint8_t) (value >> 8));
}

void appendU32 (Bytes& out, uint32_t value)
{
    appendU16 (out, value & 0xFFFF);
    appendU16 (out, value >> 16);
}

void appendU64 (Bytes& out, uint64_t value)
{
    appendU32 (out, (uint32_t) value);
    appendU32 (out, (uint32_t) (value >> 32));
}

void appendBytes (Bytes& out, const Bytes& bytes)
{
    out.insert (out.end(), bytes.begin(), bytes.end());
}

void appendFixedText (Bytes& out, const std::string& text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        out.push_back (i < text.size() ? (uint8_t) text[i] : 0);
}

void appendChunk (Bytes& out, const std::string& tag, const Bytes& data)
{
    appendFixedText (out, tag, 4);
    // The size counts the data alone, not the 8 bytes of tag and size. No padding is added, so
    // data that must end on a multiple of 4 has to come padded, as paddedText gives it.
    appendU32 (out, (uint32_t) data.size());
    appendBytes (out, data);
}

Bytes paddedText (const std::string& text)
{
    Bytes out (text.begin(), text.end());
    while (out.size() % 4 != 0)
        out.push_back (0);
    return out;
}

Bytes packBitsOneByOne (const std::vector<uint32_t>& values, const std::vector<int>& widths,
                        size_t recordSize)
{
    // Starts as zeros because only set bits are written below. A set bit beyond recordSize makes
    // at() throw.
    Bytes record (recordSize, 0);
    size_t bit = 0;
    for (size_t field = 0; field < widths.size(); ++field)
    {
        // Fields without a value are packed as 0, yet still take up their width.
        const uint32_t value = field < values.size() ? values[field] : 0;
        // bit runs on across fields and bytes. With widths 1 and 29, bit 4 of the second value
        // lands at bit 5 of the record, which is 0x20 in byte 0.
        for (int j = 0; j < widths[field]; ++j, ++bit)
            if ((value >> j) & 1u)
                record.at (bit / 8) |= (uint8_t) (1u << (bit % 8));
    }
    return record;
}

bool writeBytesToFile (const juce::File& file, const Bytes& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}
