#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/**
    One 26-byte entry of the device's effect list file, kept as its bytes: the module's file name
    on the device, its version tag, the favourite and installed bytes, the effect id (little-endian)
    and three bytes only the device interprets. A first byte of 0xFF marks a free entry.
*/
struct FxListEntry
{
    static constexpr size_t size = 26;

    uint8_t fileName[13];
    uint8_t version[4];
    uint8_t favourite;
    uint8_t installed;
    uint8_t effectIdBytes[4];
    uint8_t unused[3];

    /** Copies the 26 bytes at data. */
    static FxListEntry fromBytes (const uint8_t* data);

    const uint8_t* bytes() const { return fileName; }

    /** The file name up to its first zero byte ("NAME.VF2"). */
    std::string getFileName() const;

    /** The four-character version tag up to its first zero byte. */
    std::string getVersionText() const;

    uint32_t getEffectId() const;

    bool isFree() const { return fileName[0] == 0xFF; }
};

static_assert (sizeof (FxListEntry) == FxListEntry::size, "an entry is 26 packed bytes");
