/*
 * Exercises clips from end to end: written from the editing patch, read back, checked for where an
 * effect may go, and spliced into the patch on the simulated device. The fixture connects with a
 * chosen patch and slot limit; a test then imports a clip and compares the bytes the device
 * received with a patch built by the same helper. Refused and failed imports are checked by what
 * was not sent. Connecting has to come before an import, and the received messages are cleared in
 * between so that counts cover the import alone.
 */
#include "PatchFixture.h"

#include "catalogue/formats/PatchData.h"
#include "support/ClipBuilder.h"
#include "support/DeviceCodec.h"

#include <functional>

// Clip files made from the editing patch, read back and spliced into it on the simulated device.

namespace
{
namespace Ids = PatchCommandIds;

using Slot = PatchBuilder::Slot;

class ClipsTest : public PatchTest
{
protected:
    void TearDown() override
    {
        // Tests that write no file never create the folder; deleting it is then harmless.
        folder.deleteRecursively();
        PatchTest::TearDown();
    }

    /** Connects with the patch as patch 0, the editing patch, and the device's slot limit. */
    void connectEditing (const Bytes& patch, uint8_t slotLimit, uint32_t generationMask = firstGeneration)
    {
        // Patch memory and edit buffer get the same bytes, so the editing patch is the same
        // whichever of them is read.
        model.patches().putPatch (0, patch);
        model.patches().setEditBuffer (patch);
        model.patches().setDeletesSlots (true);
        connectDevice();
        useDevice (generationMask);
        controller->withModel (
            [slotLimit] (ControllerModel& m)
            {
                // The version serves as the slot limit here: the import tests work out their
                // surplus from this number.
                m.globals.patchCompatibility.version = slotLimit;
                m.globals.patchCompatibility.modelMask = 1;
            });
        run (Ids::patchInfo);
        controller->loadAllPatches();
        controller->withModel ([] (ControllerModel& m) { m.patchBank.editingIndex = 0; });
        // Drops the traffic of connecting and loading, so that later counts hold only what the
        // test caused.
        device.clearReceived();
    }

    // Builds both the starting patch and the expected import. Both are named "Spliced", so equal
    // bytes also show that an import keeps the patch's own name instead of taking the clip's.
    static Bytes patchOf (const std::vector<Slot>& slots, std::vector<uint32_t> values)
    {
        PatchBuilder builder;
        builder.name ("Spliced");
        for (const auto& slot : slots)
            builder.slot (slot.effectId, slot.on, slot.params);
        builder.values (std::move (values));
        return builder.bytes();
    }

    static ClipData clipOf (const std::vector<Slot>& slots)
    {
        ClipData clip;
        clip.generationMask = 2;
        clip.modelMask = 1;
        clip.name = "Clip 1";
        for (const auto& slot : slots)
        {
            // Records and ids are parallel lists: entry i of each belongs to the same slot.
            clip.slotRecords.push_back (toBlock (PatchBuilder::slotRecord (slot)));
            clip.effectIds.push_back (slot.effectId);
        }
        return clip;
    }

    /** The patch the device last imported, cut to its total size. */
    Bytes lastImport()
    {
        const auto imports = model.patches().imports();
        if (imports.empty())
            return {};
        auto data = imports.back();
        // Bytes 4 to 6 hold the total size, lowest byte first: 0x2C 0x01 0x00 is 44 + 256 = 300.
        // The length check keeps these reads in range, and the minimum stops resize from padding a
        // short import with zeros.
        if (data.size() >= 8)
            data.resize (std::min<size_t> (data.size(), data[4] | data[5] << 8 | data[6] << 16));
        return data;
    }

