/*
 * Pins down, byte by byte, how chunks are found and rewritten, how bit fields and fixed strings
 * are laid out, and how SysEx payloads and Shift-JIS text are converted. Inputs are written as hex
 * and turned into bytes by hexBytes and toBlock; many results are compared as hex text, so that a
 * failure shows the bytes themselves. The tests share no changing state and can run in any order.
 * The case tables run under SCOPED_TRACE, which names the failing case. The bit field packer is
 * also held against packBitsOneByOne, a second way to build the same record.
 */
#include "catalogue/formats/BinaryFormat.h"
#include "constants/DeviceTables.h"
#include "device/SysExCodecs.h"
#include "support/FixtureBytes.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Its bytes are the "54584531" in the hex strings below. The four bytes after a tag are the
// chunk's size, lowest byte first, and the data follows them.
constexpr uint32_t txe1 = chunkTag ("TXE1");

juce::MemoryBlock block (const std::string& hex)
{
    return toBlock (hexBytes (hex));
}
} // namespace

TEST (ChunkTag, IsTheFourCharactersInReadingOrder)
{
    const Bytes bytes{ 'P', 'T', 'C', 'F' };
    EXPECT_EQ (readU32 (bytes.data()), chunkTag ("PTCF"));
    // 'P' (0x50) is the lowest byte and 'F' (0x46) the highest, so a tag compares directly with
    // what readU32 takes from the bytes.
    EXPECT_EQ (chunkTag ("PTCF"), 0x46435450u);
}

