// Effect module files as the server and the device deliver them: parse in both languages, and again
// behind a well-formed header so that the fuzzer reaches the chunks quickly.

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/effects/VfxFileParser.h"
#include "catalogue/formats/BinaryFormat.h"
#include "device/ErrorReporter.h"
#include "platform/BmpReader.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace
{
void parse (ErrorReporter& errors, bool english, const juce::MemoryBlock& data, uint32_t expectedId)
{
    VfxEffect effect;
    effect.fileName = "Fuzz.zip";
    effect.localPath = "/fuzz/Fuzz_1.vf2";
    effect.expectedId = expectedId;
    try
    {
        parseVfxData (errors, english, data, effect, true);
    }
    catch (const std::runtime_error&)
    {
        if (effect.loadState.load() == VfxEffect::loaded || errors.getLastError() == "-")
            __builtin_trap(); // a failure is recorded and never marks the record loaded
        return;
    }

    if (effect.loadState.load() != VfxEffect::loaded || effect.icon.bmpSize > data.getSize())
        __builtin_trap();
    if (effect.icon.bmpData != nullptr)
    {
        BmpReader bmp;
        bmp.read (effect.icon.bmpData.get(), (size_t) effect.icon.bmpSize);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static ErrorReporter errors;
    const bool english = !(size > 0 && (data[0] & 1) != 0);
    errors.clearErrors();

    const juce::MemoryBlock raw (data, size);
    parse (errors, english, raw, 0);

    if (size >= 0x88)
    {
        juce::MemoryBlock framed (raw);
        auto* bytes = static_cast<uint8_t*> (framed.getData());
        writeU32 (chunkTag ("VFXF"), bytes);
        writeU32 ((uint32_t) (bytes[0x84] % (size - 0x88 + 1)), bytes + 0x84);
        parse (errors, english, framed, readU32 (bytes + 0x60));
        parse (errors, english, framed, readU32 (bytes + 0x60) ^ 1);
    }
    errors.clearErrors();
    return 0;
}