    // A random name per test object keeps test processes running side by side out of each other's
    // files.
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("tw-clips-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
};

// The top byte of an id is its category: 1 for this slot, 2 for the next, while id 0 marks an
// empty slot.
const Slot a{ 0x01000010, 1, { 1, 2, 3 } };
const Slot b{ 0x02000020, 0, { 4 } };
const Slot none{ 0, 0, {} };
} // namespace

TEST_F (ClipsTest, AClipOfTheEditingPatchHoldsItsUnitsRecordsAndIds)
{
    connectWithPatches();
    const auto file = folder.getChildFile ("clip.vclp");

    // The range leaves out its end: from 1 to 3 takes units 1 and 2. The folder does not exist
    // yet, so the write has to create it.
    const auto written = controller->createClipFromEditingPatch (file, "Clip 2", 1, 3);
    ASSERT_EQ (written, file);

    ClipBuilder expected;
    // The clip carries generation mask 2 although the device was connected with mask 1.
    expected.name ("Clip 2").generationMask (2).modelMask (1);
    for (uint32_t unit = 1; unit < 3; ++unit)
        expected.slotRecord (PatchBuilder::slotRecord ({ 0x01000010 + unit, 1, { 1, 2, 3 } }))
            .effectId (0x01000010 + unit);
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // The raw bytes are compared before reading back, since a mistake shared by writer and reader
    // would cancel out in a round trip.
    EXPECT_EQ (Bytes (static_cast<const uint8_t*> (data.getData()),
                      static_cast<const uint8_t*> (data.getData()) + data.getSize()),
               expected.bytes());

    // No model is current: the ids are read, nothing resolves.
    ClipData read;
    ASSERT_TRUE (controller->readClipFile (file, &read));
    EXPECT_EQ (read.name, "Clip 2");
    EXPECT_EQ (read.slotRecords.size(), 2u);
    EXPECT_EQ (read.effectIds, std::vector<uint32_t> ({ 0x01000011, 0x01000012 }));
    EXPECT_TRUE (read.effects.empty());
}

TEST_F (ClipsTest, AClipThatCannotBeWrittenGivesAnEmptyFile)
{
    connectWithPatches();
    ASSERT_TRUE (folder.createDirectory());
    // An ordinary file stands where a folder is needed, so the write fails whatever the user's
    // permissions are.
    const auto blocker = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_EQ (controller->createClipFromEditingPatch (blocker.getChildFile ("clip.vclp"), "Clip", 0, 1),
               juce::File());

    EXPECT_EQ (controller->writeClipFile (blocker.getChildFile ("clip.vclp"), clipOf ({ a })), juce::File());
    // The failed writes must leave the blocking file as it was.
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST_F (ClipsTest, ReadingRefusesMissingEmptyAndMalformedFiles)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("bad.vclp");
    ClipData read;
    EXPECT_FALSE (controller->readClipFile (file, &read));
    ASSERT_TRUE (file.replaceWithText (""));
    EXPECT_FALSE (controller->readClipFile (file, &read));
    ASSERT_TRUE (
        ClipBuilder().slotRecord (PatchBuilder::slotRecord (a)).effectId (1).truncateTo (40).writeTo (file));
    EXPECT_FALSE (controller->readClipFile (file, &read));
    // An id without a slot record still reads: the reader does not insist on equal counts, whereas
    // the import refuses a clip with fewer ids than records.
    ASSERT_TRUE (ClipBuilder().effectId (1).writeTo (file));
    ClipData empty;
    EXPECT_TRUE (controller->readClipFile (file, &empty));
    EXPECT_EQ (empty.effectIds, std::vector<uint32_t> ({ 1 }));
}

TEST_F (ClipsTest, PlacingAnEffectFollowsTheRows)
{
    struct Case
    {
        const char* what;
        uint32_t generation;
        std::vector<uint32_t> ids;
        std::function<void (DevicePatch&)> values;
        uint32_t effectId;
        uint8_t slot;
        bool allowed;
    };
    const auto noValues = [] (DevicePatch&) {};
    // Masks have one bit per slot. Value 18 set to 2 flags slot 1, so the embedded device takes a
    // category 4 effect only while slot 1 is empty. Categories 31 and 30 are refused once value 5
    // or 6 is non-zero, even if the flagged slot is the one being replaced. With nine slots in
    // use, slot 9 is refused on the first generation but allowed on the embedded device.
    const Case cases[] = {
        { "the invalid id", firstGeneration, { 0x01000010 }, noValues, 0xFFFFFFFF, 0, false },
        { "the same category", firstGeneration, { 0x01000010 }, noValues, 0x01000020, 0, true },
        { "a slot to add below the limit", firstGeneration, { 0x01000010 }, noValues, 0x01000020, 1, true },
        { "a slot to add at the limit", firstGeneration, std::vector<uint32_t> (9, 0x01000010), noValues,
          0x01000020, 9, false },
        { "a slot to add, embedded limit", embedded, std::vector<uint32_t> (9, 0x01000010), noValues,
          0x01000020, 9, true },
        { "category 31 with its mask free", firstGeneration, { 0x01000010 }, noValues, 0x1F000010, 0, true },
        { "category 31 with its mask taken",
          firstGeneration,
          { 0x01000010 },
          [] (DevicePatch& p) { p.params[5] = 1; },
          0x1F000010,
          0,
          false },
        { "category 30 with its mask taken",
          firstGeneration,
          { 0x01000010 },
          [] (DevicePatch& p) { p.params[6] = 2; },
          0x1E000010,
          0,
          false },
        { "category 4, embedded, flagged slot empty",
          embedded,
          { 0x01000010, 0 },
          [] (DevicePatch& p) { p.params[18] = 2; },
          0x04000010,
          0,
          true },
        { "category 4, embedded, flagged slot taken",
          embedded,
          { 0x01000010, 0x01000011 },
          [] (DevicePatch& p) { p.params[18] = 2; },
          0x04000010,
          0,
          false },
        { "category 4 elsewhere",
          firstGeneration,
          { 0x01000010, 0x01000011 },
          [] (DevicePatch& p) { p.params[18] = 2; },
          0x04000010,
          0,
          true },
    };

    EXPECT_FALSE (controller->canPlaceEffectInUnit (0x01000010, 0)); // no editing patch
    connectWithPatches();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        useDevice (c.generation);
        controller->withModel (
            [&c] (ControllerModel& m)
            {
                // The patch is rewritten in the controller's model without reconnecting. The
                // values are reset before the case sets its own, or a mask from the case before
                // would leak in.
                auto& patch = m.patchBank.patches[0];
                patch.effectIds = c.ids;
                patch.slotCount = (uint32_t) c.ids.size();
                patch.params = {};
                c.values (patch);
            });
        EXPECT_EQ (controller->canPlaceEffectInUnit (c.effectId, c.slot), c.allowed);
    }
}

