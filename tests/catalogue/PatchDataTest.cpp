/*
 * Tests the patch format from both sides: parsePatchData turns a block of bytes into a
 * DevicePatch, and storeNameAndComment writes the name and comment back into those bytes. Input
 * comes from PatchBuilder, which can also write wrong sizes and leave chunks out, or from
 * hand-written bytes. A fake context supplies the language and the device's limits and effects, on
 * which both the parser and the patch queries depend. Further tests cover those queries on records
 * filled by hand, and the numbering of patches in a bank.
 */
#include "catalogue/formats/PatchData.h"
#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchBank.h"
#include "support/FakePatchContext.h"
#include "support/HandWrittenFormats.h"
#include "support/PatchBuilder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t comp = 0x01000010;
constexpr uint32_t drive = 0x02000020;

/** A record that differs from what any test patch holds, to see that a failed parse keeps it. */
DevicePatch filledRecord()
{
    DevicePatch patch;
    patch.index = 7;
    patch.slotCount = 1;
    patch.name = "Before";
    patch.comment = "old";
    patch.effectIds = { 0x05000005 };
    patch.units.resize (1);
    patch.units[0].effectId = 0x05000005;
    patch.params[3] = 99;
    patch.compatibility.generationMask = 8;
    patch.rawData = std::make_shared<juce::MemoryBlock> (4, true);
    return patch;
}

void expectUnchanged (const DevicePatch& patch, const DevicePatch& before)
{
    // A field added to DevicePatch needs a line here, or a failed parse could change it unnoticed.
    EXPECT_EQ (patch.index, before.index);
    EXPECT_EQ (patch.slotCount, before.slotCount);
    EXPECT_EQ (patch.name, before.name);
    EXPECT_EQ (patch.comment, before.comment);
    EXPECT_EQ (patch.effectIds, before.effectIds);
    EXPECT_EQ (patch.units, before.units);
    EXPECT_EQ (patch.params, before.params);
    EXPECT_EQ (patch.compatibility, before.compatibility);
    // Compares the pointers, so a new block with equal bytes counts as a change as well.
    EXPECT_EQ (patch.rawData, before.rawData);
}

// Parses into a fresh record and expects success. The check does not stop the test, so after a
// failure the caller goes on with the record as it is.
DevicePatch parsed (const Bytes& bytes)
{
    DevicePatch patch;
    std::string whyNot;
    EXPECT_TRUE (parsePatchData (toBlock (bytes), patch, &whyNot)) << whyNot;
    return patch;
}

// Returns the chunk's bytes with the zero padding, which the expected texts must therefore
// include. The array of five characters takes a four-letter tag and its ending zero.
std::string commentChunkOf (const juce::MemoryBlock& data, const char (&tag)[5])
{
    uint32_t size = 0;
    const uint8_t* chunk = findPatchChunk (data, chunkTag (tag), &size);
    return chunk != nullptr ? std::string (reinterpret_cast<const char*> (chunk), size) : "<none>";
}
} // namespace

class PatchDataTest : public ::testing::Test
{
protected:
    // Installed anew for each test, so a language or device limit set by one test does not reach
    // the next.
    FakePatchContext context;
};

TEST_F (PatchDataTest, ParsesTheHandWrittenPatch)
{
    const Bytes bytes = HandWrittenFormats::patch();
    const DevicePatch patch = parsed (bytes);

    EXPECT_EQ (patch.slotCount, 3u);
    EXPECT_EQ (patch.name, "Clean");
    EXPECT_EQ (patch.comment, "Hi");
    EXPECT_EQ (patch.effectIds, (std::vector<uint32_t>{ comp, 1, 0 }));
    EXPECT_EQ (patch.compatibility.generationMask, 2u);
    EXPECT_EQ (patch.compatibility.version, 3);
    EXPECT_EQ (patch.compatibility.modelMask, 0x0000000100000004ull);

    // Three slots give two units: id 1 marks the second half of the effect before it, so it adds
    // no unit and sets the span of unit 0. Id 0 is an empty slot and still gets a unit of its own.
    ASSERT_EQ (patch.units.size(), 2u);
    std::vector<uint32_t> unitParams (19, 0);
    unitParams[0] = 0x123;
    unitParams[7] = 0xAB;
    unitParams[16] = 1;
    unitParams[18] = 1;
    EXPECT_EQ (patch.units[0].effectId, comp);
    EXPECT_EQ (patch.units[0].enabled, 1);
    EXPECT_EQ (patch.units[0].span, 1);
    EXPECT_EQ (patch.units[0].params, unitParams);
    EXPECT_EQ (patch.units[1].effectId, 0u);
    EXPECT_EQ (patch.units[1].enabled, 0);
    EXPECT_EQ (patch.units[1].span, 0);
    EXPECT_EQ (patch.units[1].params, std::vector<uint32_t> (19, 0));

    // The array starts at zero, so the comparison also proves that the values not named here were
    // read as zero.
    std::array<uint32_t, 26> values{};
    values[0] = 0x7FF;
    values[7] = 0x64;
    values[25] = 0x0FFFFFFF;
    EXPECT_EQ (patch.params, values);

    ASSERT_NE (patch.rawData, nullptr);
    // The record keeps the patch as it came, byte for byte, because later changes are written into
    // this block.
    EXPECT_EQ (toBytes (*patch.rawData), bytes);
}

