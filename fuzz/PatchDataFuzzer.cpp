// Patch data as the device dumps it and as dropped ".vpch" files hold it: parse, query, store a name
// and comment taken from the input in place, and parse the stored data again: it must give the
// same header, ids, units and values, whatever the comment reads like.

#include "FuzzContext.h"
#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
[[noreturn]] void fault (const char* what, const std::string& detail = {})
{
    std::fprintf (stderr, "PatchDataFuzzer: %s %s\n", what, detail.c_str());
    std::abort();
}

void expectSameRecord (const DevicePatch& before, const DevicePatch& after)
{
    if (after.slotCount != before.slotCount || after.effectIds != before.effectIds)
        fault ("the stored patch has other ids");
    if (after.units != before.units)
        fault ("the stored patch has other units");
    if (after.params != before.params)
        fault ("the stored patch has other patch-level values");
    if (after.compatibility != before.compatibility)
        fault ("the stored patch has another compatibility record");
}

void exercise (const juce::MemoryBlock& data, bool english, const std::string& text)
{
    auto& context = FuzzContext::getInstance();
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
    copy.rawData = std::make_shared<juce::MemoryBlock> (*patch.rawData);
    copy.name = text.substr (0, 12);
    copy.comment = text.size() > 12 ? text.substr (12) : text;
    const bool stored = copy.storeNameAndComment();

    DevicePatch again;
    std::string whyNot;
    if (!parsePatchData (*copy.rawData, again, &whyNot))
        fault ("the stored patch does not parse:", whyNot);
    expectSameRecord (patch, again);

    // Shift-JIS does not map back one to one, so only English texts are compared.
    if (english)
    {
        if (again.name != std::string (copy.name.c_str()).substr (0, 10))
            fault ("the stored name reads back as", again.name);
        if (stored && again.comment != std::string (copy.comment.c_str()))
            fault ("the stored comment reads back as", again.comment);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const bool english = size > 0 && (data[0] & 1) == 0;
    const juce::MemoryBlock raw (data, size);
    const std::string text (reinterpret_cast<const char*> (data) + size / 2, size - size / 2);
    exercise (raw, english, text);

    // The same bytes behind a well-formed start, so the fuzzer reaches the chunks quickly.
    if (size >= 0x24)
    {
        juce::MemoryBlock framed (raw);
        auto* bytes = static_cast<uint8_t*> (framed.getData());
        writeU32 (chunkTag ("PTCF"), bytes);
        writeU32 ((uint32_t) size, bytes + 4);
        writeU32 (bytes[0x0C] % 12, bytes + 0x0C);
        exercise (framed, english, text);
    }
    return 0;
}
