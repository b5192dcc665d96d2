/*
 * Turns an uncompressed BMP in memory into an array of colours with the top row first. read()
 * empties the reader and passes the bytes to decode(), which checks the headers, then the palette,
 * then the extent of the pixel rows, and allocates pixels after those checks have passed.
 * getPixel() serves the result and depends on width, height and pixels agreeing, which is why a
 * failed read clears all three.
 */
#include "platform/BmpReader.h"

#include <limits>

namespace
{
constexpr size_t fileHeaderSize = 14;
constexpr size_t infoHeaderSize = 40;

// Built byte by byte, lowest first, so neither host byte order nor alignment matters: 34 12 in hex
// reads as 0x1234.
uint32_t u16At (const uint8_t* p)
{
    return (uint32_t) p[0] | (uint32_t) p[1] << 8;
}

uint32_t u32At (const uint8_t* p)
{
    return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24;
}
} // namespace

bool BmpReader::read (const void* data, size_t size)
{
    width = 0;
    height = 0;
    pixels.clear();

    if (data == nullptr || !decode (static_cast<const uint8_t*> (data), size))
    {
        // decode() can fail on a bad palette index after it has set the size and filled some rows,
        // so the reset is repeated.
        width = 0;
        height = 0;
        pixels.clear();
        return false;
    }
    return true;
}

BmpReader::Colour BmpReader::getPixel (int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    return pixels[(size_t) y * (size_t) width + (size_t) x];
}

bool BmpReader::decode (const uint8_t* bytes, size_t size)
{
    // These 54 bytes cover every fixed header field read below; the size is tested before the
    // signature is touched.
    if (size < fileHeaderSize + infoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return false;

    const uint64_t pixelOffset = u32At (bytes + 10);
    const uint8_t* info = bytes + fileHeaderSize;
    const uint64_t headerSize = u32At (info);
    if (headerSize < infoHeaderSize || fileHeaderSize + headerSize > size)
        return false;

    const auto storedWidth = (int32_t) u32At (info + 4);
    const auto storedHeight = (int32_t) u32At (info + 8);
    const uint32_t planes = u16At (info + 12);
    const uint32_t bits = u16At (info + 14);
    const uint32_t compression = u32At (info + 16);
    const uint32_t coloursUsed = u32At (info + 32);

    if (planes != 1 || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    // The lowest 32-bit value is refused because its magnitude does not fit the int height.
    if (storedWidth <= 0 || storedHeight == 0 || storedHeight == std::numeric_limits<int32_t>::min())
        return false;

    const bool fromTop = storedHeight < 0;
    const uint64_t w = (uint64_t) storedWidth;
    const uint64_t h = (uint64_t) (fromTop ? -(int64_t) storedHeight : (int64_t) storedHeight);

    // The palette follows the info header; the pixels may not start before its end.
    std::vector<Colour> palette;
    uint64_t headersEnd = fileHeaderSize + headerSize;
    if (bits <= 8)
    {
        const uint64_t maxColours = 1u << bits;
        // Zero means a full palette, 16 entries at 4 bits. Each entry takes 4 bytes: blue, green,
        // red and one ignored.
        const uint64_t count = coloursUsed == 0 ? maxColours : coloursUsed;
        if (count > maxColours || headersEnd + count * 4 > size)
            return false;

        palette.resize ((size_t) count);
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint8_t* entry = bytes + headersEnd + i * 4;
            palette[(size_t) i] = { entry[2], entry[1], entry[0] };
        }
        headersEnd += count * 4;
    }

    if (pixelOffset < headersEnd || pixelOffset > size)
        return false;

    // Each row is padded to a multiple of 4 bytes; all rows must lie inside the bytes given. The
    // sizes are 64-bit, so no product of header values can wrap.
    const uint64_t rowBytes = (w * bits + 31) / 32 * 4;
    // Width 5 at 24 bits needs 15 bytes and is padded to 16. Width is at least 1, so the divisor
    // is never zero. This also bounds the allocation: at 1 bit a byte of input yields at most 8
    // pixels.
    if (rowBytes > size || h > (size - pixelOffset) / rowBytes)
        return false;

    width = (int) w;
    height = (int) h;
    pixels.resize ((size_t) (w * h));

    for (uint64_t stored = 0; stored < h; ++stored)
    {
        const uint8_t* row = bytes + pixelOffset + stored * rowBytes;
        // Bottom-up with 3 rows, stored row 0 becomes y = 2.
        const uint64_t y = fromTop ? stored : h - 1 - stored;
        Colour* out = pixels.data() + y * w;

        for (uint64_t x = 0; x < w; ++x)
        {
            if (bits <= 8)
            {
                // Palette indexes are packed from the most significant bit of each byte.
                const uint64_t bit = x * bits;
                // At 4 bits, x = 0 shifts by 4 and takes the high half; x = 1 shifts by 0 and
                // takes the low half.
                const uint32_t shift = 8 - bits - (uint32_t) (bit % 8);
                const uint32_t index = (uint32_t) (row[bit / 8] >> shift) & ((1u << bits) - 1);
                // A palette may be shorter than the bits allow: with 10 entries at 4 bits, index
                // 12 is refused.
                if (index >= palette.size())
                    return false;
                out[x] = palette[index];
            }
            else
            {
                // At 32 bits the fourth byte is skipped, so any alpha is dropped.
                const uint8_t* p = row + x * (bits / 8);
                out[x] = { p[2], p[1], p[0] };
            }
        }
    }
    return true;
}