TEST_F (PatchDataTest, RefusesBadDataAndKeepsTheRecord)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // The well-formed patch from which the damaged ones are made; each differs from it in one
    // respect, so the refusal can be put down to that.
    const Bytes good = PatchBuilder().slot (comp).englishComment ("c").bytes();
    Bytes noTag = good;
    noTag[0] = 'X';
    Bytes cutHeader = good;
    // The ids start at 0x24, behind the name, so 0x20 bytes end inside the name field.
    cutHeader.resize (0x20);
    // "PTCF" and a total size of 0x2C typed into the name, the real tag broken.
    Bytes tagInName =
        PatchBuilder().name (std::string ("PTCF\x2C\0\0\0", 8)).slot (comp).englishComment ("c").bytes();
    tagInName[0] = 'X';

    // Several rows sit right at a limit. A total size of 0x27 is 39, one less than the 36-byte
    // header and one 4-byte id. Without slots and chunks a patch has 36 bytes, and padding of 20
    // makes the dump 56 long, but the total size still says 36. Two slots need a table of 2 * 24 =
    // 48 bytes, so 47 is one short.
    const Case cases[] = {
        { "empty", {} },
        { "three bytes", { 'P', 'T', 'C' } },
        { "no PTCF", noTag },
        { "tag without its size", { 'P', 'T', 'C', 'F', 0 } },
        { "cut inside the header", cutHeader },
        { "slot count beyond the data",
          PatchBuilder().slot (comp).englishComment ("c").slotCount (0xFFFFFFFF).bytes() },
        { "total size below the header",
          PatchBuilder().slot (comp).englishComment ("c").totalSize (0x27).bytes() },
        { "total size beyond the data",
          PatchBuilder().slot (comp).englishComment ("c").totalSize (0xFFFFFFF0).bytes() },
        { "PTCF only inside the name", tagInName },
        { "shorter than 44 bytes", PatchBuilder().withoutSlotTable().withoutValueChunk().bytes() },
        { "total size below 44 bytes in a longer dump",
          PatchBuilder().withoutSlotTable().withoutValueChunk().padding (20).bytes() },
        { "slot table shorter than its slots",
          PatchBuilder().slot (comp).slot (drive).englishComment ("c").slotTableSize (47).bytes() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts from a filled record, as an empty one would not show whether a refused parse had
        // cleared or half written it.
        DevicePatch patch = filledRecord();
        const DevicePatch before = patch;
        std::string whyNot;
        EXPECT_FALSE (parsePatchData (toBlock (c.bytes), patch, &whyNot));
        EXPECT_FALSE (whyNot.empty());
        expectUnchanged (patch, before);
    }
}

TEST_F (PatchDataTest, SlotTableCutByTheEndOfTheDataIsRefused)
{
    Bytes bytes = PatchBuilder().slot (comp).slot (drive).englishComment ("c").withoutValueChunk().bytes();
    // With the value chunk left out, the slot table comes last, so this takes one byte off its
    // second record.
    bytes.resize (bytes.size() - 1);
    // The total size at offset 4 is lowered to match. Otherwise the parse would already fail
    // because the total size exceeds the data, and the check of the slot table would not be
    // reached.
    writeU32 ((uint32_t) bytes.size(), bytes.data() + 4);

    DevicePatch patch = filledRecord();
    EXPECT_FALSE (parsePatchData (toBlock (bytes), patch));
}

TEST_F (PatchDataTest, ReadsOnlyTheCommentOfTheUsersLanguage)
{
    const Bytes both =
        PatchBuilder().slot (comp).englishComment ("Warm").japaneseComment ("\x89\xb9").bytes();

    EXPECT_EQ (parsed (both).comment, "Warm");

    // The context is asked at each parse, so the same bytes give another comment once the language
    // has changed.
    context->english = false;
    EXPECT_EQ (parsed (both).comment, "\xe9\x9f\xb3"); // converted from Shift-JIS
    // There is no fallback to the other language: a patch with just an English comment reads as
    // having none.
    EXPECT_EQ (parsed (PatchBuilder().slot (comp).englishComment ("x").bytes()).comment, "");
}

