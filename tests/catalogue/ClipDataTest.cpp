/*
 * Checks the clip byte layout in both directions: toBytes against golden bytes and against
 * ClipBuilder, and fromBytes against good, cut and contradictory input. Clips with slot records
 * all use the one from record(), so the offsets hold throughout: the header ends at 31 and the
 * first record at 55.
 */
#include "catalogue/formats/ClipData.h"
#include "support/ClipBuilder.h"
#include "support/FixtureBytes.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

namespace
{
Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// These values give a record of 24 bytes. The length 18 (hex) in the golden header and the cut
// points further down depend on that size.
Bytes record()
{
    return PatchBuilder::slotRecord ({ 0x01000010, 1, { 1, 2, 3 } });
}

// The golden bytes spell out these values, and ClipBuilder's defaults give the same masks and
// name, so a change here must be made in both.
ClipData oneRecordClip()
{
    ClipData clip;
    clip.generationMask = 2;
    clip.modelMask = 1;
    clip.name = "Clip 1";
    clip.slotRecords.push_back (toBlock (record()));
    clip.effectIds.push_back (0x01000010);
    return clip;
}
} // namespace

TEST (ClipDataTest, AOneRecordClipHasItsGoldenBytes)
{
    // Numbers are little-endian: the masks 2 and 1, four zero bytes, the name at offsets 12 to 21
    // filled up with zeros, the record count 1, and at offset 27 the length of all records, 0x18 =
    // 24.
    auto expected =
        hexBytes ("02 00 00 00 01 00 00 00 00 00 00 00 43 6C 69 70 20 31 00 00 00 00 01 00 00 00 00 18 "
                  "00 00 00");
    const auto slot = record();
    ASSERT_EQ (slot.size(), 24u);
    expected.insert (expected.end(), slot.begin(), slot.end());
    // One byte for the number of ids, then 0x01000010 with its low byte first.
    const auto tail = hexBytes ("01 10 00 00 01");
    expected.insert (expected.end(), tail.begin(), tail.end());

    const auto written = bytesOf (oneRecordClip().toBytes());
    EXPECT_EQ (written, expected);
    EXPECT_EQ (written, ClipBuilder().slotRecord (slot).effectId (0x01000010).bytes());
}

TEST (ClipDataTest, NamesKeepTenBytesWithoutATerminator)
{
    const std::pair<std::string, std::string> cases[] = {
        { "Short", "Short" },
        { "TenLetters", "TenLetters" },
        { "Longer than ten", "Longer tha" },
    };
    for (const auto& [name, readBack] : cases)
    {
        SCOPED_TRACE (name);
        auto clip = oneRecordClip();
        clip.name = name;
        const auto bytes = clip.toBytes();
        if (name.size() >= 10)
        {
            // Offset 21 is the last of the ten name bytes (12 + 9), so finding the tenth letter
            // there shows that no terminator takes its place.
            EXPECT_EQ (static_cast<const uint8_t*> (bytes.getData())[21], (uint8_t) name[9]);
        }

        ClipData read;
        ASSERT_TRUE (ClipData::fromBytes (bytes, read));
        EXPECT_EQ (read.name, readBack);
        // A name written too long or too short would shift everything after it, so the later
        // fields are checked as well.
        EXPECT_EQ (read.slotRecords.size(), 1u);
        EXPECT_EQ (read.effectIds, std::vector<uint32_t> ({ 0x01000010 }));
        EXPECT_EQ (read.generationMask, 2u);
        EXPECT_EQ (read.modelMask, 1u);
    }
}

TEST (ClipDataTest, ATwoSlotClipAndAClipWithoutUnitsReadBack)
{
    const auto slot = record();
    ClipData read;
    ASSERT_TRUE (ClipData::fromBytes (
        toBlock (
            ClipBuilder().slotRecord (slot).slotRecord (slot).effectId (0x02000020).effectId (1).bytes()),
        read));
    // Two records make a length of 48, which the count splits into 24 each. Comparing the second
    // one catches a wrong step between them.
    ASSERT_EQ (read.slotRecords.size(), 2u);
    EXPECT_EQ (bytesOf (read.slotRecords[1]), slot);
    EXPECT_EQ (read.effectIds, std::vector<uint32_t> ({ 0x02000020, 1 }));

    ClipData empty;
    ASSERT_TRUE (ClipData::fromBytes (toBlock (ClipBuilder().effectId (7).bytes()), empty));
    EXPECT_TRUE (empty.slotRecords.empty());
    EXPECT_EQ (empty.effectIds, std::vector<uint32_t> ({ 7 }));
}

TEST (ClipDataTest, FilesShorterThanTheirCountsOrWithUnevenRecordsAreRefused)
{
    const auto slot = record();
    const auto full = ClipBuilder().slotRecord (slot).effectId (0x01000010);
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // The full clip has 31 + 24 + 1 + 4 = 60 bytes. Cutting at 20 ends in the name, at 40 after
    // nine bytes of the record, at 55 right before the id count and at 58 after two of the id's
    // four bytes. A count of 0 must be caught before it is used as a divisor. With the length
    // 0xFFFFFFF0, a 32-bit sum 31 + length would wrap to 15 and seem to lie inside the file.
    const Case cases[] = {
        { "no records, a length that is no multiple of 0", ClipBuilder().recordsLength (24).bytes() },
        { "a length that is no multiple of the count", ClipBuilder (full).recordCount (5).bytes() },
        { "cut inside the header", ClipBuilder (full).truncateTo (20).bytes() },
        { "the header alone", ClipBuilder().truncateTo (31).bytes() },
        { "cut inside the records", ClipBuilder (full).truncateTo (40).bytes() },
        { "cut before the id count", ClipBuilder (full).truncateTo (31 + 24).bytes() },
        { "cut inside the ids", ClipBuilder (full).truncateTo (31 + 24 + 3).bytes() },
        { "more ids than the file holds", ClipBuilder (full).idCount (3).bytes() },
        { "a length past the file", ClipBuilder (full).recordsLength (0xFFFFFFF0).recordCount (1).bytes() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClipData read;
        EXPECT_FALSE (ClipData::fromBytes (toBlock (c.bytes), read));
    }
}
