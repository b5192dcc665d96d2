/*
 * Checks how effect lists share one process-wide registry of records. A list object is a holder:
 * getOrCreate and the find calls look records up in the registry and can add them to the holder's
 * own list, which snapshot() copies out. Identity is the base name plus the version. Records live
 * until the last holder goes, so tests that count holders compare with a starting count or skip.
 * The last two tests run several threads against the registry and against one list.
 */
#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/effects/VfxEffectRegistryStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Compares addresses, so it finds this very record, not one with equal contents.
bool contains (const std::vector<VfxEffect*>& list, const VfxEffect* effect)
{
    return std::find (list.begin(), list.end(), effect) != list.end();
}

// Each test makes names of its own, so records left in the registry by other tests never match.
std::string unique (const std::string& name)
{
    // Static and atomic, so the number goes on across tests and threads: "Comp" may give "Comp_0"
    // and the next call "Delay_1".
    static std::atomic<int> counter{ 0 };
    return name + "_" + std::to_string (counter++);
}
} // namespace

TEST (VfxEffectList, SameBaseNameAndVersionIsOneRecord)
{
    VfxEffectList holder;
    const auto base = unique ("Comp");

    bool created = false;
    auto* first = holder.getOrCreate (base + ".zip", 10203, &created);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (created);
    EXPECT_EQ (first->fileName, base + ".zip");
    EXPECT_EQ (first->version, 10203u);
    EXPECT_EQ (first->loadState.load(), (uint32_t) VfxEffect::notLoaded);
    EXPECT_EQ (first->installState, (uint32_t) VfxEffect::notOnDevice);

    // Only the extension differs from the first call, so the first record must come back and
    // created must be set to false, not left at true.
    auto* again = holder.getOrCreate (base + ".vf2", 10203, &created);
    EXPECT_EQ (again, first) << "the extension is not part of the identity";
    EXPECT_FALSE (created);
    const auto listed = holder.snapshot();
    EXPECT_EQ (std::count (listed.begin(), listed.end(), first), 1) << "listed once";

    auto* other = holder.getOrCreate (base + ".zip", 10204, &created);
    EXPECT_NE (other, first) << "another version is another record";
    EXPECT_TRUE (created);
    // The order matters as well: a snapshot lists records in the order they joined the list.
    EXPECT_EQ (holder.snapshot(), (std::vector<VfxEffect*>{ first, other }));
}

TEST (VfxEffectList, FindByFileNameMatchesVersionOnlyWhenAsked)
{
    VfxEffectList maker;
    const auto base = unique ("Delay");
    auto* v1 = maker.getOrCreate (base, 100, nullptr);
    auto* v2 = maker.getOrCreate (base, 200, nullptr);

    // This list starts empty, so what it finds can only come from the shared registry.
    VfxEffectList finder;
    // Two records fit this name. Version 0 matches either one, and the first made wins; the ".VF2"
    // ending is ignored.
    EXPECT_EQ (finder.findByFileName (base + ".VF2", 0), v1) << "version 0: any, the first made";
    EXPECT_EQ (finder.findByFileName (base, 200), v2);
    EXPECT_EQ (finder.findByFileName (base, 300), nullptr);
    EXPECT_EQ (finder.findByFileName (unique ("Absent"), 0), nullptr);
    EXPECT_EQ (finder.snapshot(), (std::vector<VfxEffect*>{ v1, v2 }))
        << "registry hits join the finder's list";
}

TEST (VfxEffectList, FindByIdAddsToTheOwnListOnlyWhenAsked)
{
    VfxEffectList maker;
    auto* record = maker.getOrCreate (unique ("Reverb"), 100, nullptr);
    // Static, so that a repeated run in the same process gets a fresh id even if an older record
    // is still in the registry.
    static std::atomic<uint32_t> ids{ 0x7E000000 };
    record->effectId = ids++;

    VfxEffectList finder;
    // With false as last argument the record is returned but the own list stays empty.
    EXPECT_EQ (finder.findById (record->effectId, 0, false), record);
    EXPECT_TRUE (finder.snapshot().empty());
    EXPECT_EQ (finder.findById (record->effectId, 200, true), nullptr) << "another version";

    EXPECT_EQ (finder.findById (record->effectId, 100, true), record);
    EXPECT_EQ (finder.snapshot(), std::vector<VfxEffect*>{ record });
    EXPECT_EQ (finder.findById (record->effectId, 0, true), record);
    EXPECT_EQ (finder.snapshot().size(), 1u) << "found in the own list the second time";

    // This function searches just the list it is given; it does not turn to the registry.
    EXPECT_EQ (findEffectById (finder.snapshot(), record->effectId), record);
    EXPECT_EQ (findEffectById (finder.snapshot(), record->effectId + 1), nullptr);
}