// A missing comment is no reason to refuse a patch. The chunks after it must still be found, and
// the comment becomes empty instead of keeping the "old" that the record held before.
TEST_F (PatchDataTest, APatchWithoutTheUsersCommentIsReadWithAnEmptyOne)
{
    struct Case
    {
        const char* name;
        bool english;
        PatchBuilder builder;
    };
    const Case cases[] = {
        { "only the Japanese comment", true, PatchBuilder().japaneseComment ("ja") },
        { "only the English comment", false, PatchBuilder().englishComment ("en") },
        { "no comment at all", true, PatchBuilder() },
        { "no comment at all, Japanese", false, PatchBuilder() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        context->english = c.english;
        // Works on a copy, because the case is const and the builder calls add to the builder they
        // are called on.
        const Bytes bytes = PatchBuilder (c.builder)
                                .name ("Reply")
                                .slot (comp, 1, { 5 })
                                .secondSlot()
                                .slot (drive)
                                .values ({ 0, 0, 0, 0, 0, 0, 0, 0x64 })
                                .bytes();

        DevicePatch patch = filledRecord();
        std::string whyNot;
        ASSERT_TRUE (parsePatchData (toBlock (bytes), patch, &whyNot)) << whyNot;
        EXPECT_EQ (patch.name, "Reply");
        EXPECT_EQ (patch.comment, "");
        // The call to secondSlot shows up here as id 1, between the two effects, and below as the
        // span of the first unit.
        EXPECT_EQ (patch.effectIds, (std::vector<uint32_t>{ comp, 1, drive }));
        ASSERT_EQ (patch.units.size(), 2u);
        EXPECT_EQ (patch.units[0].effectId, comp);
        EXPECT_EQ (patch.units[0].span, 1);
        EXPECT_EQ (patch.units[0].params[0], 5u);
        EXPECT_EQ (patch.units[1].effectId, drive);
        EXPECT_EQ (patch.params[7], 0x64u);
        ASSERT_NE (patch.rawData, nullptr);
        EXPECT_EQ (toBytes (*patch.rawData), bytes);
    }
}

// The comment comes before the slot table and the value chunk, so a plain search for a tag's bytes
// would stop inside the text. The test parses the same patch with a harmless comment and with one
// that holds tags, and expects equal slots and values from both.
TEST_F (PatchDataTest, TagsTypedIntoACommentAreText)
{
    struct Case
    {
        const char* name;
        uint32_t generationMask;
        std::string comment;
    };
    // Tags the parser looks for, at offsets where a search for their bytes would meet them before
    // the real chunks.
    const Case cases[] = {
        { "EDTB", 2, "my EDTB list" },
        { "PRM2", 2, "level is set in PRM2 here" },
        { "PPRM", 1, "level is set in PPRM here" },
        { "all three", 2, "EDTB PRM2 PPRM EDTB PRM2 PPRM" },
        { "a whole fake header", 2, std::string ("EDTB\x18\0\0\0", 8) + std::string (24, '\x7f') },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto patchWith = [&c] (const std::string& comment)
        {
            return PatchBuilder()
                .generationMask (c.generationMask)
                .slot (comp, 1, { 0x123, 4, 5 })
                .slot (drive, 0, { 7 })
                .englishComment (comment)
                .values ({ 1, 2, 3, 0, 0, 0, 0, 0x64, 2 })
                .bytes();
        };
        const DevicePatch plain = parsed (patchWith ("plain"));
        const DevicePatch typed = parsed (patchWith (c.comment));

        // Going through c_str cuts the expected text at its first zero, as the parser does. The
        // fake header therefore reads back as its tag and the size byte 0x18.
        EXPECT_EQ (typed.comment, std::string (c.comment.c_str()));
        EXPECT_EQ (typed.effectIds, plain.effectIds);
        EXPECT_EQ (typed.units, plain.units);
        EXPECT_EQ (typed.params, plain.params);
        EXPECT_EQ (typed.params[7], 0x64u) << "the patch level";

        // The chunk that in-place changes of the slot records write into is the real one.
        uint32_t size = 0, offset = 0;
        ASSERT_NE (findPatchChunk (*typed.rawData, chunkTag ("EDTB"), &size, &offset), nullptr);
        const size_t commentSize = paddedText (c.comment).size();
        // Header, two ids, the comment's chunk header, its padded text and the slot table's own
        // chunk header. For "my EDTB list", 12 bytes long, that is 36 + 8 + 8 + 12 + 8 = 72.
        EXPECT_EQ (offset, 0x24 + 2 * 4 + 8 + commentSize + 8);
        EXPECT_EQ (size, 48u);
    }
}

TEST_F (PatchDataTest, FindPatchChunkWalksTheChunksUpToTheTotalSize)
{
    // Two slots; the comment "x EDTB y" holds a tag; EDTB at 0x3C; PRM2; then a dump's padding that
    // holds a tag of its own.
    const Bytes bytes = PatchBuilder()
                            .slot (comp)
                            .slot (drive)
                            .englishComment ("x EDTB y")
                            .extraChunk ("XTRA", { 1, 2, 3, 4 })
                            .bytes();
    Bytes dump = bytes;
    for (char ch : std::string ("TXJ1\4\0\0\0ja\0\0"))
        dump.push_back ((uint8_t) ch);

    struct Case
    {
        char tag[5];
        bool found;
        uint32_t dataOffset, size;
    };
    // Offsets point at a chunk's data, 8 bytes behind its tag. TXE1 starts at 0x24 + 2 * 4 = 0x2C,
    // so its data is at 0x34; 8 bytes of text put the EDTB tag at 0x3C and its data at 0x44. TXJ1
    // lies past the total size, and PTCF opens the header and is no chunk.
    const Case cases[] = {
        { "TXE1", true, 0x34, 8 }, { "EDTB", true, 0x44, 48 }, { "PRM2", true, 0x7C, 32 },
        { "XTRA", true, 0xA4, 4 }, { "TXJ1", false, 0, 0 },    { "PTCF", false, 0, 0 },
    };

    const auto data = toBlock (dump);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tag);
        uint32_t size = 0, offset = 0;
        const uint8_t* found = findPatchChunk (data, chunkTag (c.tag), &size, &offset);
        ASSERT_EQ (found != nullptr, c.found);
        if (c.found)
        {
            EXPECT_EQ (offset, c.dataOffset);
            EXPECT_EQ (size, c.size);
        }
    }
    // The last chunk's data starts at 0xA4 and is 4 bytes long, which gives the total size where
    // the walk must stop.
    EXPECT_EQ (bytes.size(), 0xA8u);
    EXPECT_EQ (
        findPatchChunk (toBlock (Bytes (bytes.begin(), bytes.begin() + 0x20)), chunkTag ("TXE1"), nullptr),
        nullptr)
        << "too short for its header";
}

TEST_F (PatchDataTest, CommentEndsAtItsSizeOrZeroAndNeverPastTheData)
{
    // Eight characters fill the chunk completely, so there is no zero to stop at and the chunk
    // size has to end the text.
    EXPECT_EQ (parsed (PatchBuilder().slot (comp).englishComment ("12345678").bytes()).comment, "12345678");
    EXPECT_EQ (parsed (PatchBuilder().slot (comp).englishComment (std::string ("ab\0cd", 5)).bytes()).comment,
               "ab");

    // A comment chunk at the very end that claims more bytes than there are.
    Bytes bytes =
        PatchBuilder().slot (comp).withoutSlotTable().withoutValueChunk().englishComment ("xyz").bytes();
    // The data ends with the chunk's size field and 4 bytes of padded text, so the field is 8
    // bytes before the end. The claimed 1000 bytes must be limited to the 4 that exist.
    writeU32 (1000, bytes.data() + bytes.size() - 8);
    EXPECT_EQ (parsed (bytes).comment, "xyz");
}

TEST_F (PatchDataTest, PaddingAfterTheTotalSizeIsCut)
{
    const Bytes patch = PatchBuilder().slot (comp).englishComment ("c").bytes();
    const Bytes dump = PatchBuilder().slot (comp).englishComment ("c").padding (100, 0xEE).bytes();

    const DevicePatch p = parsed (dump);
    ASSERT_NE (p.rawData, nullptr);
    // The stored block ends at the total size, so the 100 padding bytes are not carried into later
    // writes.
    EXPECT_EQ (toBytes (*p.rawData), patch);
}

