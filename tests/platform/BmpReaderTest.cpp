/*
 * Checks BmpReader against three sources of files: two written out by hand as hex, ones assembled
 * by BmpBuilder for each depth and row order, and copies of the hand-written ones with one thing
 * changed. The hand-written files anchor the rest, since they do not depend on the builder. Good
 * files go through readable, which expects the read to succeed, and are then compared by size and
 * pixel. Bad ones must be refused and leave the reader empty, even when it held a picture before.
 */
#include "platform/BmpReader.h"
#include "support/BmpBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Colour = BmpReader::Colour;

const Colour black{ 0, 0, 0 };
const Colour white{ 255, 255, 255 };
const Colour red{ 255, 0, 0 };
const Colour green{ 0, 255, 0 };
const Colour blue{ 0, 0, 255 };

// 2 x 2, 24 bits, rows bottom-up: red, green over blue, white. Worked out by hand.
const char* const bottomUp24 = "42 4D 46000000 00000000 36000000"
                               "28000000 02000000 02000000 0100 1800 00000000 10000000 130B0000 130B0000"
                               "00000000 00000000"
                               "FF0000 FFFFFF 0000"  // bottom row: blue, white
                               "0000FF 00FF00 0000"; // top row: red, green

// 3 x 2, 1 bit, rows top-down (height -2), palette black and white: 1 0 1 over 0 1 0.
const char* const topDown1 = "42 4D 46000000 00000000 3E000000"
                             "28000000 03000000 FEFFFFFF 0100 0100 00000000 08000000 130B0000 130B0000"
                             "02000000 00000000"
                             "00000000 FFFFFF00"
                             "A0000000"
                             "40000000";

// Reads the bytes and records a failure if they are refused. It does not stop the test, so callers
// that loop over pixels assert the width and height first.
Bytes readable (const Bytes& bytes, BmpReader& reader)
{
    EXPECT_TRUE (reader.read (bytes.data(), bytes.size()));
    return bytes;
}

// Overwrites four bytes in place, lowest first, as BMP fields are stored: 124 becomes 7C 00 00 00.
// There is no range check, so at + 4 must not exceed the size of the buffer.
void setU32 (Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (8 * i));
}

// Same byte order for a two-byte field; the upper half of v is dropped.
void setU16 (Bytes& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t) v;
    b[at + 1] = (uint8_t) (v >> 8);
}

// The compared colours carry no alpha, so the builder is given fully opaque pixels.
BmpBuilder::Rgba rgba (const Colour& c)
{
    return { c.red, c.green, c.blue, 255 };
}
} // namespace

// In the 24-bit file a row of 2 pixels takes 6 bytes and is padded to 8, so two rows make 16 and
// the file 54 + 16 = 70 bytes (hex 46).
TEST (BmpReader, ReadsHandWrittenFiles)
{
    BmpReader reader;
    readable (hexBytes (bottomUp24), reader);
    ASSERT_EQ (reader.getWidth(), 2);
    ASSERT_EQ (reader.getHeight(), 2);
    EXPECT_EQ (reader.getPixel (0, 0), red);
    EXPECT_EQ (reader.getPixel (1, 0), green);
    EXPECT_EQ (reader.getPixel (0, 1), blue);
    EXPECT_EQ (reader.getPixel (1, 1), white);

    // The same reader is used again, so the second file must replace the first one's size and
    // pixels. In 1-bit rows the highest bit is the leftmost pixel: A0 is 1010 0000, which gives 1
    // 0 1, and 40 gives 0 1 0.
    readable (hexBytes (topDown1), reader);
    ASSERT_EQ (reader.getWidth(), 3);
    ASSERT_EQ (reader.getHeight(), 2);
    const Colour expected[2][3] = { { white, black, white }, { black, white, black } };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ (reader.getPixel (x, y), expected[y][x]) << x << "," << y;
}

