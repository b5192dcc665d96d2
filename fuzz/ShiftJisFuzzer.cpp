// Texts of the device in both directions, and JSON taken from a module chunk.

#include "catalogue/formats/BinaryFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);

    const std::string utf8 = convertShiftJisUtf8 (text, true);
    const std::string shiftJis = convertShiftJisUtf8 (text, false);
    convertShiftJisUtf8 (utf8, false);
    convertShiftJisUtf8 (shiftJis, true);

    // A converted text never holds a zero byte: it ends at the input's first one.
    if (utf8.find ('\0') != std::string::npos && utf8 != text)
        __builtin_trap();

    juce::MemoryBlock chunk;
    chunk.append ("PRMJ\0\0\0\0", 8);
    chunk.append (data, size);
    extractChunkJson (chunk, chunkTag ("PRMJ")).toStdString();
    return 0;
}