TEST (FindChunk, FindsTheFirstTagByByteScan)
{
    struct Case
    {
        const char* name;
        std::string hex;
        int start;
        bool found;
        uint32_t size, dataOffset;
    };
    // A data offset is the tag's position plus the 8 bytes of tag and size: the tag at byte 1
    // gives 9, the one at byte 8 gives 16. A tag whose size field does not fit in the block is not
    // found, and neither is one searched for from a start that leaves fewer than 4 bytes.
    const Case cases[] = {
        { "at the start", "54584531 05000000 AA", 0, true, 5, 8 },
        { "at an odd offset", "00 54584531 02000000", 0, true, 2, 9 },
        { "first of two", "54584531 01000000 54584531 02000000", 0, true, 1, 8 },
        { "second of two, from past the first", "54584531 01000000 54584531 02000000", 1, true, 2, 16 },
        { "start exactly at the tag", "0000 54584531 07000000", 2, true, 7, 10 },
        { "size field outside the block", "54584531 0700", 0, false, 0, 0 },
        { "start past size - 4", "54584531 01000000", 5, false, 0, 0 },
        { "negative start", "54584531 01000000", -1, false, 0, 0 },
        { "no tag", "54584532 01000000", 0, false, 0, 0 },
        { "shorter than a tag", "5458", 0, false, 0, 0 },
        { "empty", "", 0, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto data = block (c.hex);
        // Neither value is an expected one, so a search that finds the chunk but leaves an output
        // unset fails below.
        uint32_t size = 0xDEAD, offset = 0xBEEF;
        const uint8_t* found = findChunk (data, c.start, txe1, &size, &offset);
        ASSERT_EQ (found != nullptr, c.found);
        if (c.found)
        {
            EXPECT_EQ (size, c.size);
            EXPECT_EQ (offset, c.dataOffset);
            EXPECT_EQ (found, static_cast<const uint8_t*> (data.getData()) + c.dataOffset);
        }
    }
}

// The size comes back as written, here 4294967295 with no data behind the header. A caller has to
// hold it against the block before reading that far.
TEST (FindChunk, StatedSizeIsNotCheckedAndOffsetIsOptional)
{
    const auto data = block ("54584531 FFFFFFFF");
    uint32_t size = 0;
    EXPECT_NE (findChunk (data, 0, txe1, &size), nullptr);
    EXPECT_EQ (size, 0xFFFFFFFFu);
}

// Unlike findChunk, the search moves from one header to the next by the stated sizes, so it must
// start on a header. In the second case the first chunk has 8 data bytes, so the next header is at
// 8 + 8 = 16. The tag at byte 8 is data and is skipped, and the result is offset 24.
TEST (FindChunkInRun, StepsFromHeaderToHeader)
{
    struct Case
    {
        const char* name;
        std::string hex;
        size_t start, end;
        bool found;
        uint32_t size, dataOffset;
    };
    // An end beyond the block stands for the block's own end.
    constexpr size_t whole = SIZE_MAX;
    // A header counts only if all its 8 bytes lie before the end: the one at byte 8 is found with
    // end 16 but not with end 12. A chunk's data may run past the end; the chunk itself is still
    // found, but nothing after it is.
    const Case cases[] = {
        { "the first chunk", "54584531 01000000 AA", 0, whole, true, 1, 8 },
        { "a tag inside another chunk's data is skipped",
          "41414141 08000000 54584531 01000000 54584531 02000000 BBBB", 0, whole, true, 2, 24 },
        { "from the start given", "EEEEEEEE 54584531 00000000", 4, whole, true, 0, 12 },
        { "a chunk running past the end is the last", "41414141 FF000000 54584531 00000000", 0, whole, false,
          0, 0 },
        { "the tag of a chunk running past the end", "54584531 FF000000 AA", 0, whole, true, 0xFF, 8 },
        { "a header beyond the end given", "41414141 00000000 54584531 00000000", 0, 12, false, 0, 0 },
        { "a header that ends at the end given", "41414141 00000000 54584531 00000000 EE", 0, 16, true, 0,
          16 },
        { "a header cut short", "41414141 00000000 54584531 0000", 0, whole, false, 0, 0 },
        { "a start past the end", "54584531 01000000 AA", 10, whole, false, 0, 0 },
        { "empty", "", 0, whole, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto data = block (c.hex);
        uint32_t size = 0xDEAD, offset = 0xBEEF;
        const uint8_t* found = findChunkInRun (data, c.start, c.end, txe1, &size, &offset);
        ASSERT_EQ (found != nullptr, c.found);
        if (c.found)
        {
            EXPECT_EQ (size, c.size);
            EXPECT_EQ (offset, c.dataOffset);
            EXPECT_EQ (found, static_cast<const uint8_t*> (data.getData()) + c.dataOffset);
        }
    }
}

TEST (FindLastTag, PointsAtTheLastTagAndGivesTheOffsetAfterIt)
{
    const auto data = block ("3C3C3C00 AA 3C3C3C00 BB");
    uint32_t offset = 0;
    // The tag's fourth character is a zero byte, and it has no size field. The last one stands at
    // byte 5, so the offset handed back is 5 + 4 = 9, not 5 + 8.
    const uint8_t* found = findLastTag (data, chunkTag ("<<<\0"), &offset);
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found, static_cast<const uint8_t*> (data.getData()) + 5);
    EXPECT_EQ (offset, 9u);

    // The block lives only until the end of this statement, so the pointer is compared with null
    // and not kept.
    EXPECT_NE (findLastTag (block ("3C3C3C00"), chunkTag ("<<<\0")), nullptr);
    EXPECT_EQ (findLastTag (block ("3C3C3C"), chunkTag ("<<<\0")), nullptr);
    EXPECT_EQ (findLastTag (block ("AABBCCDD"), chunkTag ("<<<\0")), nullptr);
}

// The total size at byte 4 is counted from the finished block, not adjusted from the old value:
// the head states 16 although the block has 19 bytes. Five letters are padded to 8, which gives 16
// + 8 + 1 = 25 = 0x19. Eight letters need no padding and get no closing zero. The trailer byte EE
// has to move along behind the new data.
TEST (ReplaceChunkText, PadsToFourBytesAndRewritesTheTotalSize)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };
    // A 12-byte "patch": tag, total size, then the chunk with two old data bytes and a trailer.
    const std::string head = "50544346 10000000 54584531";
    const Case cases[] = {
        { "five bytes", "ABCDE", "50544346 19000000 54584531 08000000 4142434445000000 EE" },
        { "eight bytes", "ABCDEFGH", "50544346 19000000 54584531 08000000 4142434445464748 EE" },
        { "empty", "", "50544346 11000000 54584531 00000000 EE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto data = block (head + "02000000 1122 EE");
        ASSERT_TRUE (replaceChunkText (data, txe1, c.text));
        EXPECT_EQ (toHex (toBytes (data)), toHex (hexBytes (c.expected)));
    }
}

