/*
 * Checks the builders that other tests use to make patches, effect modules, effect lists, clips
 * and bitmaps. Each test builds bytes and compares them with hex text or with a hand-written
 * counterpart, mostly as hex strings so that a mismatch can be read. Some tests also make a
 * builder write wrong counts, sizes or cut-off data, and check that the wrong values arrive as
 * given.
 */
#include "support/BmpBuilder.h"
#include "support/ClipBuilder.h"
#include "support/FxListBuilder.h"
#include "support/HandWrittenFormats.h"
#include "support/PatchBuilder.h"
#include "support/VfxFileBuilder.h"

#include <gtest/gtest.h>

// Each builder must write exactly the bytes worked out by hand from the format's layout, so that a
// builder and a parser cannot share one mistake.

TEST (FixtureBuilders, PatchBuilderWritesTheHandWrittenPatch)
{
    EXPECT_EQ (toHex (HandWrittenFormats::patchBuilder().bytes()), toHex (HandWrittenFormats::patch()));
}

TEST (FixtureBuilders, VfxFileBuilderWritesTheHandWrittenModule)
{
    EXPECT_EQ (toHex (HandWrittenFormats::vfxFileBuilder().bytes()), toHex (HandWrittenFormats::vfxFile()));
}

TEST (FixtureBuilders, FxListBuilderWritesTheHandWrittenList)
{
    EXPECT_EQ (toHex (HandWrittenFormats::fxListBuilder().bytes()), toHex (HandWrittenFormats::fxList()));
}

TEST (FixtureBuilders, ClipBuilderWritesTheHandWrittenClip)
{
    const Bytes clip = ClipBuilder()
                           .generationMask (2)
                           .modelMask (1)
                           .name ("Clip 1")
                           .slotRecord ({ 0xAA, 0xAA, 0xAA })
                           .slotRecord ({ 0xBB, 0xBB, 0xBB })
                           .effectId (0x01000010)
                           .effectId (1)
                           .bytes();

    // Numbers are little-endian: the id 0x01000010 becomes 10 00 00 01. The name fills ten bytes,
    // six letters and four zeros. The builder works out the counts itself: 2 records, 6 bytes of
    // records (two of three bytes each) and 2 ids.
    EXPECT_EQ (toHex (clip),
               toHex (hexBytes ("02000000 0100000000000000 436C6970203100000000 02 00000000 06000000"
                                "AAAAAA BBBBBB 02 10000001 01000000")));
}

TEST (FixtureBuilders, ClipBuilderCanDisagreeWithItsContent)
{
    const Bytes clip = ClipBuilder()
                           .name ("ABCDEFGHIJKL")
                           .slotRecord ({ 1, 2 })
                           .recordCount (3)
                           .recordsLength (100)
                           .idCount (9)
                           .truncateTo (30)
                           .bytes();

    // The name is cut to its first ten letters. The count says 3 although one record was added.
    // The cut at 30 bytes falls inside the records' length: 4 + 8 + 10 + 1 + 4 makes 27, so three
    // of its four bytes remain, 64 00 00 for 100. The record and the id count of 9 lie beyond the
    // cut. The masks were not set and show the defaults 2 and 1.
    EXPECT_EQ (toHex (clip),
               toHex (hexBytes ("02000000 0100000000000000 4142434445464748494A 03 00000000 640000")));
}

TEST (FixtureBuilders, BmpBuilderWritesHandWrittenBitmaps)
{
    const Bytes red = BmpBuilder (1, 1)
                          .pixels (
                              [] (int, int) {
                                  return BmpBuilder::Rgba{ 255, 0, 0, 255 };
                              })
                          .bytes();
    // The file size 0x3A is 58: 54 bytes of headers and one row of 4. At 24 bits a pixel takes
    // three bytes, blue first, and the row is padded to a multiple of four.
    EXPECT_EQ (toHex (red), toHex (hexBytes ("424D 3A000000 00000000 36000000"
                                             "28000000 01000000 01000000 0100 1800 00000000 04000000"
                                             "130B0000 130B0000 00000000 00000000"
                                             "0000FF00")));

    // The pixels 1, 0, 1 take four bits each with the left one in the high half, giving 10 10, and
    // two bytes pad the row. Top-down order is stored as a negative height, FFFFFFFF for -1. The
    // two palette colours add 8 bytes, so the pixels start at 0x3E, which is 62. The alpha of 255
    // is not stored; the fourth byte of a colour is 0.
    const Bytes paletted = BmpBuilder (3, 1)
                               .bitsPerPixel (4)
                               .topDown()
                               .palette ({ { 0, 0, 0, 255 }, { 255, 255, 255, 255 } })
                               .indexes ([] (int x, int) { return uint8_t (x % 2 == 0 ? 1 : 0); })
                               .bytes();
    EXPECT_EQ (toHex (paletted), toHex (hexBytes ("424D 42000000 00000000 3E000000"
                                                  "28000000 03000000 FFFFFFFF 0100 0400 00000000 04000000"
                                                  "130B0000 130B0000 02000000 00000000"
                                                  "00000000 FFFFFF00"
                                                  "10100000")));
}

