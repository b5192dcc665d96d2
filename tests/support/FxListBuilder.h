#pragma once

#include "support/FixtureBytes.h"

#include <string>

/**
    Writes the device's effect list file ("FLST_SEQ.VN2") from its layout: sections opened by ">>>"
    and a zero byte, the u32 category and zero bytes, holding 26-byte entries, closed by "<<<" and a
    zero byte. Calls follow the file order: raw bytes, sections and their entries go in as called.
*/
class FxListBuilder
{
public:
    struct Entry
    {
        std::string fileName; // cut or zero-padded to 13 bytes
        std::string version;  // cut or zero-padded to 4 bytes
        uint8_t favourite = 0;
        uint8_t installed = 1;
        uint32_t effectId = 0;
        Bytes unused{ 0, 0, 0 };
    };

    /** Bytes as they stand, e.g. what the device writes before the first section. */
    FxListBuilder& raw (const Bytes& bytes);

    /** Opens a section: the start marker, the category and zeroBytes zero bytes (18 as the
        system writes them). With gapBefore, 22 zero bytes precede it, as before a section that the
        system appends. */
    FxListBuilder& beginSection (uint32_t category, size_t zeroBytes = 18, bool gapBefore = false);

    FxListBuilder& entry (const Entry& e);

    /** The free entry the system writes into a new section: 0xFF bytes, the id big-endian at 19. */
    FxListBuilder& freeEntry (uint32_t effectId);

    FxListBuilder& endSection();

    Bytes bytes() const { return out; }
    juce::MemoryBlock block() const { return toBlock (out); }

    static Bytes entryBytes (const Entry& e);

private:
    Bytes out;
};
