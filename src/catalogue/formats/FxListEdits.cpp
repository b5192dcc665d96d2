/*
 * Makes one change to the device's effect list on a copy of its bytes. apply hands over to
 * applyOnce, which asks findPlace for an offset and then either overwrites the 26 bytes there or
 * inserts 26 new ones. When an add finds no place, appendSection grows a copy of the list and
 * applyOnce runs on that once more. Searches read the input while changes go to edit.list, so
 * offsets stay valid because the copy is altered only after the last search.
 */
#include "catalogue/formats/FxListEdits.h"

#include "catalogue/formats/BinaryFormat.h"

#include <cstring>
#include <optional>

namespace
{
constexpr uint32_t sectionStartTag = chunkTag (">>>\0");
constexpr uint32_t sectionEndTag = chunkTag ("<<<\0");
// The end marker is recognised by its first byte alone, so an entry's file name must not begin
// with this character.
constexpr uint8_t sectionEndByte = '<';
constexpr uint8_t freeByte = 0xFF;

const uint8_t* bytesOf (const juce::MemoryBlock& block)
{
    return static_cast<const uint8_t*> (block.getData());
}

uint32_t categoryOf (uint32_t effectId)
{
    return effectId >> 24;
}

struct Place
{
    size_t offset = 0;
    /** The end of the section's entries: its end marker, or where reading stopped. */
    size_t sectionEnd = 0;
};

/** Reads entries from offset while they end within limit and no end marker stands there. */
template <typename Visit>
size_t walkEntries (const juce::MemoryBlock& list, size_t offset, size_t limit, Visit&& visit)
{
    const auto* data = bytesOf (list);
    // The size test comes first, so nothing is read at or past limit, and an entry cut off there
    // is not visited.
    while (offset + FxListEntry::size <= limit && data[offset] != sectionEndByte)
    {
        if (!visit (offset))
            return offset;
        offset += FxListEntry::size;
    }
    return offset;
}

// Goes through the sections from the front. With fresh set it gives the first entry of the
// category's section whatever its id, as the starting point for an insertion; otherwise it gives
// the entry that holds effectId. Modify and remove pass false for sameCategoryOnly and so look in
// sections of other categories too.
std::optional<Place> findPlace (const juce::MemoryBlock& list, size_t limit, uint32_t effectId,
                                bool sameCategoryOnly, bool fresh)
{
    const auto* data = bytesOf (list);
    const auto size = std::min (limit, list.getSize());
    int from = 0;
    for (;;)
    {
        uint32_t category = 0, entries = 0;
        if (findChunk (list, from, sectionStartTag, &category, &entries) == nullptr)
            return std::nullopt;

        // Zero bytes behind the category are skipped up to the first entry or the end marker, so
        // their number does not matter.
        size_t offset = entries;
        while (offset < size && data[offset] == 0)
            ++offset;

        if (!sameCategoryOnly || category == categoryOf (effectId))
        {
            if (fresh)
            {
                if (offset + FxListEntry::size <= size && data[offset] != sectionEndByte)
                    return Place{ offset, 0 };
            }
            else
            {
                std::optional<size_t> found;
                const auto end =
                    walkEntries (list, offset, size,
                                 [&] (size_t at)
                                 {
                                     if (FxListEntry::fromBytes (data + at).getEffectId() != effectId)
                                         return true;
                                     found = at;
                                     return false;
                                 });
                if (found.has_value())
                    return Place{ *found, 0 };
                offset = end;
            }
        }

        // The next search starts past this section's start, so it always moves on.
        from = (int) std::max<size_t> (offset, entries);
        if ((size_t) from >= size)
            return std::nullopt;
    }
}

// The bytes in unused come from an entry already in the list, because only the device interprets
// them.
FxListEntry newEntry (const FxListEdits::Module& module, const uint8_t* unused)
{
    FxListEntry entry{};
    writeFixedString (module.deviceName, entry.fileName, (int) sizeof (entry.fileName));
    writeFixedString (module.versionText, entry.version, (int) sizeof (entry.version));
    entry.favourite = module.favourite;
    entry.installed = 1;
    writeU32 (module.effectId, entry.effectIdBytes);
    std::memcpy (entry.unused, unused, sizeof (entry.unused));
    return entry;
}

void writeEntryAt (juce::MemoryBlock& list, size_t offset, const FxListEntry& entry)
{
    list.copyFrom (entry.bytes(), (int) offset, FxListEntry::size);
}
} // namespace

// Id 0x1A000203 is stored as 1A 00 02 03 in bytes 19 to 22, the reverse of the order newEntry
// writes. getEffectId would not give that id back, so the entry is recognised by isFree.
FxListEntry FxListEdits::freeEntry (uint32_t effectId)
{
    uint8_t bytes[FxListEntry::size];
    std::memset (bytes, freeByte, sizeof (bytes));
    for (int i = 0; i < 4; ++i)
        bytes[19 + i] = (uint8_t) (effectId >> (24 - 8 * i));
    return FxListEntry::fromBytes (bytes);
}

bool FxListEdits::isWritable (const juce::MemoryBlock& list, size_t sizeOnDevice)
{
    // The edits here keep the length, or add 26 bytes for an entry or 78 for a section; none makes
    // the list shorter.
    return list.getSize() >= sizeOnDevice;
}

