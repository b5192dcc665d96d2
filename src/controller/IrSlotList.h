#pragma once

#include <cstdint>
#include <string>
#include <vector>

/**
    The device's impulse-response slots, rebuilt whole by every IR reply. Slot i is occupied when bit
    (i mod 32) of occupancy word (i div 32) is set; each entry keeps the whole word that holds its bit.
    Slots past the words the reply carries have no bit and are listed with word 0 (unoccupied).
*/
struct IrSlotList
{
    /** The installed record of slot i has this id + i. */
    static constexpr uint32_t firstEffectId = 0x1B000010;

    struct Entry
    {
        uint32_t occupancy = 0;
        std::string name;
    };

    bool valid = false;
    uint32_t flags = 0;
    std::vector<Entry> entries;

    /** Whether entry i's own bit is set in the word it keeps. */
    bool isOccupied (size_t i) const
    {
        return i < entries.size() && ((entries[i].occupancy >> (i % 32)) & 1u) != 0;
    }
};