TEST (ReplaceChunkText, LeavesTagsBeforeTheSearchStartAlone)
{
    // The first "TXE1" stands where a patch keeps its name.
    auto data = block ("50544346 18000000 54584531 EEEE 54584531 02000000 1122");
    // The search starts at byte 14, where the second tag stands. "Z" is padded to 4 bytes, so the
    // total becomes 14 + 8 + 4 = 26 = 0x1A.
    ASSERT_TRUE (replaceChunkText (data, txe1, "Z", 14));
    EXPECT_EQ (toHex (toBytes (data)),
               toHex (hexBytes ("50544346 1A000000 54584531 EEEE 54584531 04000000 5A000000")));
}

TEST (ReplaceChunkText, AtAnOffsetWritesThatChunkOnly)
{
    // A chunk whose data reads "TXE1", then the chunk at offset 20.
    const std::string hex = "50544346 1E000000 41414141 04000000 54584531 54584531 02000000 1122";
    auto data = block (hex);
    // The offset is that of the chunk's tag, not of its data. No tag is searched for, so the
    // "TXE1" in the data at byte 16 cannot be mistaken for the chunk.
    ASSERT_TRUE (replaceChunkTextAt (data, 20, "Z"));
    EXPECT_EQ (toHex (toBytes (data)),
               toHex (hexBytes ("50544346 20000000 41414141 04000000 54584531 54584531 04000000 5A000000")));

    // The block has 30 bytes. A header at 23 would end at 31, one byte too far, and 1000 lies
    // outside altogether; both calls must leave the bytes as they were.
    for (size_t offset : { (size_t) 23, (size_t) 1000 })
    {
        auto untouched = block (hex);
        EXPECT_FALSE (replaceChunkTextAt (untouched, offset, "Z")) << offset;
        EXPECT_EQ (toHex (toBytes (untouched)), toHex (hexBytes (hex)));
    }
}

TEST (ReplaceChunkText, RefusesWithoutAChunkAndCutsAnOversizedOne)
{
    auto none = block ("50544346 08000000");
    EXPECT_FALSE (replaceChunkText (none, txe1, "x"));
    EXPECT_EQ (toHex (toBytes (none)), "50 54 43 46 08 00 00 00");

    // The tag is there but its size field is not, so this counts as no chunk and the block keeps
    // its 12 bytes.
    auto tagOnly = block ("50544346 0C000000 54584531");
    EXPECT_FALSE (replaceChunkText (tagOnly, txe1, "x"));
    EXPECT_EQ (tagOnly.getSize(), 12u);

    // A stated size beyond the block removes only what is there.
    auto oversized = block ("50544346 00000000 54584531 FF000000 1122");
    ASSERT_TRUE (replaceChunkText (oversized, txe1, "abcd"));
    EXPECT_EQ (toHex (toBytes (oversized)),
               toHex (hexBytes ("50544346 14000000 54584531 04000000 61626364")));
}

TEST (ExtractChunkJson, TakesTheFirstBalancedObjectAfterTheTag)
{
    const auto prme = chunkTag ("PRME");
    const auto withJson = [] (const std::string& text)
    {
        // The text follows a size of FFFFFFFF, so the object has to be found without relying on
        // the stated size.
        Bytes bytes = hexBytes ("AA 50524D45 FFFFFFFF");
        bytes.insert (bytes.end(), text.begin(), text.end());
        return toBlock (bytes);
    };

    // The depth goes 1, 2, 1, 0 over the four braces, and the text around them is dropped.
    EXPECT_EQ (extractChunkJson (withJson ("xx{1{2}}yy"), prme), "{1{2}}");
    // Braces are counted without regard to quotes, so the one inside the string already closes the
    // object. An object that is never closed, as in the next line, comes back up to the end of the
    // data.
    EXPECT_EQ (extractChunkJson (withJson ("{\"a\":\"}\"}"), prme), "{\"a\":\"}");
    EXPECT_EQ (extractChunkJson (withJson ("{1{2}"), prme), "{1{2}");
    EXPECT_EQ (extractChunkJson (withJson ("no object"), prme), "");
    EXPECT_EQ (extractChunkJson (block ("50524D46 04000000 7B7D"), prme), "");
    EXPECT_EQ (extractChunkJson (block ("50524D45"), prme), "");
}

