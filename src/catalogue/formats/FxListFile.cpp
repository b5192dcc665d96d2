/*
 * Reads the effect list by finding a section start, stepping over its header and taking 26-byte
 * entries up to the end marker, then searching on from there.
 */
#include "catalogue/formats/FxListFile.h"

#include "catalogue/formats/BinaryFormat.h"

#include <cstring>

namespace
{
constexpr uint32_t sectionStartTag = chunkTag (">>>\0");
constexpr uint8_t sectionEndByte = '<';
} // namespace

FxListEntry FxListEntry::fromBytes (const uint8_t* data)
{
    FxListEntry entry;
    // Needs 26 readable bytes at data; the struct has no padding, so one copy fills it.
    std::memcpy (&entry, data, size);
    return entry;
}

std::string FxListEntry::getFileName() const
{
    return readFixedString (fileName, (int) sizeof (fileName));
}

std::string FxListEntry::getVersionText() const
{
    return readFixedString (version, (int) sizeof (version));
}

uint32_t FxListEntry::getEffectId() const
{
    return readU32 (effectIdBytes);
}

std::vector<FxListEntry> parseFxListEntries (const juce::MemoryBlock& file)
{
    std::vector<FxListEntry> entries;
    const size_t size = file.getSize();
    const auto* data = static_cast<const uint8_t*> (file.getData());

    size_t position = 0;
    // size is unsigned, so it is tested before 4 is subtracted, which would wrap on a shorter
    // file.
    while (size >= 4 && position <= size - 4)
    {
        size_t marker = position;
        while (marker <= size - 4 && readU32 (data + marker) != sectionStartTag)
            ++marker;
        if (marker > size - 4)
            break;

        // Steps past 4 marker bytes and 4 category bytes, so position moves on by at least 8 each
        // round.
        size_t entry = marker + 8;
        while (entry < size && data[entry] == 0)
            ++entry;

        // A section closed at once holds no entries: its end marker is not read as one, so the
        // next section is not skipped.
        while (entry + FxListEntry::size <= size && data[entry] != sectionEndByte)
        {
            auto parsed = FxListEntry::fromBytes (data + entry);
            if (parsed.getEffectId() != 0)
                entries.push_back (parsed);
            entry += FxListEntry::size;
        }

        position = entry;
    }
    return entries;
}