TEST_F (ClipsTest, AnImportSplicesRecordsIdsAndMasksAndSendsThePatch)
{
    const Slot limiter{ 0x1F000010, 1, { 9 } };
    const Slot plain{ 0x01000030, 1, { 5, 5 } };
    // Values 0 and 5 hold masks: bits at and above the insertion slot move up by the clip's length.
    connectEditing (patchOf ({ a, none, b }, { 0b101, 0, 0, 0, 0, 0b100 }), 9, secondGeneration);

    // The 0 names the unit after which the clip goes in. 3 + 2 = 5 slots stay below the limit of
    // 9, so the empty slot survives and no deletion is sent.
    ASSERT_TRUE (controller->importClipIntoEditingPatch (clipOf ({ limiter, plain }), 0));
    settle();

    // Inserted at slot 1: the limiter's bit 1 joins mask 5, bit 2 moved to 4.
    EXPECT_EQ (lastImport(), patchOf ({ a, limiter, plain, none, b }, { 0b10001, 0, 0, 0, 0, 0b10010 }));
    // The controller's own copy has to follow the splice as well, not just the device.
    const auto editing = editingPatch();
    EXPECT_EQ (editing.effectIds,
               std::vector<uint32_t> ({ a.effectId, limiter.effectId, plain.effectId, 0, b.effectId }));
    EXPECT_TRUE (parameterMessages().empty()) << show (parameterMessages());
}