// The generation is the position of the bit in the mask: 1 is generation 0, 2 is generation 1 and
// 4 is generation 2. It decides which value chunk is read, and a chunk meant for another
// generation is passed over without failing the parse.
TEST_F (PatchDataTest, ValueChunkFollowsTheGeneration)
{
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 26; ++i)
        values.push_back (i + 1);

    struct Case
    {
        const char* name;
        uint32_t generationMask;
        PatchBuilder::ValueChunk chunk;
        size_t valuesRead;
    };
    const Case cases[] = {
        { "generation 1 reads PRM2", 2, PatchBuilder::ValueChunk::prm2, 26 },
        { "generation 1 ignores PPRM", 2, PatchBuilder::ValueChunk::pprm, 0 },
        { "generation 0 reads PPRM", 1, PatchBuilder::ValueChunk::pprm, 12 },
        { "mask 0 reads PPRM", 0, PatchBuilder::ValueChunk::pprm, 12 },
        { "generation 0 ignores PRM2", 1, PatchBuilder::ValueChunk::prm2, 0 },
        { "generation 2 reads neither", 4, PatchBuilder::ValueChunk::prm2, 0 },
        { "generation 2 reads neither (PPRM)", 4, PatchBuilder::ValueChunk::pprm, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DevicePatch patch;
        // A value that occurs nowhere in the chunk, so that a parameter the parser left alone can
        // be told from one it read.
        patch.params.fill (500);
        const Bytes bytes = PatchBuilder()
                                .generationMask (c.generationMask)
                                .slot (comp)
                                .englishComment ("c")
                                .values (values, c.chunk)
                                .bytes();
        ASSERT_TRUE (parsePatchData (toBlock (bytes), patch));

        // With PPRM, params[11] becomes 12 and params[12] stays 500: values the chunk does not
        // supply keep what the record held.
        for (size_t i = 0; i < 26; ++i)
            EXPECT_EQ (patch.params[i], i < c.valuesRead ? i + 1 : 500u) << i;
    }
}

TEST_F (PatchDataTest, MissingSlotTableKeepsTheUnits)
{
    DevicePatch patch = parsed (PatchBuilder().slot (comp).slot (drive).englishComment ("c").bytes());
    // The ids come from the header and follow the new patch, while the units come from the slot
    // table and stay as they were when it is missing. The two lists can therefore disagree after
    // such a parse.
    ASSERT_TRUE (parsePatchData (
        toBlock (PatchBuilder().slot (drive).englishComment ("c").withoutSlotTable().bytes()), patch));

    EXPECT_EQ (patch.effectIds, std::vector<uint32_t>{ drive });
    ASSERT_EQ (patch.units.size(), 2u);
    EXPECT_EQ (patch.units[0].effectId, comp);
}

TEST_F (PatchDataTest, ReparseWithFewerUnitsLeavesNoStaleUnits)
{
    DevicePatch patch =
        parsed (PatchBuilder().slot (comp).slot (drive).slot (comp).englishComment ("c").bytes());
    ASSERT_EQ (patch.units.size(), 3u);
    // Set by hand, since the data does not hold it. It survives the next parse because the
    // remaining units are updated and not built anew.
    patch.units[0].second = 1;

    ASSERT_TRUE (parsePatchData (toBlock (PatchBuilder().slot (drive).englishComment ("c").bytes()), patch));
    ASSERT_EQ (patch.units.size(), 1u);
    EXPECT_EQ (patch.units[0].effectId, drive);
    EXPECT_EQ (patch.units[0].second, 1) << "the second-slot state is the device's, not the data's";

    // Here the patch has no slots, so both lists become empty, unlike a patch that has slots but
    // lacks its slot table.
    ASSERT_TRUE (parsePatchData (toBlock (PatchBuilder().englishComment ("c").bytes()), patch));
    EXPECT_TRUE (patch.units.empty());
    EXPECT_TRUE (patch.effectIds.empty());
}