TEST (ExtractChunkJson, DecodesTheBytesOnceNotPerByte)
{
    const auto prmj = chunkTag ("PRMJ");
    const auto withJson = [] (const std::string& text)
    {
        Bytes bytes = hexBytes ("50524D4A 00000000");
        bytes.insert (bytes.end(), text.begin(), text.end());
        return toBlock (bytes);
    };

    // U+00E9 in UTF-8 is one character, not the two characters of its bytes.
    const auto utf8 = extractChunkJson (withJson ("{\"name\":\"\xc3\xa9\"}"), prmj);
    EXPECT_EQ (utf8, juce::String::fromUTF8 ("{\"name\":\"\xc3\xa9\"}"));
    // Twelve characters from thirteen bytes: decoding byte by byte would give 13.
    EXPECT_EQ (utf8.length(), 12);

    // Bytes that are not UTF-8 are read as the device's Shift-JIS: hiragana a.
    const auto shiftJis = extractChunkJson (withJson ("{\"n\":\"\x82\xa0\"}"), prmj);
    EXPECT_EQ (shiftJis, juce::String::fromUTF8 ("{\"n\":\"\xe3\x81\x82\"}"));
}

TEST (LittleEndian, ReadsAndWritesUnalignedValues)
{
    const Bytes bytes = hexBytes ("FF 78563412 F0DEBC9A 78563412");
    EXPECT_EQ (readU32 (bytes.data() + 1), 0x12345678u);
    EXPECT_EQ (readU64 (bytes.data() + 5), 0x123456789ABCDEF0ull);

    // The EE bytes on both sides show that exactly four bytes are written.
    Bytes out (6, 0xEE);
    writeU32 (0xA1B2C3D4, out.data() + 1);
    EXPECT_EQ (toHex (out), "EE D4 C3 B2 A1 EE");
}

TEST (FixedString, ReadsUpToZeroOrLengthAndWritesZeroFilled)
{
    const Bytes full = hexBytes ("41424344454647484A4B 00");
    // No zero is needed within the given length: the ten characters fill it. A length of zero or
    // less reads nothing.
    EXPECT_EQ (readFixedString (full.data(), 10), "ABCDEFGHJK");
    EXPECT_EQ (readFixedString (full.data(), 3), "ABC");
    EXPECT_EQ (readFixedString (full.data(), 0), "");
    EXPECT_EQ (readFixedString (full.data(), -4), "");
    EXPECT_EQ (readFixedString (hexBytes ("4142 00 43").data(), 4), "AB");

    Bytes field (12, 0xEE);
    writeFixedString ("AB", field.data() + 1, 10);
    EXPECT_EQ (toHex (field), "EE 41 42 00 00 00 00 00 00 00 00 EE");

    // A text that fills the field leaves no room for a closing zero, so such a field can only be
    // read back with its length. The EE at each end shows that the writes stay inside the ten
    // bytes.
    writeFixedString ("ABCDEFGHIJKLMN", field.data() + 1, 10);
    EXPECT_EQ (toHex (field), "EE 41 42 43 44 45 46 47 48 49 4A EE");
}

// Fields lie one after another from the lowest bit of byte 0 up. A 1 in the first bit and 29 set
// bits above it make 0x3FFFFFFF, stored lowest byte first as FF FF FF 3F.
TEST (BitFields, PackByHandWrittenRecords)
{
    uint8_t record[4] = {};
    const uint32_t values[] = { 1, 0x1FFFFFFF };
    const std::vector<int> widths{ 1, 29 };
    packBitFields (record, values, 2, &widths);
    EXPECT_EQ (toHex (Bytes (record, record + 4)), "FF FF FF 3F");

    // Field 7 of "PRM2" (8 bits from bit 77): bits 0-2 in bits 5-7 of byte 9, bits 3-7 in byte 10.
    std::vector<uint32_t> prm2 (26, 0);
    prm2[7] = 0xFF;
    Bytes packed (33, 0);
    packBitFields (packed.data(), prm2.data(), 26, &prm2FieldWidths);
    EXPECT_EQ (packed[9], 0xE0);
    EXPECT_EQ (packed[10], 0x1F);

    // The last field takes 28 bits from bit 228, up to bit 255; byte 32 is not touched.
    prm2.assign (26, 0);
    // The value has 32 bits set for a field of 28. Without a cut to the field's width the other
    // four would land in byte 32, which is why the buffer is one byte longer than the record.
    prm2[25] = 0xFFFFFFFF;
    packed.assign (33, 0);
    packBitFields (packed.data(), prm2.data(), 26, &prm2FieldWidths);
    EXPECT_EQ (toHex (Bytes (packed.begin() + 28, packed.end())), "F0 FF FF FF 00");
}

