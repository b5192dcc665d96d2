/*
 * Converts between eight-bit data and the seven-bit bytes SysEx allows, and computes the block
 * checksum from a table built at compile time. The packers work in groups of one header and up to
 * seven bytes, writing into buffers the caller has sized, while the appenders grow the caller's
 * vector. No function checks its pointers or keeps state between calls.
 */
#include "device/SysExCodecs.h"

#include <array>

namespace
{
constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t r = i;
        // Eight shifts, one per bit of the index, fold the polynomial in whenever a 1 falls out at
        // the low end.
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) != 0 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crcTable = makeCrcTable();
} // namespace

uint32_t encode8to7 (uint8_t* dst, const uint8_t* src, size_t n)
{
    uint8_t* out = dst;
    for (size_t start = 0; start < n; start += 7)
    {
        const size_t groupLength = n - start < 7 ? n - start : 7;
        uint8_t header = 0;
        for (size_t k = 0; k < groupLength; ++k)
        {
            const uint8_t b = src[start + k];
            // The header collects the top bits: 81 02 FF packs to 50 01 02 7F, since the first
            // byte sets 0x40 and the third 0x10.
            if ((b & 0x80) != 0)
                header |= (uint8_t) (0x40 >> k);
            out[1 + k] = b & 0x7F;
        }
        out[0] = header;
        out += groupLength + 1;
    }
    return (uint32_t) (out - dst);
}

uint32_t decode7to8 (uint8_t* dst, const uint8_t* src, size_t encodedLength)
{
    uint8_t* out = dst;
    for (size_t start = 0; start < encodedLength; start += 8)
    {
        // The last group may be short: ten packed bytes give 7 + 1 = 8. A lone header gives none.
        const size_t stepLength = encodedLength - start < 8 ? encodedLength - start : 8;
        const uint8_t header = src[start];
        for (size_t k = 0; k + 1 < stepLength; ++k)
        {
            const uint8_t b = src[start + 1 + k];
            *out++ = (header & (0x40 >> k)) != 0 ? (uint8_t) (b | 0x80) : b;
        }
    }
    return (uint32_t) (out - dst);
}

void decode7to8Sized (uint8_t* dst, const uint8_t* src, size_t decodedLength)
{
    size_t written = 0;
    while (written < decodedLength)
    {
        const uint8_t header = *src++;
        // Counts decoded bytes, so the source ends with the last one needed: for 8 it reads 8 + 2
        // packed bytes.
        const size_t groupLength = decodedLength - written < 7 ? decodedLength - written : 7;
        for (size_t k = 0; k < groupLength; ++k)
        {
            const uint8_t b = *src++;
            dst[written++] = (header & (0x40 >> k)) != 0 ? (uint8_t) (b | 0x80) : b;
        }
    }
}

uint32_t calculateCrc32 (const uint8_t* data, size_t n)
{
    uint32_t r = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        r = (r >> 8) ^ crcTable[(r ^ data[i]) & 0xFF];
    return r;
}

void appendUInt32As7Bit (std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back ((uint8_t) (v & 0x7F));
    out.push_back ((uint8_t) ((v >> 7) & 0x7F));
    out.push_back ((uint8_t) ((v >> 14) & 0x7F));
    out.push_back ((uint8_t) ((v >> 21) & 0x7F));
    // Only four bits are left after the shift, so no mask is needed.
    out.push_back ((uint8_t) (v >> 28));
}

void appendInt32As7Bit (std::vector<uint8_t>& out, int32_t v)
{
    // The low groups are cut from the unsigned form: -1 gives 7F five times, where the unsigned
    // encoding of the same bits ends in 0F.
    const auto u = (uint32_t) v;
    out.push_back ((uint8_t) (u & 0x7F));
    out.push_back ((uint8_t) ((u >> 7) & 0x7F));
    out.push_back ((uint8_t) ((u >> 14) & 0x7F));
    out.push_back ((uint8_t) ((u >> 21) & 0x7F));
    // Arithmetic shift: the sign reaches bits 4 to 6 of the last group.
    out.push_back ((uint8_t) ((v >> 28) & 0x7F));
}

void appendUInt14As7Bit (std::vector<uint8_t>& out, uint32_t v)
{
    // Bits above the fourteenth are dropped; 300 becomes 2C 02.
    out.push_back ((uint8_t) (v & 0x7F));
    out.push_back ((uint8_t) ((v >> 7) & 0x7F));
}
