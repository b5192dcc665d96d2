/*
 * Checks parseFxListEntries against one hand-written list and against files put together with
 * FxListBuilder, which appends sections, entries and raw bytes and hands out the result through
 * bytes(). The bytes go through toBlock into the parser, and what comes back is compared field by
 * field or, through idsOf, as a plain list of effect ids. Together the cases fix two rules:
 * entries come out in file order, and a damaged or unfinished file still yields the entries that
 * can be read.
 */
#include "catalogue/formats/FxListFile.h"
#include "support/FxListBuilder.h"
#include "support/HandWrittenFormats.h"

#include <gtest/gtest.h>

namespace
{
FxListBuilder::Entry entry (const std::string& fileName, uint32_t id)
{
    return { fileName, "1.00", 0, 1, id, { 0, 0, 0 } };
}

std::vector<uint32_t> idsOf (const std::vector<FxListEntry>& entries)
{
    std::vector<uint32_t> ids;
    for (const auto& e : entries)
        ids.push_back (e.getEffectId());
    return ids;
}
} // namespace

TEST (FxListFile, ParsesTheHandWrittenList)
{
    const auto entries = parseFxListEntries (toBlock (HandWrittenFormats::fxList()));
    ASSERT_EQ (entries.size(), 2u);

    EXPECT_EQ (entries[0].getFileName(), "COMP.VF2");
    EXPECT_EQ (entries[0].getVersionText(), "1.00");
    EXPECT_EQ (entries[0].favourite, 1);
    EXPECT_EQ (entries[0].installed, 1);
    EXPECT_EQ (entries[0].getEffectId(), 0x01000010u);
    EXPECT_FALSE (entries[0].isFree());

    // The free entry holds its id most significant byte first, so read little-endian it differs.
    EXPECT_TRUE (entries[1].isFree());
    // The id bytes are 02 00 00 10; taken lowest byte first they give 0x10000002, not 0x02000010.
    EXPECT_EQ (entries[1].getEffectId(), 0x10000002u);
    EXPECT_EQ (toHex (Bytes (entries[1].bytes(), entries[1].bytes() + FxListEntry::size)),
               toHex (hexBytes ("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF 02000010 FFFFFF")));
}

// The entry with id 0 stands between two real ones, so the test shows that it is dropped without
// ending its section, even though it carries a file name.
TEST (FxListFile, ReadsEverySectionInFileOrderAndSkipsIdZero)
{
    const Bytes file = FxListBuilder()
                           .beginSection (1)
                           .entry (entry ("A.VF2", 0x01000001))
                           .entry (entry ("GONE.VF2", 0))
                           .entry (entry ("B.VF2", 0x01000002))
                           .endSection()
                           .beginSection (7, 18, true)
                           .entry (entry ("C.VF2", 0x07000001))
                           .endSection()
                           .bytes();

    const auto entries = parseFxListEntries (toBlock (file));
    EXPECT_EQ (idsOf (entries), (std::vector<uint32_t>{ 0x01000001, 0x01000002, 0x07000001 }));
    EXPECT_EQ (entries[2].getFileName(), "C.VF2");
}

TEST (FxListFile, SkipsAnyNumberOfZeroBytesBeforeTheFirstEntry)
{
    // Zero is included because an entry may follow the start of its section directly.
    for (size_t zeros : { 0, 1, 18, 40 })
    {
        SCOPED_TRACE (zeros);
        const Bytes file =
            FxListBuilder().beginSection (2, zeros).entry (entry ("D.VF2", 0x02000009)).endSection().bytes();
        const auto entries = parseFxListEntries (toBlock (file));
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].getFileName(), "D.VF2");
    }
}

TEST (FxListFile, KeepsUninterpretedBytesAndLongNames)
{
    FxListBuilder::Entry e{ "VERYLONGNAME.VF2", "12.345", 0, 0, 0x03000003, { 7, 8, 9 } };
    const auto entries =
        parseFxListEntries (toBlock (FxListBuilder().beginSection (3).entry (e).endSection().bytes()));
    ASSERT_EQ (entries.size(), 1u);
    // The name field holds 13 characters and the version field four. The 16-character name
    // therefore loses "VF2" and "12.345" loses "45"; text that fills its field has no ending zero
    // to rely on.
    EXPECT_EQ (entries[0].getFileName(), "VERYLONGNAME.");
    EXPECT_EQ (entries[0].getVersionText(), "12.3");
    EXPECT_EQ (entries[0].installed, 0);
    EXPECT_EQ (entries[0].unused[0], 7);
    EXPECT_EQ (entries[0].unused[2], 9);
}

TEST (FxListFile, OddFilesGiveWhatCanBeRead)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::vector<uint32_t> ids;
    };

    Bytes cut = FxListBuilder()
                    .beginSection (1)
                    .entry (entry ("A.VF2", 0x01000001))
                    .entry (entry ("B.VF2", 0x01000002))
                    .bytes();
    // No end marker was written, so the last byte belongs to entry B. One missing byte is enough
    // to lose B, while A before it is kept.
    cut.pop_back();

    // Damage shows up as a shorter list of ids, which may be empty, and not as an error.
    const Case cases[] = {
        { "empty", {}, {} },
        { "no start marker",
          FxListBuilder().raw (FxListBuilder::entryBytes (entry ("A.VF2", 0x01000001))).bytes(),
          {} },
        { "entry cut by the end of the file", cut, { 0x01000001 } },
        { "section without an end marker",
          FxListBuilder().beginSection (1).entry (entry ("A.VF2", 0x01000001)).bytes(),
          { 0x01000001 } },
        { "marker at the very end", FxListBuilder().raw ({ 1, 2 }).beginSection (1, 0).bytes(), {} },
        { "an empty section does not hide the next",
          FxListBuilder()
              .beginSection (1, 0)
              .endSection()
              .beginSection (2, 0)
              .entry (entry ("B.VF2", 0x02000001))
              .endSection()
              .bytes(),
          { 0x02000001 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (idsOf (parseFxListEntries (toBlock (c.bytes))), c.ids);
    }
}