// Shows how slot records become units. Id 1 widens the unit before it and is dropped when there is
// none; its own on switch has no effect. In "two spans" the first unit stays on though its second
// half is off, and the second stays off though its half is on.
TEST_F (PatchDataTest, SlotsBecomeUnits)
{
    struct Case
    {
        const char* name;
        std::vector<PatchBuilder::Slot> slots;
        std::vector<uint32_t> unitIds;
        std::vector<uint8_t> enabled, spans;
    };
    const Case cases[] = {
        { "A, 1, B gives A spanning, then B",
          { { comp, 1, {} }, { 1, 1, {} }, { drive, 1, {} } },
          { comp, drive },
          { 1, 1 },
          { 1, 0 } },
        { "off stays off", { { comp, 0, {} } }, { comp }, { 0 }, { 0 } },
        { "category 0x1E is never enabled", { { 0x1E000001, 1, {} } }, { 0x1E000001 }, { 0 }, { 0 } },
        { "an empty slot is never enabled", { { 0, 1, {} } }, { 0 }, { 0 }, { 0 } },
        { "id 1 first widens nothing", { { 1, 1, {} }, { comp, 1, {} } }, { comp }, { 1 }, { 0 } },
        { "two spans",
          { { comp, 1, {} }, { 1, 0, {} }, { drive, 0, {} }, { 1, 1, {} } },
          { comp, drive },
          { 1, 0 },
          { 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PatchBuilder builder;
        for (const auto& s : c.slots)
            builder.slot (s.effectId, s.on, s.params);
        const DevicePatch patch = parsed (builder.englishComment ("c").bytes());

        ASSERT_EQ (patch.units.size(), c.unitIds.size());
        for (size_t u = 0; u < c.unitIds.size(); ++u)
        {
            EXPECT_EQ (patch.units[u].effectId, c.unitIds[u]) << u;
            EXPECT_EQ (patch.units[u].enabled, c.enabled[u]) << u;
            EXPECT_EQ (patch.units[u].span, c.spans[u]) << u;
        }
        // The id list keeps one entry per slot, with the id 1 entries that have no unit, so slot
        // numbers and unit numbers differ behind a wide effect.
        EXPECT_EQ (patch.effectIds.size(), c.slots.size());
    }
}

TEST_F (PatchDataTest, ChunksAreSoughtOnlyAfterTheIds)
{
    // No slots: the comment chunk follows the header directly.
    const DevicePatch empty = parsed (PatchBuilder().englishComment ("solo").withoutValueChunk().bytes());
    EXPECT_EQ (empty.comment, "solo");
    EXPECT_EQ (empty.slotCount, 0u);

    // An effect id whose bytes read "TXE1" is not taken for the comment chunk.
    const uint32_t tagLikeId = chunkTag ("TXE1");
    const DevicePatch patch =
        parsed (PatchBuilder().slot (comp).slot (tagLikeId).englishComment ("real").bytes());
    EXPECT_EQ (patch.comment, "real");
    EXPECT_EQ (patch.effectIds[1], tagLikeId);
}

TEST_F (PatchDataTest, LoadsPatchFiles)
{
    const auto folder = TestEnvironment::home().getChildFile ("patches");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const auto file = folder.getChildFile ("Clean.vpch");
    ASSERT_TRUE (writeBytesToFile (file, HandWrittenFormats::patch()));
    DevicePatch patch;
    EXPECT_TRUE (loadPatchFile (file, patch));
    EXPECT_EQ (patch.name, "Clean");

    // An empty file and a missing one both return false and leave the record as it was, so a
    // caller can keep showing the old patch.
    const auto empty = folder.getChildFile ("Empty.vpch");
    ASSERT_TRUE (empty.replaceWithData ("", 0));
    DevicePatch untouched = filledRecord();
    const DevicePatch before = untouched;
    EXPECT_FALSE (loadPatchFile (empty, untouched));
    EXPECT_FALSE (loadPatchFile (folder.getChildFile ("Missing.vpch"), untouched));
    expectUnchanged (untouched, before);
}

TEST_F (PatchDataTest, StoreNameAndCommentRewritesInPlaceForEveryCopy)
{
    DevicePatch patch = parsed (HandWrittenFormats::patch());
    // The copy shares the block, and the store below must change that block in place: a new one
    // would leave the copy with the old bytes.
    const DevicePatch copy = patch;

    patch.name = "Lead";
    patch.comment = "Hello"; // five bytes: an 8-byte chunk
    ASSERT_TRUE (patch.storeNameAndComment());

    const auto& data = *patch.rawData;
    // "Hi" took 4 bytes with its padding and "Hello" takes 8, so the patch grows from 180 to 184
    // bytes. The total size in the header has to follow, or a later parse would cut off the end.
    EXPECT_EQ (data.getSize(), 184u);
    EXPECT_EQ (readU32 (static_cast<const uint8_t*> (data.getData()) + 4), 184u);
    EXPECT_EQ (commentChunkOf (data, "TXE1"), std::string ("Hello\0\0\0", 8));
    EXPECT_EQ (readFixedString (static_cast<const uint8_t*> (data.getData()) + 0x1A, 10), "Lead");
    EXPECT_EQ (copy.rawData, patch.rawData);

    // Parsing the result again shows that the chunks behind the longer comment were moved along
    // with it and kept their contents.
    const DevicePatch reread = parsed (toBytes (data));
    EXPECT_EQ (reread.name, "Lead");
    EXPECT_EQ (reread.comment, "Hello");
    EXPECT_EQ (reread.units, patch.units);
    EXPECT_EQ (reread.params, patch.params);
}

TEST_F (PatchDataTest, StoreNameAndCommentIgnoresATagInsideTheName)
{
    // The name lies in the header, before the real comment chunk, so a search from the start of
    // the data would write the comment over the name and what follows it.
    DevicePatch patch = parsed (PatchBuilder().name ("TXE1 live").slot (comp).englishComment ("old").bytes());
    patch.comment = "new";
    ASSERT_TRUE (patch.storeNameAndComment());

    const DevicePatch reread = parsed (toBytes (*patch.rawData));
    EXPECT_EQ (reread.name, "TXE1 live");
    EXPECT_EQ (reread.comment, "new");
    EXPECT_EQ (reread.units, patch.units);
}

TEST_F (PatchDataTest, StoreNameAndCommentWritesShiftJisForJapanese)
{
    context->english = false;
    DevicePatch patch =
        parsed (PatchBuilder().slot (comp).englishComment ("en").japaneseComment ("ja").bytes());
    patch.comment = "\xe9\x9f\xb3"; // the character for sound
    patch.name = "0123456789ABC";   // cut to ten bytes
    ASSERT_TRUE (patch.storeNameAndComment());

    // The character takes two bytes in Shift-JIS and is padded to four. The English chunk stays as
    // it was, because the store touches the comment of the current language alone.
    EXPECT_EQ (commentChunkOf (*patch.rawData, "TXJ1"), std::string ("\x89\xb9\0\0", 4));
    EXPECT_EQ (commentChunkOf (*patch.rawData, "TXE1"), std::string ("en\0\0", 4));
    EXPECT_EQ (parsed (toBytes (*patch.rawData)).name, "0123456789");
}

TEST_F (PatchDataTest, StoreNameAndCommentWritesTheChunkNotATagInsideAnother)
{
    // No slots; English comment "A TXJ1"; Japanese comment "ja".
    const Bytes before = hexBytes ("50544346 40000000 02000000 00000000" // tag, total 64, gen 2, no slots
                                   "01000000 00000000 0000"              // model mask, not read
                                   "50617463 68000000 0000"              // "Patch"
                                   "54584531 08000000 41205458 4A310000" // TXE1 "A TXJ1"
                                   "54584A31 04000000 6A610000");        // TXJ1 "ja"
    // Compares the builder's output with the hand-written bytes first, so a difference in the
    // final check can be put down to the store.
    ASSERT_EQ (toHex (PatchBuilder()
                          .withoutSlotTable()
                          .withoutValueChunk()
                          .englishComment ("A TXJ1")
                          .japaneseComment ("ja")
                          .bytes()),
               toHex (before));

    context->english = false;
    DevicePatch patch = parsed (before);
    // The English text contains the tag TXJ1 two bytes in. Reading "ja" shows that the parser went
    // from chunk to chunk and did not stop there.
    EXPECT_EQ (patch.comment, "ja");

    patch.name = "Lead";
    patch.comment = "\xe9\x9f\xb3 sound"; // eight bytes in Shift-JIS
    ASSERT_TRUE (patch.storeNameAndComment());
    // The new comment has 9 bytes in UTF-8 but 8 in Shift-JIS. The chunk grows from 4 to 8 bytes
    // and the total from 64 to 68, while the English chunk must come out unchanged.
    EXPECT_EQ (toHex (toBytes (*patch.rawData)),
               toHex (hexBytes ("50544346 44000000 02000000 00000000" // total 68
                                "01000000 00000000 0000"
                                "4C656164 00000000 0000"              // "Lead"
                                "54584531 08000000 41205458 4A310000" // untouched
                                "54584A31 08000000 89B92073 6F756E64")));
}

TEST_F (PatchDataTest, StoreNameAndCommentRefusesWhatShiftJisCannotHold)
{
    struct Case
    {
        const char* name;
        std::string comment;
    };
    const Case cases[] = {
        { "a character Shift-JIS lacks", "\xe9\x9f\xb3\xf0\x9f\x8e\xb8" }, // sound, a guitar emoji
        { "not UTF-8", "\xff\xfe" },
    };

    context->english = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DevicePatch patch = parsed (PatchBuilder().slot (comp).japaneseComment ("ja").bytes());
        const Bytes before = toBytes (*patch.rawData);

        // This name would fit, but name and comment are stored together or not at all, so the
        // failed comment must keep it out of the data too.
        patch.name = "New";
        patch.comment = c.comment;
        EXPECT_FALSE (patch.storeNameAndComment());
        EXPECT_EQ (toHex (toBytes (*patch.rawData)), toHex (before)) << "the old name and comment stay";
        // The record keeps the typed text, so the user's input is not lost when storing fails.
        EXPECT_EQ (patch.comment, c.comment);
        EXPECT_EQ (parsed (toBytes (*patch.rawData)).comment, "ja");
    }
}

TEST_F (PatchDataTest, StoreNameAndCommentNeedsData)
{
    DevicePatch patch;
    patch.name = "x";
    EXPECT_FALSE (patch.storeNameAndComment());
    EXPECT_EQ (patch.rawData, nullptr);

    // The patch has an English comment chunk and no Japanese one. The store does not add a missing
    // chunk but returns false, and the data keeps its size.
    DevicePatch japaneseOnly = parsed (PatchBuilder().slot (comp).englishComment ("en").bytes());
    context->english = false;
    const Bytes before = toBytes (*japaneseOnly.rawData);
    japaneseOnly.name = "Other";
    EXPECT_FALSE (japaneseOnly.storeNameAndComment());
    EXPECT_EQ (toBytes (*japaneseOnly.rawData).size(), before.size());
}

TEST_F (PatchDataTest, CopiesShareTheDataUntilOneIsParsedAgain)
{
    DevicePatch first = parsed (HandWrittenFormats::patch());
    // Watches the first block without holding it, so that its release can be seen at the end.
    std::weak_ptr<juce::MemoryBlock> firstBlock = first.rawData;

    DevicePatch second;
    second = first;
    EXPECT_EQ (second.rawData, first.rawData);
    EXPECT_EQ (second.units, first.units);
    EXPECT_EQ (second.effectIds, first.effectIds);
    EXPECT_EQ (second.name, first.name);

    // Assigning a record to itself must not empty its lists.
    DevicePatch& alias = second;
    second = alias;
    EXPECT_EQ (second.units.size(), 2u);

    // A parse gives the record a block of its own and does not write into the shared one, so the
    // first record keeps its data.
    ASSERT_TRUE (parsePatchData (toBlock (PatchBuilder().slot (drive).englishComment ("c").bytes()), second));
    EXPECT_NE (second.rawData, first.rawData);

    // The first record was the last holder of the old block, so taking over the second one's block
    // releases it.
    first = second;
    EXPECT_TRUE (firstBlock.expired()) << "the last holder's block is released";
}

// Queries read the record's lists and values, not the raw data, so these tests fill the fields
// directly and set the device's side in the context.
class PatchQueriesTest : public ::testing::Test
{
protected:
    FakePatchContext context;
    DevicePatch patch;
};

TEST_F (PatchQueriesTest, SlotQueries)
{
    patch.effectIds = { comp, 1, 0, drive };
    patch.units.resize (3);
    patch.units[0].span = 1;
    context->maxUnits = 3;

    EXPECT_FALSE (patch.isContinuationSlot (0));
    EXPECT_TRUE (patch.isContinuationSlot (1));
    EXPECT_FALSE (patch.isContinuationSlot (4));

    // Flag 1 marks the first half of a wide effect, 2 its second half and 0 a slot of single
    // width. The second half is known by its id 1, the first by the span of its unit.
    EXPECT_EQ (patch.getSlotSpanFlag (0), 1);
    EXPECT_EQ (patch.getSlotSpanFlag (1), 2);
    EXPECT_EQ (patch.getSlotSpanFlag (2), 0);
    EXPECT_EQ (patch.getSlotSpanFlag (3), 0) << "no unit 3";

    EXPECT_FALSE (patch.isSlotEmpty (0));
    EXPECT_TRUE (patch.isSlotEmpty (2));
    // Slot 3 holds an effect but still counts as empty, because a device with 3 units has the
    // numbers 0 to 2. With 11 units the same slot is in use.
    EXPECT_TRUE (patch.isSlotEmpty (3)) << "beyond the device's units";
    context->maxUnits = 11;
    EXPECT_FALSE (patch.isSlotEmpty (3));
    EXPECT_TRUE (patch.isSlotEmpty (4)) << "beyond the slots";
    context->maxUnits = 0;
    EXPECT_TRUE (patch.isSlotEmpty (0)) << "no device";
}

TEST_F (PatchQueriesTest, UnitMaskQueries)
{
    context->maxUnits = 9;
    EXPECT_TRUE (patch.isUnitBitSet (2, 0b100));
    EXPECT_FALSE (patch.isUnitBitSet (1, 0b100));
    // A unit number at or above the device's 9 units counts as set, even with an empty mask.
    // Callers must not take true as proof that the bit is there.
    EXPECT_TRUE (patch.isUnitBitSet (9, 0));
    EXPECT_TRUE (patch.isUnitBitSet (40, 0));

    // Bits 1 and 3 are set, so units 1 and 3 are flagged and the first is 1. Unit 10 is beyond the
    // device and counts as flagged by the rule above.
    patch.params[18] = 0b1010;
    patch.slotCount = 4;
    EXPECT_TRUE (patch.isUnitFlagged (1));
    EXPECT_FALSE (patch.isUnitFlagged (2));
    EXPECT_TRUE (patch.isUnitFlagged (10));
    EXPECT_EQ (patch.firstFlaggedUnit(), 1);

    // With one slot the search covers unit 0 alone, whose bit is clear; -1 stands for none found.
    patch.slotCount = 1;
    EXPECT_EQ (patch.firstFlaggedUnit(), -1) << "only slots of the patch count";
    patch.slotCount = 0;
    EXPECT_EQ (patch.firstFlaggedUnit(), -1);

    patch.slotCount = 4;
    // For this device id the flags are off altogether, including the true otherwise given for
    // units beyond the device.
    context->deviceId = DevicePatch::unflaggedDeviceId;
    EXPECT_FALSE (patch.isUnitFlagged (1));
    EXPECT_FALSE (patch.isUnitFlagged (10));
    EXPECT_EQ (patch.firstFlaggedUnit(), -1);
}

TEST_F (PatchQueriesTest, TempoParameter)
{
    context->maxUnits = 9;
    patch.slotCount = 3;
    patch.units.resize (3);
    // Bit 1 stands for unit 1. The steps below take away one condition at a time: parameter number
    // 2, the unit's bit, at least three units, a slot within the patch's count and a unit the
    // device has.
    patch.params[6] = 0b010;

    EXPECT_TRUE (patch.testUnitParam6Bit (1, 2));
    EXPECT_FALSE (patch.testUnitParam6Bit (1, 3)) << "only parameter 2";
    EXPECT_FALSE (patch.testUnitParam6Bit (0, 2));

    patch.units.resize (2);
    EXPECT_FALSE (patch.testUnitParam6Bit (1, 2)) << "fewer than three units";

    patch.units.resize (3);
    patch.slotCount = 1;
    EXPECT_FALSE (patch.testUnitParam6Bit (1, 2)) << "beyond the slots";

    patch.slotCount = 3;
    context->maxUnits = 1;
    EXPECT_FALSE (patch.testUnitParam6Bit (1, 2)) << "beyond the device's units";
}

TEST_F (PatchQueriesTest, Category0BRules)
{
    // The rows follow one pattern. Without setting10 both answers are true. With it, flags needs
    // value 3 to be non-zero, and value 4 as well when setting11 is on. The unit is free while its
    // bit is clear in value 3 and, with setting11 on, in value 4.
    struct Case
    {
        bool setting10, setting11;
        uint32_t p3, p4;
        bool flags;    // testCategory0BFlags
        bool unitFree; // testUnitCategory0B of unit 1
    };
    // Unit 1 holds a category-0x0B effect; bit 1 of values 3 and 4 is its mask bit.
    const Case cases[] = {
        { false, false, 0, 0, true, true },      { false, true, 0b10, 0b10, true, true },
        { true, false, 0, 0, false, true },      { true, false, 0b10, 0, true, false },
        { true, false, 0b01, 0, true, true },    { true, true, 0b01, 0, false, true },
        { true, true, 0b01, 0b10, true, false }, { true, true, 0b01, 0b01, true, true },
        { true, true, 0, 0b10, false, false },
    };

    const uint32_t reverb = 0x0B000003;
    patch.effectIds = { comp, reverb };
    patch.units.resize (2);
    context->maxUnits = 9;
    context->installed = { { comp, FakePatchContext::token (comp) },
                           { reverb, FakePatchContext::token (reverb) } };

    // For example, with both settings on, p3 = 0b01 and p4 = 0b10, both values are non-zero, so
    // flags is true; bit 1 of p4 is set, so unit 1 is not free.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.setting10 << c.setting11 << " p3=" << c.p3 << " p4=" << c.p4);
        context->setting10 = c.setting10;
        context->setting11 = c.setting11;
        patch.params[3] = c.p3;
        patch.params[4] = c.p4;
        EXPECT_EQ (patch.testCategory0BFlags(), c.flags);
        EXPECT_EQ (patch.testUnitCategory0B (1), c.unitFree);
        EXPECT_FALSE (patch.testUnitCategory0B (0)) << "not a category-0x0B effect";
    }

    context->setting10 = false;
    context->maxUnits = 1;
    EXPECT_FALSE (patch.testUnitCategory0B (1)) << "beyond the device's units";

    context->maxUnits = 9;
    // The category in the id is not enough: the effect must also be one the device has installed.
    context->installed.erase (reverb);
    EXPECT_FALSE (patch.testUnitCategory0B (1)) << "an effect the device lacks";
}