TEST (BmpReader, ReadsEveryDepthInBothRowOrders)
{
    // A 7 x 3 picture (odd width, so rows carry padding) whose colour tells its position.
    const int w = 7, h = 3;
    const std::vector<Colour> colours = { black, white, red, green, blue, { 10, 20, 30 }, { 200, 100, 50 } };
    // Rows start at colours 0, 2 and 4, so a picture read upside down or with the wrong row length
    // does not match. For example (6, 2) gives (6 + 4) % 7 = 3, green.
    const auto colourIndex = [&] (int x, int y) { return (uint8_t) ((x + 2 * y) % (int) colours.size()); };

    std::vector<BmpBuilder::Rgba> palette;
    for (const auto& c : colours)
        palette.push_back (rgba (c));

    for (int bits : { 1, 4, 8, 24, 32 })
    {
        for (bool fromTop : { false, true })
        {
            SCOPED_TRACE (std::to_string (bits) + (fromTop ? " bits, top-down" : " bits, bottom-up"));
            // One bit can address two colours, so the index is reduced to 0 or 1 at that depth;
            // the other depths use all seven.
            const int usable = bits == 1 ? 2 : (int) colours.size();
            const auto index = [&] (int x, int y) { return (uint8_t) (colourIndex (x, y) % usable); };

            BmpBuilder builder (w, h);
            builder.bitsPerPixel (bits).topDown (fromTop);
            // Depths up to 8 store palette indexes, while 24 and 32 store the colour itself. Both
            // branches draw the same picture, so one comparison serves for all.
            if (bits <= 8)
                builder.palette (std::vector<BmpBuilder::Rgba> (palette.begin(), palette.begin() + usable))
                    .indexes (index);
            else
                builder.pixels ([&] (int x, int y) { return rgba (colours[index (x, y)]); });

            BmpReader reader;
            readable (builder.bytes(), reader);
            ASSERT_EQ (reader.getWidth(), w);
            ASSERT_EQ (reader.getHeight(), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ (reader.getPixel (x, y), colours[index (x, y)]) << x << "," << y;
        }
    }
}

TEST (BmpReader, TakesLongerInfoHeadersAndAFullDefaultPalette)
{
    // A 124-byte info header: only its first 40 bytes are read, the palette follows the whole header.
    Bytes v5 = hexBytes (bottomUp24);
    // The 84 extra bytes go in after the 14-byte file header and the first 40 bytes of the info
    // header. That pushes the pixels from 54 to 138, so both the header size and the pixel offset
    // are updated to agree.
    v5.insert (v5.begin() + 54, 124 - 40, 0);
    setU32 (v5, 14, 124);
    setU32 (v5, 10, 14 + 124);
    BmpReader reader;
    readable (v5, reader);
    EXPECT_EQ (reader.getPixel (1, 1), white);

    // Colours used 0 means the whole palette of the depth is stored.
    std::vector<BmpBuilder::Rgba> palette (16, rgba (red));
    // Just the last of the 16 entries is blue, so index 15 comes out right only if the palette was
    // read to its end.
    palette[15] = rgba (blue);
    readable (BmpBuilder (2, 1)
                  .bitsPerPixel (4)
                  .palette (palette)
                  .indexes ([] (int x, int) { return x ? 15 : 0; })
                  .bytes(),
              reader);
    EXPECT_EQ (reader.getPixel (0, 0), red);
    EXPECT_EQ (reader.getPixel (1, 0), blue);
}

// One step beyond each of the four edges. None of the picture's own pixels is black, so a
// neighbouring pixel returned by mistake would show.
TEST (BmpReader, OutsideThePictureIsBlack)
{
    BmpReader reader;
    readable (hexBytes (bottomUp24), reader);
    for (auto [x, y] : { std::pair{ -1, 0 }, { 0, -1 }, { 2, 0 }, { 0, 2 } })
        EXPECT_EQ (reader.getPixel (x, y), black);
}

// Each case makes one change to a valid file, so the refusal can be put down to that change. The
// changes edit the buffer in place and may also shorten it.
TEST (BmpReader, RefusesCompressedUnsupportedAndInconsistentFiles)
{
    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> change;
    };

    // Offsets: 10 pixel offset, 14 info header size, 18 width, 22 height, 26 planes, 28 bits,
    // 30 compression, 46 colours used; pixels of bottomUp24 at 54, palette of topDown1 at 54.
    const Case on24[] = {
        { "no BM signature", [] (Bytes& b) { b[1] = 'A'; } },
        { "run-length compressed", [] (Bytes& b) { setU32 (b, 30, 1); } },
        { "bit-field masks", [] (Bytes& b) { setU32 (b, 30, 3); } },
        { "16 bits per pixel", [] (Bytes& b) { setU16 (b, 28, 16); } },
        { "two planes", [] (Bytes& b) { setU16 (b, 26, 2); } },
        { "core header of 12 bytes", [] (Bytes& b) { setU32 (b, 14, 12); } },
        { "info header past the end", [] (Bytes& b) { setU32 (b, 14, 1000); } },
        { "zero width", [] (Bytes& b) { setU32 (b, 18, 0); } },
        { "negative width", [] (Bytes& b) { setU32 (b, 18, 0xFFFFFFFE); } },
        { "zero height", [] (Bytes& b) { setU32 (b, 22, 0); } },
        { "most negative height", [] (Bytes& b) { setU32 (b, 22, 0x80000000); } },
        { "pixels one byte short", [] (Bytes& b) { b.pop_back(); } },
        { "pixel offset past the end", [] (Bytes& b) { setU32 (b, 10, 0xFFFFFFF0); } },
        { "pixel offset inside the headers", [] (Bytes& b) { setU32 (b, 10, 20); } },
        { "rows that would wrap a 32-bit size", [] (Bytes& b) { setU32 (b, 18, 0x7FFFFFFF); } },
        { "height far beyond the data", [] (Bytes& b) { setU32 (b, 22, 0x7FFFFFFF); } },
        { "cut inside the info header", [] (Bytes& b) { b.resize (40); } },
    };
    // The palette has two 4-byte entries, from 54 to 62. Cutting the file at 58 or starting the
    // pixels there splits it. With one colour declared, the set bits in the rows point at an entry
    // that does not exist.
    const Case onPalette[] = {
        { "more colours than the depth has", [] (Bytes& b) { setU32 (b, 46, 3); } },
        { "index past the palette", [] (Bytes& b) { setU32 (b, 46, 1); } },
        { "palette past the end", [] (Bytes& b) { b.resize (58); } },
        { "pixels inside the palette", [] (Bytes& b) { setU32 (b, 10, 58); } },
    };

    const auto check = [] (const char* base, const Case& c)
    {
        SCOPED_TRACE (c.name);
        BmpReader reader;
        // A good picture is loaded first, so the zero size and black pixel checked below show that
        // a refused file clears the old one. A new reader would not prove that.
        readable (hexBytes (base), reader);

        Bytes bytes = hexBytes (base);
        c.change (bytes);
        EXPECT_FALSE (reader.read (bytes.data(), bytes.size()));
        EXPECT_EQ (reader.getWidth(), 0);
        EXPECT_EQ (reader.getHeight(), 0);
        EXPECT_EQ (reader.getPixel (0, 0), black);
    };
    for (const auto& c : on24)
        check (bottomUp24, c);
    for (const auto& c : onPalette)
        check (topDown1, c);

    BmpReader reader;
    // A null pointer must be refused even with a size that claims data, and so must a bare
    // signature with no headers behind it.
    EXPECT_FALSE (reader.read (nullptr, 100));
    EXPECT_FALSE (reader.read ("BM", 2));
}

TEST (BmpReader, DoesNotTrustTheFileSizeField)
{
    // Writers often leave it 0 or wrong; the bytes present decide.
    for (uint32_t stated : { 0u, 1u, 0xFFFFFFFFu })
    {
        Bytes bytes = hexBytes (bottomUp24);
        // The field at offset 2 should hold 70 for this file. Too small and far too large values
        // must both be ignored.
        setU32 (bytes, 2, stated);
        BmpReader reader;
        readable (bytes, reader);
        EXPECT_EQ (reader.getPixel (0, 0), red);
    }
}
