/*
 * Checks how FxListEdits::apply changes a device's effect list for the commands add, modify,
 * remove and restore, and when a list may be written back. The lists are made with FxListBuilder,
 * and apply returns an Edit with the new list, the outcome, the place of the change and whether
 * the module must be uploaded. Most tests compare the result byte for byte or by offset, so that a
 * change outside the intended entry is noticed.
 */
#include "catalogue/formats/FxListEdits.h"
#include "catalogue/formats/FxListFile.h"
#include "support/FxListBuilder.h"

#include <gtest/gtest.h>

// The changes of the device's effect list, on list bytes built from the layout.

namespace
{
using Edit = FxListEdits::Edit;
using Command = FxListEdits::Command;

FxListBuilder::Entry entry (const std::string& fileName, uint32_t id, uint8_t installed = 1)
{
    // The last three bytes are 7, 8 and 9 so that tests can see whether an edit keeps them or
    // writes over them.
    return { fileName, "1.00", 0, installed, id, { 7, 8, 9 } };
}

FxListEdits::Module module (const std::string& deviceName, uint32_t id, bool deleted = false)
{
    FxListEdits::Module m;
    m.effectId = id;
    m.deviceName = deviceName;
    // One character longer than the version text the list keeps; tests expect "2.10" back.
    m.versionText = "2.10x";
    m.favourite = 0;
    m.deleted = deleted;
    return m;
}

/** One section of category 1 with ids 0x10, 0x20, 0x30. */
Bytes threeEntries()
{
    return FxListBuilder()
        .raw ({ 1, 2, 3, 4 })
        .beginSection (1)
        .entry (entry ("A.VF2", 0x01000010))
        .entry (entry ("B.VF2", 0x01000020))
        .entry (entry ("C.VF2", 0x01000030))
        .endSection()
        .bytes();
}

std::vector<uint32_t> idsOf (const juce::MemoryBlock& list)
{
    std::vector<uint32_t> ids;
    for (const auto& e : parseFxListEntries (list))
        ids.push_back (e.getEffectId());
    return ids;
}

/** The offsets at which the two lists differ. */
std::vector<size_t> differences (const Bytes& before, const juce::MemoryBlock& after)
{
    const auto now = toBytes (after);
    std::vector<size_t> offsets;
    // Compares only the length both lists share. Bytes added or lost at the end go unnoticed, so
    // tests must check the sizes as well.
    for (size_t i = 0; i < std::min (before.size(), now.size()); ++i)
        if (before[i] != now[i])
            offsets.push_back (i);
    return offsets;
}
} // namespace

TEST (FxListEdits, AModuleOfANewCategoryGetsASectionAndTakesItsFreeEntry)
{
    const auto list = threeEntries();
    // The category is the id's top byte: 0x02000040 belongs to category 2, while the list has a
    // section for category 1 alone.
    const auto edit = FxListEdits::apply (toBlock (list), module ("DLY.VF2", 0x02000040), Command::add);

    ASSERT_EQ (edit.outcome, Edit::Outcome::changed);
    EXPECT_TRUE (edit.sectionAppended);
    EXPECT_TRUE (edit.needsUpload);
    // 78 bytes are 22 zeros, 4 for the start marker, 2 for the category, 20 zeros, an entry of 26
    // and 4 for the end marker.
    EXPECT_EQ (edit.list.getSize(), list.size() + 78);

    // The section: 22 zero bytes, the marker, category 2 as u16, 20 zeros, the entry, the end marker.
    Bytes expected = list;
    expected.insert (expected.end(), 22, 0);
    // Each marker is three characters and a zero byte, hence the width of 4.
    appendFixedText (expected, ">>>", 4);
    appendU16 (expected, 2);
    expected.insert (expected.end(), 20, 0);
    // The free entry's last three bytes stay as they were.
    appendBytes (expected,
                 FxListBuilder::entryBytes ({ "DLY.VF2", "2.10", 0, 1, 0x02000040, { 0xFF, 0xFF, 0xFF } }));
    appendFixedText (expected, "<<<", 4);
    EXPECT_EQ (toHex (toBytes (edit.list)), toHex (expected));
}

TEST (FxListEdits, ANewIdGoesBetweenTheEntriesAroundIt)
{
    const auto list = threeEntries();
    // By file name AB.VF2 would come second, right after A.VF2. By id, 0x25 comes third, between
    // 0x20 and 0x30, so the result shows that the id decides the place.
    const auto edit = FxListEdits::apply (toBlock (list), module ("AB.VF2", 0x01000025), Command::add);

    ASSERT_EQ (edit.outcome, Edit::Outcome::changed);
    EXPECT_EQ (idsOf (edit.list), (std::vector<uint32_t>{ 0x01000010, 0x01000020, 0x01000025, 0x01000030 }));
    EXPECT_EQ (edit.list.getSize(), list.size() + FxListEntry::size);
    const auto added = parseFxListEntries (edit.list)[2];
    EXPECT_EQ (added.getFileName(), "AB.VF2");
    EXPECT_EQ (added.getVersionText(), "2.10");
    EXPECT_EQ (added.installed, 1);
    EXPECT_EQ (added.unused[0], 7) << "the last bytes of the entry read last";
}