TEST_F (PatchQueriesTest, Category0BLooksUpTheUnitAtTheSlot)
{
    const uint32_t reverb = 0x0B000003;
    patch.effectIds = { reverb, 1, comp };
    patch.units.resize (2);
    context->maxUnits = 9;
    context->installed = { { comp, FakePatchContext::token (comp) },
                           { reverb, FakePatchContext::token (reverb) } };

    EXPECT_FALSE (patch.testUnitCategory0B (1)) << "slot 1 taken as unit 1 is the compressor";
    // Slots 0 and 1 belong to unit 0 and slot 2 to unit 1. Slot 1 now leads to the reverb and slot
    // 2 to the compressor, so the argument is a slot that the context maps to a unit.
    context->unitAtSlot = [] (uint8_t slot) { return uint8_t (slot <= 1 ? 0 : 1); };
    EXPECT_TRUE (patch.testUnitCategory0B (1));
    EXPECT_FALSE (patch.testUnitCategory0B (2));
}

// True means that a resource the given effect needs is taken by another unit. Values 14 to 17 say
// which of the four are taken, the low part of the id says which ones an effect uses, and what the
// unit's present effect holds does not count against it.
TEST_F (PatchQueriesTest, Category1AResources)
{
    const uint32_t shared = 0x1A000012; // uses all four resources
    const uint32_t onlyA = 0x1A000013;
    patch.effectIds = { comp, onlyA, shared };
    context->installed = { { comp, FakePatchContext::token (comp) },
                           { onlyA, FakePatchContext::token (onlyA) },
                           { shared, FakePatchContext::token (shared) } };

    EXPECT_FALSE (patch.testUnitCategory1A (0, shared)) << "no resource taken";
    for (size_t flag = 14; flag <= 17; ++flag)
    {
        SCOPED_TRACE (flag);
        patch.params.fill (0);
        // One resource at a time is enough for a conflict, since the effect uses all four. Unit 0
        // holds the compressor and conflicts; unit 2 already holds the same effect and does not.
        patch.params[flag] = 1;
        EXPECT_TRUE (patch.testUnitCategory1A (0, shared));
        EXPECT_FALSE (patch.testUnitCategory1A (2, shared)) << "the unit already holds it";
    }

    patch.params.fill (0);
    patch.params[14] = 1;
    EXPECT_FALSE (patch.testUnitCategory1A (1, shared)) << "the unit's own effect holds resource A";
    EXPECT_FALSE (patch.testUnitCategory1A (1, 0x1A000011)) << "0x11 does not use A";
    // A and B are both taken now. Unit 1 gives back A alone, so an effect that needs B still
    // conflicts.
    patch.params[15] = 1;
    EXPECT_TRUE (patch.testUnitCategory1A (1, 0x1A000011)) << "but it uses B, which unit 1 does not hold";
    EXPECT_FALSE (patch.testUnitCategory1A (0, 0x1A000030)) << "a sub-id in no set";
}