// 0x7 moved up by 6 bits is 0x1C0: C0 joins the 01 already in byte 0 and makes C1, and 01 goes
// into byte 1. The zero in the first field does not clear the old bit, so a buffer has to be
// zeroed before a new record is packed into it.
TEST (BitFields, OnlyOrIntoTheBytesAFieldCovers)
{
    // A 3-bit field at bit 6 covers bytes 0 and 1 only.
    Bytes record{ 0x01, 0x00, 0xAA };
    const uint32_t values[] = { 0, 0x7 };
    const std::vector<int> widths{ 6, 3 };
    packBitFields (record.data(), values, 2, &widths);
    EXPECT_EQ (toHex (record), "C1 01 AA");

    // Values beyond the table are ignored.
    Bytes shortTable (2, 0);
    const uint32_t three[] = { 0xF, 0xF, 0xF };
    const std::vector<int> one{ 4 };
    packBitFields (shortTable.data(), three, 3, &one);
    EXPECT_EQ (toHex (shortTable), "0F 00");
}

TEST (BitFields, ReadBackWhatAnIndependentPackerWrote)
{
    struct Table
    {
        const char* name;
        const std::vector<int>& widths;
        size_t bytes;
    };
    const Table tables[] = {
        { "EDTB", edtbFieldWidths, 24 },
        { "PRM2", prm2FieldWidths, 32 },
        { "PPRM", pprmFieldWidths, 12 },
    };

    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random (5);
    for (const auto& t : tables)
    {
        SCOPED_TRACE (t.name);
        for (int round = 0; round < 50; ++round)
        {
            std::vector<uint32_t> values;
            // A value is cut to its field, such as & 7 for 3 bits. Width 32 has its own case
            // because shifting a 32-bit one by 32 is undefined.
            for (int w : t.widths)
                values.push_back ((uint32_t) random() & (w == 32 ? 0xFFFFFFFFu : (1u << w) - 1));

            const Bytes expected = packBitsOneByOne (values, t.widths, t.bytes);
            Bytes packed (t.bytes, 0);
            packBitFields (packed.data(), values.data(), (int) values.size(), &t.widths);
            ASSERT_EQ (toHex (packed), toHex (expected));

            std::vector<uint32_t> read (values.size(), 0);
            // Reads the independent packer's bytes, not packed, so the reader is tested on its own
            // and not against a matching mistake in packBitFields.
            unpackBitFields (expected.data(), expected.size(), read.data(), (int) read.size(), t.widths);
            ASSERT_EQ (read, values);
        }
    }
}

TEST (BitFields, BytesPastTheEndReadAsZero)
{
    const Bytes data{ 0xFF, 0xFF };
    // Bits 12 to 15 are set and 16 to 19 lie past the two bytes, so only the lower half of the
    // field is filled: 0x0F. In the last check the given size ends the data, although another byte
    // follows in memory.
    EXPECT_EQ (readBitField (data.data(), data.size(), 12, 8), 0x0Fu);
    EXPECT_EQ (readBitField (data.data(), data.size(), 16, 8), 0u);
    EXPECT_EQ (readBitField (data.data(), 1, 4, 8), 0x0Fu);
}

TEST (HighestSetBit, GivesTheGeneration)
{
    // Zero has no set bit and gives 0, the same as 1, so a caller that must tell them apart has to
    // test for zero itself.
    const std::pair<uint32_t, int> cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 },
                                               { 3, 1 }, { 4, 2 }, { 0x80000000u, 31 } };
    for (const auto& [mask, bit] : cases)
        EXPECT_EQ (highestSetBit (mask), bit) << mask;
}