bool FxListEdits::appendSection (juce::MemoryBlock& list, uint32_t effectId)
{
    uint32_t after = 0;
    if (findLastTag (list, sectionEndTag, &after) == nullptr)
        return false;

    // The block starts zeroed, which supplies the gap and the padding. The start marker lands at
    // 22, the category at 26, the free entry at 48 and the end marker at 74, 78 bytes in all.
    juce::MemoryBlock section (sectionSize, true);
    auto* out = static_cast<uint8_t*> (section.getData());
    size_t at = 22;
    writeU32 (sectionStartTag, out + at);
    at += 4;
    // The category as a little-endian u16, then 20 zero bytes.
    out[at] = (uint8_t) categoryOf (effectId);
    at += 2 + 20;
    std::memcpy (out + at, freeEntry (effectId).bytes(), FxListEntry::size);
    at += FxListEntry::size;
    writeU32 (sectionEndTag, out + at);

    list.insert (section.getData(), section.getSize(), after);
    return true;
}

FxListEdits::Edit FxListEdits::apply (const juce::MemoryBlock& list, const Module& module, Command command)
{
    return applyOnce (list, module, command, true);
}

FxListEdits::Edit FxListEdits::applyOnce (const juce::MemoryBlock& list, const Module& module,
                                          Command command, bool mayAppend)
{
    Edit edit;
    edit.list = list;
    const auto limit = list.getSize();
    const bool installing = command == Command::add || command == Command::restore;
    // A deleted module is looked up by its id so that its own entry can be reused; any other add
    // starts from its category's section.
    const bool fresh = command == Command::add && !module.deleted;

    const auto place = findPlace (list, limit, module.effectId, installing, fresh);
    if (!place.has_value())
    {
        // A first module of its category: a new section with a free entry, which the module then
        // takes. Searched for once more only, so that a deleted module without a section ends.
        if (command != Command::add || !mayAppend)
            return edit;

        juce::MemoryBlock grown (list);
        if (!appendSection (grown, module.effectId))
            return edit;

        auto again = applyOnce (grown, module, command, false);
        // Without a change the caller gets the input back, not the grown list with its untaken
        // free entry.
        if (again.outcome == Edit::Outcome::changed)
            again.sectionAppended = true;
        else
            again.list = list;
        return again;
    }

    const auto* data = bytesOf (list);
    const auto offset = place->offset;
    edit.previous = FxListEntry::fromBytes (data + offset);
    edit.offset = offset;

    if (command == Command::modify)
    {
        auto entry = edit.previous;
        entry.favourite = module.favourite;
        writeEntryAt (edit.list, offset, entry);
        edit.outcome = Edit::Outcome::changed;
        return edit;
    }

    if (command == Command::remove)
    {
        auto entry = edit.previous;
        entry.installed = 0;
        writeEntryAt (edit.list, offset, entry);
        edit.outcome = Edit::Outcome::changed;
        return edit;
    }

    // A restore writes the module's current name and version over its entry, and an add takes a
    // free entry in the same way; the list keeps its length.
    const bool replace = command == Command::restore || edit.previous.isFree();
    if (replace)
    {
        writeEntryAt (edit.list, offset, newEntry (module, edit.previous.unused));
        edit.needsUpload = true;
        edit.outcome = Edit::Outcome::changed;
        return edit;
    }

    if (!fresh && edit.previous.installed == 0)
    {
        // The module comes back into its own entry.
        auto entry = edit.previous;
        entry.installed = 1;
        writeEntryAt (edit.list, offset, entry);
        edit.needsUpload = true;
        edit.restored = true;
        edit.outcome = Edit::Outcome::changed;
        return edit;
    }

    if (edit.previous.getEffectId() == module.effectId)
    {
        edit.outcome = Edit::Outcome::unchanged;
        return edit;
    }

    // Ids ascend in a section: the new entry goes behind the last smaller one.
    size_t insertAt = offset;
    bool listed = false;
    FxListEntry last = edit.previous;
    // With 0x1A000010 at offset 48 and 0x1A000030 at 74, adding 0x1A000020 moves insertAt to 74,
    // between the two; an id below both keeps 48. The walk goes on past larger ids, so a module
    // listed further on is still found.
    walkEntries (list, offset, limit,
                 [&] (size_t at)
                 {
                     last = FxListEntry::fromBytes (data + at);
                     const auto id = last.getEffectId();
                     if (id == module.effectId)
                     {
                         listed = true;
                         return false;
                     }
                     if (id != 0 && id < module.effectId)
                         insertAt = at + FxListEntry::size;
                     return true;
                 });
    if (listed)
    {
        edit.outcome = Edit::Outcome::unchanged;
        return edit;
    }

    // last is the entry the walk visited last, not necessarily the neighbour of the new one.
    const auto entry = newEntry (module, last.unused);
    edit.list.insert (entry.bytes(), FxListEntry::size, insertAt);
    edit.offset = insertAt;
    edit.needsUpload = true;
    edit.outcome = Edit::Outcome::changed;
    return edit;
}
