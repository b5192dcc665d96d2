// Patch data as the device dumps it and as dropped ".vpch" files hold it: parse, query, edit in
// place and parse the edited data again.

#include "FuzzContext.h"
#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchData.h"

#include <cstddef>
#include <cstdint>

namespace
{
void exercise (const juce::MemoryBlock& data, bool english)
{
    static FuzzContext context;
    context.english = english;

    DevicePatch patch;
    if (!parsePatchData (data, patch))
        return;

    for (uint32_t unit = 0; unit < 40; ++unit)
    {
        patch.isContinuationSlot (unit);
        patch.getSlotSpanFlag (unit);
        patch.isSlotEmpty (unit);
        patch.isUnitFlagged (unit);
        patch.testUnitParam6Bit (unit, 2);
        patch.testUnitCategory0B (unit);
        patch.testUnitCategory1A (unit, 0x1A000012);
    }
    patch.firstFlaggedUnit();
    patch.testCategory0BFlags();

    DevicePatch copy = patch;
    copy.name += "TXE1TXJ1EDTB";
    copy.comment = patch.name + patch.comment;
    copy.storeNameAndComment();

    DevicePatch again;
    parsePatchData (*copy.rawData, again);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const bool english = size > 0 && (data[0] & 1) == 0;
    const juce::MemoryBlock raw (data, size);
    exercise (raw, english);

    // The same bytes behind a well-formed start, so the fuzzer reaches the chunks quickly.
    if (size >= 0x24)
    {
        juce::MemoryBlock framed (raw);
        auto* bytes = static_cast<uint8_t*> (framed.getData());
        writeU32 (chunkTag ("PTCF"), bytes);
        writeU32 ((uint32_t) size, bytes + 4);
        writeU32 (bytes[0x0C] % 12, bytes + 0x0C);
        exercise (framed, english);
    }
    return 0;
}
