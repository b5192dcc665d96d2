/*
 * Turns a clip into its flat byte form and back, lowest byte first. Both directions go through the
 * fields in the same fixed order, so a layout change on one side needs the same change on the
 * other. The size of a slot record is not stored: the reader divides the total length by the
 * record count, which restores the records only when they are equally long.
 */
#include "catalogue/formats/ClipData.h"

namespace
{
void put (juce::MemoryBlock& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        const auto byte = (uint8_t) ((value >> (8 * i)) & 0xFF);
        out.append (&byte, 1);
    }
}

// Does no bounds check; fromBytes compares the sizes before each group of reads.
uint64_t get (const uint8_t* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= (uint64_t) at[i] << (8 * i);
    return value;
}
} // namespace

juce::MemoryBlock ClipData::toBytes() const
{
    juce::MemoryBlock out;
    put (out, generationMask, 4);
    put (out, modelMask, 8);

    // The field starts zeroed, so a shorter name is padded by what the copy leaves alone.
    char field[nameField] = {};
    std::memcpy (field, name.data(), std::min (name.size(), nameField));
    out.append (field, nameField);

    put (out, (uint8_t) slotRecords.size(), 1);
    put (out, 0, 4);
    uint64_t length = 0;
    for (const auto& record : slotRecords)
        length += record.getSize();
    put (out, (uint32_t) length, 4);
    for (const auto& record : slotRecords)
        out.append (record.getData(), record.getSize());

    put (out, (uint8_t) effectIds.size(), 1);
    for (const auto id : effectIds)
        put (out, id, 4);
    return out;
}

bool ClipData::fromBytes (const juce::MemoryBlock& data, ClipData& out)
{
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const auto size = data.getSize();
    if (size < headerSize)
        return false;

    out.generationMask = (uint32_t) get (bytes, 4);
    out.modelMask = get (bytes + 4, 8);
    const auto* name = reinterpret_cast<const char*> (bytes + 12);
    size_t nameLength = 0;
    while (nameLength < nameField && name[nameLength] != 0)
        ++nameLength;
    out.name.assign (name, nameLength);

    // The name ends at 12 + 10 = 22, where the count stands; bytes 23 to 26 are skipped and the
    // length follows at 27.
    const size_t count = bytes[22];
    const auto length = (size_t) get (bytes + 27, 4);
    // The id count follows the records: the data must reach it.
    if ((uint64_t) headerSize + length + 1 > size || (count == 0 ? length != 0 : length % count != 0))
        return false;

    if (count > 0)
    {
        // The division is exact after the check above: 3 records with a total length of 72 are 24
        // bytes each.
        const auto recordSize = length / count;
        for (size_t k = 0; k < count; ++k)
            out.slotRecords.emplace_back (bytes + headerSize + k * recordSize, recordSize);
    }

    const size_t idsAt = headerSize + length + 1;
    const size_t ids = bytes[headerSize + length];
    // The subtraction cannot wrap, since the data was checked to reach idsAt. Bytes after the last
    // id are accepted and ignored.
    if (ids * 4 > size - idsAt)
        return false;
    for (size_t k = 0; k < ids; ++k)
        out.effectIds.push_back ((uint32_t) get (bytes + idsAt + 4 * k, 4));
    return true;
}
