/*
 * Appends the parts of an effect list to one byte vector, with each step returning the builder so
 * that calls chain. The order of calls is taken as given.
 */
#include "support/FxListBuilder.h"

FxListBuilder& FxListBuilder::raw (const Bytes& bytes)
{
    appendBytes (out, bytes);
    return *this;
}

FxListBuilder& FxListBuilder::beginSection (uint32_t category, size_t zeroBytes, bool gapBefore)
{
    if (gapBefore)
        out.insert (out.end(), 22, 0);
    // The text has three characters, so the length of 4 supplies the zero byte after it.
    appendFixedText (out, ">>>", 4);
    appendU32 (out, category);
    out.insert (out.end(), zeroBytes, 0);
    return *this;
}

Bytes FxListBuilder::entryBytes (const Entry& e)
{
    Bytes bytes;
    // 13 + 4 + 1 + 1 + 4 + 3 makes the 26 bytes that freeEntry also writes.
    appendFixedText (bytes, e.fileName, 13);
    appendFixedText (bytes, e.version, 4);
    appendU8 (bytes, e.favourite);
    appendU8 (bytes, e.installed);
    appendU32 (bytes, e.effectId);
    for (size_t i = 0; i < 3; ++i)
        bytes.push_back (i < e.unused.size() ? e.unused[i] : 0);
    return bytes;
}

FxListBuilder& FxListBuilder::entry (const Entry& e)
{
    appendBytes (out, entryBytes (e));
    return *this;
}

FxListBuilder& FxListBuilder::freeEntry (uint32_t effectId)
{
    Bytes bytes (26, 0xFF);
    // Highest byte first, unlike the little-endian id in entryBytes: 0x02000010 becomes 02 00 00
    // 10.
    for (int i = 0; i < 4; ++i)
        bytes[19 + (size_t) i] = (uint8_t) (effectId >> (24 - 8 * i));
    appendBytes (out, bytes);
    return *this;
}

FxListBuilder& FxListBuilder::endSection()
{
    appendFixedText (out, "<<<", 4);
    return *this;
}
