// The device's effect list file, read when the device connects.

#include "catalogue/formats/FxListFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto entries = parseFxListEntries (juce::MemoryBlock (data, size));
    if (entries.size() > size / FxListEntry::size)
        __builtin_trap(); // every entry is 26 bytes of the file

    for (const auto& entry : entries)
    {
        if (entry.getEffectId() == 0 || entry.getFileName().size() > 13 || entry.getVersionText().size() > 4)
            __builtin_trap();
    }
    return 0;
}