TEST_F (ClipsTest, AFullPatchLosesItsHighestEmptySlotsFirstAndTheInsertionMovesDown)
{
    const Slot drive{ 0x0B000010, 1, { 7 } };
    connectEditing (patchOf ({ a, none, b, none, none }, { 0b101 }), 6, secondGeneration);

    // Surplus 5 + 3 - 6 = 2: slots 4 and 3 go, and the insertion after unit 3 (slot 4) moves to 3.
    ASSERT_TRUE (controller->importClipIntoEditingPatch (clipOf ({ a, b, drive }), 3));
    settle();

    const auto deletions = parameterMessages();
    ASSERT_EQ (deletions.size(), 2u) << show (deletions);
    // The tenth byte is the slot. Slot 4 goes before slot 3, because removing 3 first would shift
    // the other down and make its number wrong. The empty slot 1 stays, as two deletions are
    // enough.
    EXPECT_EQ (deletions[0], hexBytes ("F0 52 00 6E 64 20 00 0A 08 04 00 00 00 00 F7"));
    EXPECT_EQ (deletions[1], hexBytes ("F0 52 00 6E 64 20 00 0A 08 03 00 00 00 00 F7"));
    // The category-11 effect takes mask 3, which was free.
    EXPECT_EQ (lastImport(), patchOf ({ a, none, b, a, b, drive }, { 0b101, 0, 0, 1u << 5 }));
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (ClipsTest, ImportsThatWouldSpliceACorruptPatchOrNeedMoreRoomSendNothing)
{
    struct Case
    {
        const char* what;
        ClipData clip;
        uint8_t slotLimit;
    };
    auto unevenIds = clipOf ({ a, b });
    unevenIds.effectIds.pop_back();
    auto shortRecord = clipOf ({ a });
    shortRecord.slotRecords[0].setSize (20);
    // The first case needs 4 + 3 - 5 = 2 slots freed, but the patch has one empty slot. The others
    // have a limit of 9 and thus room to spare, so only the clip itself can be the reason for
    // refusal.
    const Case cases[] = {
        { "too few empty slots", clipOf ({ a, b, a }), 5 },
        { "no records", ClipData(), 9 },
        { "fewer ids than records", unevenIds, 9 },
        { "records of another size", shortRecord, 9 },
    };

    connectEditing (patchOf ({ a, none, b, b }, {}), 5, secondGeneration);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        controller->withModel ([&c] (ControllerModel& m)
                               { m.globals.patchCompatibility.version = c.slotLimit; });
        device.clearReceived();
        EXPECT_FALSE (controller->importClipIntoEditingPatch (c.clip, 0));
        settle();
        // The one message is the command settle sends itself; a refused import adds nothing, not
        // even a deletion.
        EXPECT_EQ (received().size(), 1u) << show (received());
    }
    EXPECT_TRUE (model.patches().imports().empty());
}

TEST_F (ClipsTest, AFailedDeletionEndsTheImportWithTheDelegatesBackOn)
{
    connectEditing (patchOf ({ a, none, b, none }, {}), 4, secondGeneration);
    // Shortened only after connecting, so that the connect keeps its usual timeout and just the
    // failing wait is brief.
    Timing::get().defaultRequestTimeoutMs = 200;

    // The deletion is answered with a code instead of the dump, so its wait runs out.
    model.faults().answerWithCode (1, 8);
    // 4 + 1 - 4 = 1, so one empty slot has to go before the splice.
    EXPECT_FALSE (controller->importClipIntoEditingPatch (clipOf ({ a }), 0));
    EXPECT_TRUE (controller->enabled.load());
    // The deletion went out once and was not repeated, and no patch followed it.
    EXPECT_EQ (parameterMessages().size(), 1u) << show (parameterMessages());
    EXPECT_TRUE (model.patches().imports().empty());
}