TEST (FixtureBuilders, BmpBuilderStoresRowsBottomUpByDefault)
{
    const Bytes image =
        BmpBuilder (1, 2)
            .pixels (
                [] (int, int y) {
                    return y == 0 ? BmpBuilder::Rgba{ 1, 2, 3, 255 } : BmpBuilder::Rgba{ 4, 5, 6, 255 };
                })
            .bytes();
    // The bottom row (4, 5, 6) is stored first, as blue, green, red and a pad byte.
    EXPECT_EQ (toHex (Bytes (image.begin() + 54, image.end())), "06 05 04 00 03 02 01 00");
}

TEST (FixtureBuilders, VfxFileBuilderWritesParametersAsJson)
{
    const auto builder = VfxFileBuilder()
                             .parameter ({ "Gain", "How \"hot\"", true, false })
                             .parameter ({ "Level", "Out", false, true });

    // The two flags are written in the order blackback, pedal. Each parameter has them the other
    // way round, so a swap would show. The quotes in the explanation must come out escaped, or the
    // text would not be valid JSON.
    EXPECT_EQ (builder.parameterText(),
               "{\"Parameters\":[{\"name\":\"Gain\",\"explanation\":\"How \\\"hot\\\"\","
               "\"blackback\":true,\"pedal\":false},{\"name\":\"Level\",\"explanation\":"
               "\"Out\",\"blackback\":false,\"pedal\":true}]}");
}

TEST (FixtureBuilders, VfxFileBuilderSwitchesAndDropsChunks)
{
    const auto text = [] (const VfxFileBuilder& b)
    {
        const Bytes bytes = b.bytes();
        // Building the string from a range keeps zero bytes, so the searches below cover the whole
        // file and do not stop at the first zero.
        return std::string (bytes.begin(), bytes.end());
    };

    const std::string japanese = text (VfxFileBuilder().japanese());
    // Japanese replaces the parameter chunk's tag instead of adding a second chunk, hence the
    // check that PRME is gone.
    EXPECT_NE (japanese.find ("PRMJ"), std::string::npos);
    EXPECT_NE (japanese.find ("TXJ1"), std::string::npos);
    EXPECT_EQ (japanese.find ("PRME"), std::string::npos);

    const std::string bare =
        text (VfxFileBuilder().withoutTag().withoutParameters().withoutDescription().withoutInfo());
    EXPECT_EQ (bare.find ("VFXF"), std::string::npos);
    EXPECT_EQ (bare.find ("PRME"), std::string::npos);
    EXPECT_EQ (bare.find ("TXE1"), std::string::npos);
    EXPECT_EQ (bare.find ("INFO"), std::string::npos);
}

TEST (FixtureBuilders, PatchBuilderBreaksTheFormatOnRequest)
{
    // The overrides for slot count, total size and slot table size change only the numbers
    // written. One id still follows the header although the count says 7, and the slot table still
    // has its 24 bytes although it claims 99.
    const Bytes bytes = PatchBuilder()
                            .name ("X")
                            .generationMask (1)
                            .slot (0x01000010)
                            .englishComment ("")
                            .slotCount (7)
                            .totalSize (3)
                            .slotTableSize (99)
                            .values ({ 0x1FF })
                            .padding (2, 0xEE)
                            .bytes();

    // header, one id, TXE1 with no data, EDTB claiming 99 bytes, PPRM of 12 bytes, padding
    EXPECT_EQ (toHex (bytes), toHex (hexBytes ("50544346 03000000 01000000 07000000 0100000000000000 0000"
                                               "58000000000000000000 10000001"
                                               "54584531 00000000"
                                               "45445442 63000000 21000002" +
                                               zeroHex (20) +
                                               "5050524D 0C000000 FF01000000000000 00000000"
                                               "EEEE")));
}
