#pragma once

#include "support/FixtureBytes.h"

#include <functional>

/**
    Writes a small uncompressed Windows BMP ("BM", 40-byte info header) for effect module icons:
    1, 4 or 8 bits per pixel with a palette, or 24 or 32 bits per pixel, rows bottom-up (the usual
    order) or top-down (negative height), each row padded to 4 bytes.
*/
class BmpBuilder
{
public:
    struct Rgba
    {
        uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    };

    BmpBuilder (int width, int height);

    BmpBuilder& bitsPerPixel (int bits);
    BmpBuilder& topDown (bool rowsFromTop = true);

    /** For palette images: the colours, and the palette index of each pixel. */
    BmpBuilder& palette (std::vector<Rgba> colours);
    BmpBuilder& indexes (std::function<uint8_t (int x, int y)> indexAt);

    /** For 24- and 32-bit images: the colour of each pixel (y = 0 is the top row). */
    BmpBuilder& pixels (std::function<Rgba (int x, int y)> colourAt);

    Bytes bytes() const;

private:
    int width, height;
    int bits = 24;
    bool fromTop = false;
    std::vector<Rgba> colours;
    std::function<uint8_t (int, int)> indexAt = [] (int, int) { return uint8_t (0); };
    std::function<Rgba (int, int)> colourAt = [] (int, int) { return Rgba{}; };
};