// Up to seven data bytes follow a byte that holds their top bits, the first one's in bit 6: 80 01
// becomes 40 00 01. Each call replaces out and the checksum and does not continue the last one, so
// the same variables serve for all the payloads.
TEST (PackSysExPayload, PacksAndChecksums)
{
    // "123456789": its CRC-32 without the final complement is ~0xCBF43926.
    const std::string digits = "123456789";
    juce::MemoryBlock out;
    uint32_t crc = 0;
    packSysExPayload (reinterpret_cast<const uint8_t*> (digits.data()), digits.size(), out, &crc);
    EXPECT_EQ (crc, 0x340BC6D9u);
    EXPECT_EQ (toHex (toBytes (out)), "00 31 32 33 34 35 36 37 00 38 39");

    const Bytes high = hexBytes ("80 01");
    packSysExPayload (high.data(), high.size(), out, &crc);
    EXPECT_EQ (toHex (toBytes (out)), "40 00 01");

    const Bytes seven (7, 0xFF);
    packSysExPayload (seven.data(), seven.size(), out, &crc);
    // Seven bytes make one full group of 8, with no empty group after it.
    EXPECT_EQ (out.getSize(), 8u);

    packSysExPayload (nullptr, 0, out, &crc);
    EXPECT_EQ (out.getSize(), 0u);
    // With no data the checksum keeps its starting value, as the final complement is left out.
    EXPECT_EQ (crc, 0xFFFFFFFFu);
}

TEST (PackSysExPayloadPadded, PadsOrCutsWithoutTouchingTheData)
{
    const juce::MemoryBlock data = toBlock (hexBytes ("81 02 03"));

    uint32_t crc = 0;
    const auto packed = packSysExPayloadPadded (data, 8, &crc);
    const Bytes padded = hexBytes ("81 02 03 00 00 00 00 00");
    // The checksum covers the padded 8 bytes before packing, not the three given or the ten packed
    // ones. When the data is cut to 2 bytes, it covers just those two.
    EXPECT_EQ (crc, calculateCrc32 (padded.data(), padded.size()));
    EXPECT_EQ (toHex (toBytes (packed)), "40 01 02 03 00 00 00 00 00 00");
    EXPECT_EQ (toHex (toBytes (data)), "81 02 03");

    const auto cut = packSysExPayloadPadded (data, 2, &crc);
    EXPECT_EQ (toHex (toBytes (cut)), "40 01 02");
    EXPECT_EQ (crc, calculateCrc32 (padded.data(), 2));
}

TEST (ConvertShiftJisUtf8, ConvertsWithoutCuttingAndKeepsWhatItCannotConvert)
{
    struct Case
    {
        const char* name;
        std::string input;
        bool toUtf8;
        std::string expected;
    };
    // One byte each in Shift-JIS, three in UTF-8: 40 bytes grow to 120, so a result buffer sized
    // by the input would cut the text.
    const std::string katakana (40, '\xb1');
    std::string grown;
    for (int i = 0; i < 40; ++i)
        grown += "\xef\xbd\xb1";

    // When a conversion fails the whole input comes back, valid part included: "A" followed by a
    // lone lead byte stays as it is. The case with a zero byte gives its length of 5, as the
    // string would otherwise end at that zero before the function saw it.
    const Case cases[] = {
        { "empty to UTF-8", "", true, "" },
        { "empty to Shift-JIS", "", false, "" },
        { "hiragana to UTF-8", "\x82\xa0", true, "\xe3\x81\x82" },
        { "hiragana to Shift-JIS", "\xe3\x81\x82", false, "\x82\xa0" },
        { "half-width katakana grow threefold", katakana, true, grown },
        { "read up to the first zero byte", std::string ("AB\0CD", 5), true, "AB" },
        { "invalid Shift-JIS comes back unchanged", "A\x82", true, "A\x82" },
        { "unrepresentable UTF-8 comes back unchanged", "\xf0\x9f\x8e\xb8", false, "\xf0\x9f\x8e\xb8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (convertShiftJisUtf8 (c.input, c.toUtf8), c.expected);
    }
}
