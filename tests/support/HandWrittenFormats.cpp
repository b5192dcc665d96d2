/*
 * Gives three device files in two forms, as hex text and as builder calls meant to produce the
 * same bytes. A change to one form of a pair therefore needs the matching change in the other.
 * Numbers are little-endian, except for the free entry's id in fxList.
 */
#include "support/HandWrittenFormats.h"

namespace HandWrittenFormats
{
// The total of 180 is 48 bytes up to the end of the effect ids, 12 for TXE1, 80 for EDTB and 40
// for PRM2. A change of length must also change the B4 in the first row and the size of its chunk.
Bytes patch()
{
    // Slot 0 shows how fields cross bytes: 0x123 starts at bit 30, so its low two bits make C0 in
    // byte 3, which with the id's 02 gives C2, and the remaining 0x123 >> 2 is the 48 that
    // follows.
    return hexBytes ("50 54 43 46  B4 00 00 00  02 00 00 00  03 00 00 00" // tag, total 180, gen 2, 3 slots
                     "04 00 00 00  01 00 00 00"                           // model mask
                     "00 00"                                              // not read
                     "43 6C 65 61 6E 00 00 00 00 00"                      // "Clean"
                     "10 00 00 01  01 00 00 00  00 00 00 00"              // effect ids
                     "54 58 45 31  04 00 00 00  48 69 00 00"              // TXE1 "Hi"
                     "45 44 54 42  48 00 00 00"                           // EDTB, 3 x 24 bytes
                     // slot 0: on (bit 0), id 0x01000010 (bits 1-29), param 0 = 0x123 (bits 30-41),
                     // param 7 = 0xAB (bits 106-113), params 16 and 18 (bits 186 and 188)
                     "21 00 00 C2 48" +
                     zeroHex (8) + "AC 02" + zeroHex (8) +
                     "14"
                     // slot 1: id 1 (bit 1); slot 2: empty
                     + "02" + zeroHex (23) + zeroHex (24) +
                     "50 52 4D 32  20 00 00 00" // PRM2, 32 bytes
                     // value 0 = 0x7FF (bits 0-10), 7 = 0x64 (bits 77-84), 25 = 0x0FFFFFFF (bits 228-255)
                     "FF 07" +
                     zeroHex (7) + "80 0C" + zeroHex (17) + "F0 FF FF FF");
}

PatchBuilder patchBuilder()
{
    // Sized so that 18, the highest parameter set here, is a valid index.
    std::vector<uint32_t> unitParams (19, 0);
    unitParams[0] = 0x123;
    unitParams[7] = 0xAB;
    unitParams[16] = 1;
    unitParams[18] = 1;

    std::vector<uint32_t> values (26, 0);
    values[0] = 0x7FF;
    values[7] = 0x64;
    values[25] = 0x0FFFFFFF;

    // The slot calls follow the order of the three EDTB records in patch(), where the second has
    // id 1 with its on bit clear. The model mask is the byte row 04 00 00 00 01 00 00 00.
    PatchBuilder builder;
    builder.name ("Clean")
        .generationMask (2)
        .modelMask (0x0000000100000004ull)
        .slot (0x01000010, 1, unitParams)
        .secondSlot()
        .slot (0, 0)
        .englishComment ("Hi")
        .values (values);
    return builder;
}

Bytes vfxFile()
{
    // Each name takes 11 bytes, zeros included. The PRME data has a size of 2 and no padding,
    // while "ABC" is filled up to 4. INFO's 20 bytes are the flags, 12 zeros and 0.25 as a float,
    // 00 00 80 3E.
    return hexBytes ("56 46 58 46  00 00 00 00  00 00 00 00  02 00 00 00" // tag, unused, gen 2
                     "01 00 00 00 00 00 00 00"                            // model mask
                     "03" +
                     zeroHex (63)                              // model levels
                     + "01" + zeroHex (7)                      // version
                     + "10 00 00 01"                           // effect id
                     + "43 6F 6D 70" + zeroHex (7)             // "Comp"
                     + "43 4F 4D 50" + zeroHex (7)             // "COMP"
                     + "10 20 30" + zeroHex (7)                // colour
                     + "04 00 00 00  01 02 03 04"              // icon size and icon
                     + "50 52 4D 45  02 00 00 00  7B 7D"       // PRME "{}"
                     + "54 58 45 31  04 00 00 00  41 42 43 00" // TXE1 "ABC"
                     + "49 4E 46 4F  14 00 00 00  05 00 00 00" + zeroHex (12) + "00 00 80 3E"); // INFO
}

VfxFileBuilder vfxFileBuilder()
{
    VfxFileBuilder builder;
    builder.effectId (0x01000010)
        .names ("Comp", "COMP")
        .colour (0x10, 0x20, 0x30)
        .generationMask (2)
        .modelMask (1)
        .modelLevel (0, 3)
        .version (1)
        .icon ({ 1, 2, 3, 4 })
        .parameterJson ("{}")
        .description ("ABC")
        .info (5, 0.25f);
    return builder;
}

Bytes fxList()
{
    // The free entry is 19 bytes of FF, the four id bytes and three more FF, 26 in all like the
    // entry before it.
    return hexBytes ("AA BB"
                     "3E 3E 3E 00  01 00 00 00" +
                     zeroHex (18) + "43 4F 4D 50 2E 56 46 32 00 00 00 00 00" // "COMP.VF2"
                     + "31 2E 30 30  01  01  10 00 00 01  00 00 00"          // "1.00", fav, inst, id
                     + "3C 3C 3C 00" + zeroHex (22) + "3E 3E 3E 00  02 00 00 00  00 00" +
                     "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF  02 00 00 10  FF FF FF" +
                     "3C 3C 3C 00");
}

FxListBuilder fxListBuilder()
{
    FxListBuilder builder;
    // The entry's values go by position, so they must keep the order of the fields in Entry.
    builder.raw ({ 0xAA, 0xBB })
        .beginSection (1)
        .entry ({ "COMP.VF2", "1.00", 1, 1, 0x01000010, { 0, 0, 0 } })
        .endSection()
        .beginSection (2, 2, true)
        .freeEntry (0x02000010)
        .endSection();
    return builder;
}
} // namespace HandWrittenFormats