TEST_F (PatchQueriesTest, EffectsOfTheSlots)
{
    context->bypass = FakePatchContext::token (0);
    context->installed = { { comp, FakePatchContext::token (comp) } };
    // The model table gives a different token for the same id than the installed table does, so
    // the results show which of the two was asked.
    context->model = { { drive, FakePatchContext::token (drive) },
                       { comp, FakePatchContext::token (comp + 1) } };
    patch.effectIds = { comp, 1, 0, 0x07000007, drive };

    // Five slots give two effects: id 1 is skipped, id 0 becomes the bypass effect, and the two
    // ids that are not installed are left out. Positions in this list therefore do not match unit
    // numbers.
    EXPECT_EQ (patch.getEffects(),
               (std::vector<VfxEffect*>{ FakePatchContext::token (comp), context->bypass }));

    EXPECT_EQ (patch.getModelEffects(), (std::vector<VfxEffect*>{ FakePatchContext::token (comp + 1),
                                                                  FakePatchContext::token (drive) }));

    context->model.clear();
    EXPECT_TRUE (patch.getModelEffects().empty());
}

TEST_F (PatchQueriesTest, UnitEffectsKeepEveryUnitInItsPlace)
{
    context->bypass = FakePatchContext::token (0);
    context->invalid = FakePatchContext::token (0xFFFFFFFF);
    context->installed = { { comp, FakePatchContext::token (comp) } };
    // A lacking id before the others: each later unit must still get its own effect.
    patch.effectIds = { 0x07000007, comp, 1, 0, drive };

    // Here an effect the device lacks is replaced by the invalid effect and not left out. Five ids
    // give four entries, since id 1 has no unit, and each entry stands at its unit's number.
    EXPECT_EQ (patch.getUnitEffects(),
               (std::vector<VfxEffect*>{ context->invalid, FakePatchContext::token (comp), context->bypass,
                                         context->invalid }));
}

