#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/**
    Reads the small Windows BMP pictures that effect module files embed as icons, from memory.

    Accepted: signature "BM", an info header of 40 bytes or one of its longer successors (only its
    first 40 bytes are read), one plane, no compression, 1, 4 or 8 bits per pixel with a palette or
    24 or 32 bits per pixel, rows stored bottom-up (positive height) or top-down (negative height).
    Every other form, compressed ones and bit-field masks included, is refused, as is any file whose
    palette or pixel rows reach past the bytes given or whose palette indexes point past the palette.
    The file header's own size field is not trusted; the bytes given are what counts.
*/
class BmpReader
{
public:
    struct Colour
    {
        uint8_t red = 0, green = 0, blue = 0;

        bool operator== (const Colour& other) const
        {
            return red == other.red && green == other.green && blue == other.blue;
        }
    };

    /** Decodes the picture; false when it is refused, and the reader is then empty (0 x 0). */
    bool read (const void* data, size_t size);

    int getWidth() const { return width; }
    int getHeight() const { return height; }

    /** The colour at (x, y), y = 0 being the top row whatever the stored order; black outside. */
    Colour getPixel (int x, int y) const;

private:
    bool decode (const uint8_t* bytes, size_t size);

    int width = 0;
    int height = 0;
    std::vector<Colour> pixels; // row by row from the top
};
