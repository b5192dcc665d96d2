// Icon pictures embedded in effect module files from the server.

#include "platform/BmpReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    BmpReader reader;
    if (!reader.read (data, size))
    {
        if (reader.getWidth() != 0 || reader.getHeight() != 0)
            __builtin_trap();
        return 0;
    }

    // Each pixel takes at least one bit of the input, so a picture can never outgrow it.
    const uint64_t area = (uint64_t) reader.getWidth() * (uint64_t) reader.getHeight();
    if (reader.getWidth() <= 0 || reader.getHeight() <= 0 || area > (uint64_t) size * 8)
        __builtin_trap();

    unsigned sum = 0;
    for (int y = -1; y <= reader.getHeight(); ++y)
        for (int x = -1; x <= reader.getWidth(); ++x)
            sum += reader.getPixel (x, y).green;
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
