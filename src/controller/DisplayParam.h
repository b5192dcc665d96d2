#pragma once

#include <cstdint>
#include <string>

/** One effect parameter as the device's screen shows it ("FX Display Param"). */
struct DisplayParam
{
    std::string name;
    std::string valueText;
    /** A tempo-synchronised value: the note glyph byte and the glyph characters after it, most
        significant first; 0 otherwise. */
    int32_t noteCode = 0;
    /** The number after an "x" in such a value; 0 otherwise. */
    uint8_t noteMultiplier = 0;
    /** Written by a value text (a note value) and by a name (bit 1 of its flag byte); the last wins. */
    bool flag1 = false;
    /** Bits 2 and 3 of a name's flag byte. */
    bool flag2 = false;
    bool flag3 = false;
};