TEST (VfxEffectList, CopiesShareRecordsAndCountAsHolders)
{
    // Other holders may exist in the process, so the counts below are checked against this one.
    const int before = VfxEffectList::getHolderCount();
    auto original = std::make_unique<VfxEffectList>();
    auto* record = original->getOrCreate (unique ("Chorus"), 100, nullptr);

    VfxEffectList copy (*original);
    EXPECT_EQ (copy.snapshot(), std::vector<VfxEffect*>{ record });
    // Two more than before: the original and its copy.
    EXPECT_EQ (VfxEffectList::getHolderCount(), before + 2);

    VfxEffectList assigned;
    // The third holder was counted when "assigned" was constructed; the assignment only replaces
    // its list.
    assigned = copy;
    EXPECT_EQ (assigned.snapshot(), copy.snapshot());
    EXPECT_EQ (VfxEffectList::getHolderCount(), before + 3) << "assignment makes no holder";

    original.reset();
    EXPECT_TRUE (contains (VfxEffectList::allRecords(), record)) << "other holders keep the records";
    // remove() tells whether the record was in this list, so the second call returns false.
    EXPECT_TRUE (copy.remove (record));
    EXPECT_FALSE (copy.remove (record));
    EXPECT_TRUE (contains (VfxEffectList::allRecords(), record)) << "removal only leaves the holder's list";
}

TEST (VfxEffectList, LastHolderDeletesEveryRecord)
{
    if (VfxEffectList::getHolderCount() != 0)
        GTEST_SKIP() << "another test of this process keeps a holder alive";

    {
        // Fixed names such as "A" are fine here: with no holder left, the registry holds no older
        // record of that name.
        VfxEffectList first;
        EXPECT_GE (vfxEffectRegistry.capacity(), 500u) << "room reserved by the first holder";
        VfxEffectList second;
        first.getOrCreate ("A", 1, nullptr);
        second.getOrCreate ("B", 1, nullptr);
        EXPECT_EQ (VfxEffectList::allRecords().size(), 2u);
    }
    // Both holders are gone at this point, so pointers to the two records must not be used any
    // more.
    EXPECT_TRUE (VfxEffectList::allRecords().empty());

    VfxEffectList fresh;
    bool created = false;
    fresh.getOrCreate ("A", 1, &created);
    EXPECT_TRUE (created) << "a new generation of records";
}

TEST (VfxEffectList, ConcurrentCreationMakesOneRecord)
{
    const auto name = unique ("Phaser");
    // Each thread has its own holder and its own slot in "found", so the shared registry is the
    // one place where the eight calls meet.
    std::vector<VfxEffectList> holders (8);
    std::vector<VfxEffect*> found (holders.size());
    std::atomic<int> created{ 0 };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < holders.size(); ++i)
        threads.emplace_back (
            [&, i]
            {
                bool made = false;
                found[i] = holders[i].getOrCreate (name, 7, &made);
                created += made ? 1 : 0;
            });
    // The joins must come first: "found" is plain memory and may be read only after its writers
    // have ended.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (created.load(), 1);
    for (auto* f : found)
        EXPECT_EQ (f, found[0]);
}

// Two threads keep adding and removing records in one list while this thread copies it. A copy may
// hold any part of the 64 records, but no foreign pointer and none twice.
TEST (VfxEffectList, SnapshotIsWholeWhileOtherThreadsAdd)
{
    VfxEffectList maker;
    std::vector<VfxEffect*> records;
    for (int i = 0; i < 64; ++i)
        records.push_back (maker.getOrCreate (unique ("Snap"), 100, nullptr));

    VfxEffectList holder;
    std::atomic<bool> done{ false };
    std::vector<std::thread> adders;
    // Thread 0 takes the even indexes and thread 1 the odd ones, so neither removes what the other
    // has added.
    for (size_t t = 0; t < 2; ++t)
        adders.emplace_back (
            [&, t]
            {
                while (!done)
                {
                    // The find call is used for its side effect: a registry hit joins the holder's
                    // list.
                    for (size_t i = t; i < records.size(); i += 2)
                        holder.findByFileName (records[i]->fileName, 100);
                    for (size_t i = t; i < records.size(); i += 2)
                        holder.remove (records[i]);
                }
            });

    for (int round = 0; round < 2000; ++round)
    {
        auto seen = holder.snapshot();
        for (auto* record : seen)
            ASSERT_TRUE (contains (records, record));
        // Sorting brings equal pointers together, so adjacent_find sees any duplicate.
        std::sort (seen.begin(), seen.end());
        ASSERT_EQ (std::adjacent_find (seen.begin(), seen.end()), seen.end()) << "each record once";
    }
    // Must be set before the joins, or the adders would loop for ever.
    done = true;
    for (auto& adder : adders)
        adder.join();
}
