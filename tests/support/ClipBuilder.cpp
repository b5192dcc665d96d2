/*
 * Gathers the parts of a clip through chained setters, then writes them in file order in bytes. A
 * count or length that was not overridden is taken from the content, so a plain builder gives a
 * consistent clip and a test changes only the field it wants wrong.
 */
#include "support/ClipBuilder.h"

ClipBuilder& ClipBuilder::generationMask (uint32_t mask)
{
    generation = mask;
    return *this;
}

ClipBuilder& ClipBuilder::modelMask (uint64_t mask)
{
    models = mask;
    return *this;
}

ClipBuilder& ClipBuilder::name (const std::string& bytes)
{
    nameBytes = bytes;
    return *this;
}

ClipBuilder& ClipBuilder::slotRecord (const Bytes& record)
{
    records.push_back (record);
    return *this;
}

ClipBuilder& ClipBuilder::effectId (uint32_t id)
{
    ids.push_back (id);
    return *this;
}

ClipBuilder& ClipBuilder::recordCount (uint8_t n)
{
    recordCountOverride = n;
    return *this;
}

ClipBuilder& ClipBuilder::recordsLength (uint32_t length)
{
    lengthOverride = length;
    return *this;
}

ClipBuilder& ClipBuilder::idCount (uint8_t m)
{
    idCountOverride = m;
    return *this;
}

ClipBuilder& ClipBuilder::truncateTo (size_t bytes)
{
    truncated = bytes;
    return *this;
}

Bytes ClipBuilder::bytes() const
{
    // Joined first, because the total length goes out ahead of the records.
    Bytes body;
    for (const auto& r : records)
        appendBytes (body, r);

    Bytes out;
    appendU32 (out, generation);
    appendU64 (out, models);
    appendFixedText (out, nameBytes, 10);
    appendU8 (out, recordCountOverride.value_or ((uint8_t) records.size()));
    appendU32 (out, 0);
    appendU32 (out, lengthOverride.value_or ((uint32_t) body.size()));
    appendBytes (out, body);
    appendU8 (out, idCountOverride.value_or ((uint8_t) ids.size()));
    for (uint32_t id : ids)
        appendU32 (out, id);

    // This can only shorten: truncateTo (20) keeps the masks and 8 name bytes, while a size past
    // the end changes nothing.
    if (truncated && *truncated < out.size())
        out.resize (*truncated);
    return out;
}