TEST (FxListEdits, AFavouriteChangesOnlyByte17OfTheEntry)
{
    const auto list = threeEntries();
    // The module also carries another version text than the entry, 2.10x against 1.00. Since byte
    // 17 must be the only difference, a modify may not touch the version.
    auto m = module ("B.VF2", 0x01000020);
    m.favourite = 1;
    const auto edit = FxListEdits::apply (toBlock (list), m, Command::modify);

    ASSERT_EQ (edit.outcome, Edit::Outcome::changed);
    EXPECT_FALSE (edit.needsUpload);
    // The sizes must match first, because the comparison of offsets does not look past the shorter
    // list.
    ASSERT_EQ (edit.list.getSize(), list.size());
    EXPECT_EQ (differences (list, edit.list), (std::vector<size_t>{ edit.offset + 17 }));
    EXPECT_EQ (edit.previous.getFileName(), "B.VF2");
}

TEST (FxListEdits, ADeleteClearsByte18AndAddingAgainRestoresTheSameEntry)
{
    const auto list = threeEntries();
    // The entry stays in the list with its installed byte cleared; nothing moves, which is why
    // adding it again can find the same offset.
    const auto removed = FxListEdits::apply (toBlock (list), module ("C.VF2", 0x01000030), Command::remove);
    ASSERT_EQ (removed.outcome, Edit::Outcome::changed);
    EXPECT_FALSE (removed.needsUpload);
    EXPECT_EQ (differences (list, removed.list), (std::vector<size_t>{ removed.offset + 18 }));
    EXPECT_EQ (removed.previous.getFileName(), "C.VF2") << "the file to unlink";

    // Adding with the deleted flag set brings the old entry back instead of writing a new one. The
    // result equals the first list byte for byte, so even the version stays 1.00 and does not
    // become 2.10.
    const auto added = FxListEdits::apply (removed.list, module ("C.VF2", 0x01000030, true), Command::add);
    ASSERT_EQ (added.outcome, Edit::Outcome::changed);
    EXPECT_TRUE (added.restored);
    EXPECT_TRUE (added.needsUpload) << "the module goes to the device again";
    EXPECT_EQ (added.offset, removed.offset);
    EXPECT_EQ (toHex (toBytes (added.list)), toHex (list));
}

TEST (FxListEdits, NothingChangesWhereThereIsNothingToDo)
{
    const auto list = threeEntries();
    struct Case
    {
        const char* what;
        Bytes list;
        FxListEdits::Module module;
        Command command;
        Edit::Outcome outcome;
    };
    // Two outcomes leave a list alone: unchanged means that the module is already there and
    // installed, notListed that no place for it was found. The module with id 0x01000040 has a
    // section for its category, but a restore, unlike an add, does not insert a missing entry.
    const Case cases[] = {
        { "an installed module, first in its section", list, module ("A.VF2", 0x01000010), Command::add,
          Edit::Outcome::unchanged },
        { "an installed module further on", list, module ("C.VF2", 0x01000030), Command::add,
          Edit::Outcome::unchanged },
        { "an empty list", {}, module ("A.VF2", 0x01000010), Command::add, Edit::Outcome::notListed },
        { "a list without an end marker", FxListBuilder().beginSection (1).bytes(),
          module ("A.VF2", 0x02000010), Command::add, Edit::Outcome::notListed },
        { "a favourite of a module not listed", list, module ("X.VF2", 0x05000010), Command::modify,
          Edit::Outcome::notListed },
        { "a delete of a module not listed", list, module ("X.VF2", 0x05000010), Command::remove,
          Edit::Outcome::notListed },
        { "a restore of a module not listed", list, module ("X.VF2", 0x01000040), Command::restore,
          Edit::Outcome::notListed },
        // Its search after the new section finds no entry of its own: it ends there, once.
        { "a deleted module of a category without a section", list, module ("X.VF2", 0x05000010, true),
          Command::add, Edit::Outcome::notListed },
    };
    for (const auto& c : cases)
    {
        // Names the case in a failure message, as the checks below are shared by all of them.
        SCOPED_TRACE (c.what);
        const auto edit = FxListEdits::apply (toBlock (c.list), c.module, c.command);
        EXPECT_EQ (edit.outcome, c.outcome);
        EXPECT_FALSE (edit.needsUpload);
        // Even without a change the edit carries the full list, not an empty one.
        EXPECT_EQ (toHex (toBytes (edit.list)), toHex (c.list));
    }
}

TEST (FxListEdits, ARestoreReplacesTheEntryInPlace)
{
    const auto list = threeEntries();
    // The entry is found by its id, 0x01000020, as the file name differs from the one listed. Name
    // and version are replaced, while the last three bytes keep their values.
    const auto edit = FxListEdits::apply (toBlock (list), module ("B2.VF2", 0x01000020), Command::restore);
    ASSERT_EQ (edit.outcome, Edit::Outcome::changed);
    EXPECT_TRUE (edit.needsUpload);
    ASSERT_EQ (edit.list.getSize(), list.size());
    const auto entries = parseFxListEntries (edit.list);
    EXPECT_EQ (entries[1].getFileName(), "B2.VF2");
    EXPECT_EQ (entries[1].getVersionText(), "2.10");
    EXPECT_EQ (entries[1].unused[2], 9);
}

TEST (FxListEdits, OnlyAListAtLeastAsLongAsTheDevicesIsWritable)
{
    // The block's content does not matter, only its size: 100 bytes may replace 100 or 99, but not
    // 101. An empty list passes when the device's size is 0 too.
    const juce::MemoryBlock list (100);
    EXPECT_TRUE (FxListEdits::isWritable (list, 100));
    EXPECT_TRUE (FxListEdits::isWritable (list, 99));
    EXPECT_FALSE (FxListEdits::isWritable (list, 101));
    EXPECT_TRUE (FxListEdits::isWritable ({}, 0));
}
