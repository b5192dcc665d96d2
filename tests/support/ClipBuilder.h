#pragma once

#include "support/FixtureBytes.h"

#include <optional>
#include <string>
#include <vector>

/**
    Writes a clip file (".vclp") from its layout, little-endian and without a tag: the source
    patch's generation mask (u32) and model mask (u64), a 10-byte zero-padded name, the number of
    slot records (u8), four zero bytes, their total length (u32), the records, the number of effect
    ids (u8) and the ids (u32 each; 1 marks the second slot of a two-slot effect). The counts and
    the length can be set on purpose to disagree with the content, and the file cut short.
*/
class ClipBuilder
{
public:
    ClipBuilder& generationMask (uint32_t mask);
    ClipBuilder& modelMask (uint64_t mask);
    ClipBuilder& name (const std::string& bytes);

    /** A slot record as the patch's "EDTB" chunk holds it (24 bytes for a device patch). */
    ClipBuilder& slotRecord (const Bytes& record);
    ClipBuilder& effectId (uint32_t id);

    ClipBuilder& recordCount (uint8_t n);
    ClipBuilder& recordsLength (uint32_t length);
    ClipBuilder& idCount (uint8_t m);
    ClipBuilder& truncateTo (size_t bytes);

    Bytes bytes() const;
    bool writeTo (const juce::File& file) const { return writeBytesToFile (file, bytes()); }

private:
    uint32_t generation = 2;
    uint64_t models = 1;
    std::string nameBytes = "Clip 1";
    std::vector<Bytes> records;
    std::vector<uint32_t> ids;
    std::optional<uint8_t> recordCountOverride, idCountOverride;
    std::optional<uint32_t> lengthOverride;
    std::optional<size_t> truncated;
};