TEST (PatchBank, AddressesAndIndexes)
{
    PatchBank bank;
    bank.patchesPerBank = 50;
    bank.patchesPerPage = 10;

    uint32_t b = 0, p = 0, n = 0;
    // 123 is 2 banks of 50 with 23 left, which is 2 pages of 10 and patch 3. Going back, 2 * 50 +
    // 2 * 10 + 3 gives 123.
    ASSERT_TRUE (patchIndexToAddress (bank, 123, &b, &p, &n));
    EXPECT_EQ (b, 2u);
    EXPECT_EQ (p, 2u);
    EXPECT_EQ (n, 3u);
    EXPECT_EQ (patchAddressToIndex (bank, b, p, n), 123u);
    // Outputs the caller does not need may be null.
    EXPECT_TRUE (patchIndexToAddress (bank, 7, nullptr, &p, nullptr));
    EXPECT_EQ (p, 0u);

    // A bank or page size of 0 would mean dividing by zero, so the function returns false before
    // it writes an output.
    const std::pair<uint16_t, uint16_t> withoutLayout[] = { { 0, 10 }, { 50, 0 } };
    for (const auto& [perBank, perPage] : withoutLayout)
    {
        bank.patchesPerBank = perBank;
        bank.patchesPerPage = perPage;
        b = p = n = 77;
        EXPECT_FALSE (patchIndexToAddress (bank, 123, &b, &p, &n));
        EXPECT_EQ (b + p + n, 3 * 77u) << "outputs untouched";
    }
}

TEST (PatchBank, RenumberingMarksMovedPatches)
{
    PatchBank bank;
    bank.patches.resize (3);
    bank.patches[0].index = 0;
    bank.patches[1].index = 2;
    bank.patches[2].index = 1;
    bank.patches[0].changed = 1;

    // Sets each index to the patch's position and marks the patches whose index differed from it.
    // The order 0, 2, 1 marks the last two; the first was marked beforehand and loses its mark, so
    // old marks do not pile up.
    renumberDevicePatches (bank);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ (bank.patches[i].index, i);
    EXPECT_EQ (bank.patches[0].changed, 0);
    EXPECT_EQ (bank.patches[1].changed, 1);
    EXPECT_EQ (bank.patches[2].changed, 1);
}
