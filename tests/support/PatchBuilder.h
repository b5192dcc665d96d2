#pragma once

#include "support/FixtureBytes.h"

#include <optional>
#include <string>
#include <vector>

/**
    Writes packed patch data ("PTCF") from the layout of the format: the header with its total size,
    generation mask, slot count, model mask, name and effect ids, then the chunks in this order:
    "TXE1", "TXJ1", "EDTB", the patch-level chunk, any extra chunks, then padding. Every field can be
    set or broken on purpose; by default the counts and sizes are those the content gives.
*/
class PatchBuilder
{
public:
    enum class ValueChunk
    {
        byGeneration, // "PRM2" for generation 1, "PPRM" for generation 0, none otherwise
        prm2,
        pprm,
        none
    };

    struct Slot
    {
        uint32_t effectId = 0;
        uint32_t on = 0;
        std::vector<uint32_t> params; // up to 19 unit parameters; missing ones are 0
    };

    PatchBuilder& name (const std::string& bytes);
    PatchBuilder& generationMask (uint32_t mask);
    PatchBuilder& modelMask (uint64_t mask);

    /** Adds a slot: its id in the header and its record in "EDTB". */
    PatchBuilder& slot (uint32_t effectId, uint32_t on = 1, std::vector<uint32_t> params = {});

    /** Adds the second slot of the effect before (id 1). */
    PatchBuilder& secondSlot();

    /** Comment chunks, as bytes (the Japanese one in Shift-JIS); absent until set. */
    PatchBuilder& englishComment (const std::string& bytes);
    PatchBuilder& japaneseComment (const std::string& shiftJisBytes);

    /** Patch-level values (26 for "PRM2", 12 for "PPRM"; missing ones are 0). */
    PatchBuilder& values (std::vector<uint32_t> values, ValueChunk chunk = ValueChunk::byGeneration);

    PatchBuilder& withoutSlotTable();
    PatchBuilder& withoutValueChunk();
    PatchBuilder& extraChunk (const std::string& tag, const Bytes& data);

    /** Breaks the format on purpose. */
    PatchBuilder& slotCount (uint32_t count);
    PatchBuilder& totalSize (uint32_t size);
    PatchBuilder& slotTableSize (uint32_t statedSize);

    /** Bytes after the patch, as a device dump carries them; not counted in the total size. */
    PatchBuilder& padding (size_t bytes, uint8_t value = 0);

    Bytes bytes() const;
    juce::MemoryBlock block() const { return toBlock (bytes()); }
    bool writeTo (const juce::File& file) const { return writeBytesToFile (file, bytes()); }

    /** The widths of the slot record and of the two value chunks, as the format lists them. */
    static const std::vector<int>& slotWidths();
    static const std::vector<int>& prm2Widths();
    static const std::vector<int>& pprmWidths();

    /** One 24-byte slot record. */
    static Bytes slotRecord (const Slot& slot);

private:
    std::string nameBytes = "Patch";
    uint32_t generation = 2; // second generation
    uint64_t models = 1;
    std::vector<Slot> slots;
    std::optional<std::string> english, japanese;
    std::vector<uint32_t> valueList;
    ValueChunk valueChunk = ValueChunk::byGeneration;
    bool slotTable = true;
    bool valueChunkWanted = true;
    std::vector<std::pair<std::string, Bytes>> extras;
    std::optional<uint32_t> slotCountOverride, totalSizeOverride, slotTableSizeOverride;
    size_t paddingBytes = 0;
    uint8_t paddingValue = 0;
};
