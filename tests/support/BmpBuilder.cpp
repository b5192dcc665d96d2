/*
 * Collects an image description through chained setters and lays it out as BMP bytes on demand.
 * The setters only store, so their order does not matter; bytes reads the state without changing
 * it and can be called again. Pixels come from callbacks asked with y = 0 as the top row,
 * whichever way the rows are stored.
 */
#include "support/BmpBuilder.h"

BmpBuilder::BmpBuilder (int w, int h)
    : width (w)
    , height (h)
{
}

BmpBuilder& BmpBuilder::bitsPerPixel (int b)
{
    bits = b;
    return *this;
}

BmpBuilder& BmpBuilder::topDown (bool rowsFromTop)
{
    fromTop = rowsFromTop;
    return *this;
}

BmpBuilder& BmpBuilder::palette (std::vector<Rgba> c)
{
    colours = std::move (c);
    return *this;
}

BmpBuilder& BmpBuilder::indexes (std::function<uint8_t (int, int)> f)
{
    indexAt = std::move (f);
    return *this;
}

BmpBuilder& BmpBuilder::pixels (std::function<Rgba (int, int)> f)
{
    colourAt = std::move (f);
    return *this;
}

Bytes BmpBuilder::bytes() const
{
    const bool paletted = bits <= 8;
    const size_t paletteSize = paletted ? colours.size() * 4 : 0;
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    const size_t rowBytes = (((size_t) width * (size_t) bits + 31) / 32) * 4;
    const size_t imageSize = rowBytes * (size_t) height;
    const size_t pixelOffset = 14 + 40 + paletteSize;

    Bytes out;
    appendFixedText (out, "BM", 2);
    appendU32 (out, (uint32_t) (pixelOffset + imageSize));
    appendU32 (out, 0);
    appendU32 (out, (uint32_t) pixelOffset);

    appendU32 (out, 40);
    appendU32 (out, (uint32_t) width);
    appendU32 (out, (uint32_t) (fromTop ? -height : height));
    appendU16 (out, 1);
    appendU16 (out, (uint32_t) bits);
    appendU32 (out, 0); // no compression
    appendU32 (out, (uint32_t) imageSize);
    appendU32 (out, 2835);
    appendU32 (out, 2835);
    appendU32 (out, paletted ? (uint32_t) colours.size() : 0);
    appendU32 (out, 0);

    for (const auto& c : colours)
        if (paletted)
            out.insert (out.end(), { c.blue, c.green, c.red, 0 });

    for (int stored = 0; stored < height; ++stored)
    {
        // In a bottom-up image of height 4, stored row 0 is y = 3.
        const int y = fromTop ? stored : height - 1 - stored;
        Bytes row (rowBytes, 0);
        for (int x = 0; x < width; ++x)
        {
            if (paletted)
            {
                const size_t bit = (size_t) x * (size_t) bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0. The mask keeps an oversized index out of its neighbour's bits.
                const int shift = 8 - bits - (int) (bit % 8);
                row[bit / 8] |= (uint8_t) ((indexAt (x, y) & ((1 << bits) - 1)) << shift);
            }
            else
            {
                const auto c = colourAt (x, y);
                const size_t at = (size_t) x * (size_t) (bits / 8);
                row[at] = c.blue;
                row[at + 1] = c.green;
                row[at + 2] = c.red;
                if (bits == 32)
                    row[at + 3] = c.alpha;
            }
        }
        appendBytes (out, row);
    }
    return out;
}
