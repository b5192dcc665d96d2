/*
 * Sends patches through the controller to a simulated device and checks where a write shows: the
 * messages received, the device's patch memory and the controller's own patch list. A test
 * connects, sets what the device accepts and clears the recorded messages before it writes, so
 * message counts start at the write. Patches are built as bytes and then parsed, so the same bytes
 * also serve as the expected payload. Some writes finish after the call returns; those tests wait
 * for a completion or settle first. Number labels and the check for a modified editing patch are
 * tested by their answers instead of by messages.
 */
#include "PatchFixture.h"

#include "catalogue/formats/PatchData.h"
#include "support/DeviceCodec.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

// Patch writes and saves against the simulated device's patch memory.

namespace
{
namespace Ids = PatchCommandIds;

class PatchWritesTest : public PatchTest
{
protected:
    /** The device's patch record: generation mask as given, model 1, room for nine slots. */
    void deviceTakes (uint32_t generationMask)
    {
        useDevice (generationMask);
        controller->withModel (
            [] (ControllerModel& m)
            {
                // With bit 0 alone set and its level zero, a patch must allow this model and ask
                // no level of it. The version is the upper limit: a patch asking for 1 fits within
                // 9, one asking for 12 does not.
                m.globals.patchCompatibility.modelMask = 1;
                m.globals.patchCompatibility.version = 9;
                m.globals.patchCompatibility.modelLevels = {};
            });
    }

    static DevicePatch parsed (const Bytes& bytes, uint32_t index)
    {
        DevicePatch patch;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
        // function that returns a patch. After a failed parse the caller still gets whatever was
        // read.
        EXPECT_TRUE (parsePatchData (toBlock (bytes), patch));
        patch.index = index;
        return patch;
    }

    // Equal arguments give equal bytes, so a test can call this once for the patch to write and
    // again for the message it expects.
    static Bytes fixturePatch (const std::string& name, uint32_t generation = firstGeneration)
    {
        return PatchBuilder().name (name).generationMask (generation).slot (0x01000020, 1, { 7, 8 }).bytes();
    }

    // Returns a copy taken inside withModel, so a list read before a write stays as it was and can
    // be compared with one read afterwards.
    std::vector<DevicePatch> listed() const
    {
        return controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
    }

    /** The messages of the device's own patch-data form: 45 and the slot's address onwards. */
    static Bytes patchDataMessage (uint32_t bank, uint32_t page, uint32_t number, uint16_t size,
                                   const Bytes& data)
    {
        // The three address parts and the size each go out as two 7-bit bytes, the low one first:
        // 512 = 4 * 128 becomes 00 04, and 256 becomes 00 02.
        auto message = DeviceCodec::maker ({ 0x45 });
        for (const auto value : { bank, page, number, (uint32_t) size })
            DeviceCodec::put14 (message, value);
        // Padding comes before both the packing and the CRC. A CRC over the bare patch bytes, or
        // over the packed form, would give a different message.
        auto padded = data;
        padded.resize (size, 0);
        const auto packed = DeviceCodec::pack (padded);
        message.insert (message.end(), packed.begin(), packed.end());
        DeviceCodec::put32 (message, DeviceCodec::crc32 (padded));
        return DeviceCodec::ended (message);
    }

    // Checks what both kinds of failure have in common. The fault comes in as a function so that
    // it can be set after the setup traffic, just before the write.
    void writeListWithFailingSecond (const std::function<void (DeviceFaultScript&)>& fault);

    /** Waits for a list write's completion. */
    struct Completion
    {
        std::mutex lock;
        std::condition_variable done;
        // Empty until the callback has run, which tells a finished write from a timeout. The tests
        // read it without the lock only after wait() has returned true.
        std::optional<PatchWriteOutcome> outcome;

        TW::PatchWriteCompletion callback()
        {
            // The callback holds this, so the Completion has to stay alive until the write has
            // reported.
            return [this] (const PatchWriteOutcome& o)
            {
                std::lock_guard<std::mutex> guard (lock);
                outcome = o;
                done.notify_all();
            };
        }

        bool wait()
        {
            std::unique_lock<std::mutex> guard (lock);
            // The predicate also covers a callback that ran before the wait began, and spurious
            // wake-ups. After ten seconds without an outcome the result is false.
            return done.wait_for (guard, std::chrono::seconds (10), [this] { return outcome.has_value(); });
        }
    };
};
} // namespace

TEST_F (PatchWritesTest, WriteOnlySendsTheAddressThePaddedPackedDataAndItsCrcThenStoresThePatch)
{
    // At 100 per bank and 10 per page, slot 123 is bank 1 (123 / 100), page 2 (23 / 10) and number
    // 3. All three differ, so parts sent in the wrong order would show.
    DevicePatchMemory::Layout layout;
    layout.count = 200;
    layout.dataSize = 512;
    layout.perBank = 100;
    layout.perPage = 10;
    model.patches().setLayout (layout);
    connectDevice();
    deviceTakes (firstGeneration);
    run (Ids::patchInfo);

    const auto bytes = fixturePatch ("Written");
    controller->withModel (
        [] (ControllerModel& m)
        {
            // The list must reach slot 123, since a write past its end is refused.
            m.patchBank.patches.resize (124);
            for (uint32_t i = 0; i < 124; ++i)
                m.patchBank.patches[i].index = i;
        });
    device.clearReceived();

    auto patch = parsed (bytes, 123);
    // Marked as changed so that the zeros checked at the end are the write's doing, in the stored
    // copy as well as in the caller's own patch.
    patch.changed = 1;
    ASSERT_TRUE (controller->WritePatch (&patch, false, false, 0, true));

    const auto sent = received();
    ASSERT_EQ (sent.size(), 1u);
    // Five header bytes and four two-byte values, spelled out so that the address and size are
    // checked apart from the helper that builds the whole message.
    EXPECT_EQ (Bytes (sent[0].begin(), sent[0].begin() + 13),
               hexBytes ("F0 52 00 6E 45 01 00 02 00 03 00 00 04"));
    EXPECT_EQ (sent[0], patchDataMessage (1, 2, 3, 512, bytes));

    auto padded = bytes;
    padded.resize (512, 0);
    EXPECT_EQ (model.patches().patchAt (123), padded);
    EXPECT_TRUE (model.protocolErrors().empty());

    const auto stored = listed()[123];
    EXPECT_EQ (stored.name, "Written");
    EXPECT_EQ (stored.changed, 0);
    EXPECT_EQ (patch.changed, 0);
}

TEST_F (PatchWritesTest, ANameOnlyWriteSendsTenCharactersByDevice)
{
    struct Case
    {
        const char* device;
        uint32_t generation;
        const char* prefix;
    };
    const Case cases[] = {
        { "first generation", firstGeneration, "F0 52 00 6E 64 03 00 09" },
        { "second generation", secondGeneration, "F0 52 00 6E 64 20 00 5F" },
    };

    connectWithPatches();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        deviceTakes (c.generation);
        device.clearReceived();

        auto patch = editingPatch();
        patch.name = "Clean";
        ASSERT_TRUE (controller->WritePatch (&patch, true, false, 0, false));

        // "Clean" has five characters and is filled up to ten with spaces (20), so a short name
        // also overwrites the tail of a longer old one.
        const std::string characters[] = { "43", "6C", "65", "61", "6E", "20", "20", "20", "20", "20" };
        std::vector<Bytes> expected;
        for (size_t i = 0; i < 10; ++i)
        {
            char index[3];
            std::snprintf (index, sizeof (index), "%02X", (unsigned) i);
            expected.push_back (
                hexBytes (std::string (c.prefix) + " " + index + " " + characters[i] + " 00 00 00 00 F7"));
        }
        EXPECT_EQ (received(), expected) << show (received());
    }
}

TEST_F (PatchWritesTest, ANameOnlyWriteWithAFailedCharacterReportsFalse)
{
    connectWithPatches();
    Timing::get().defaultRequestTimeoutMs = 200;

    // The fourth character is answered with a code, not its echo, so its wait runs out.
    model.faults().answerWithCode (4, 0);
    auto patch = editingPatch();
    patch.name = "Clean";
    // One failed character makes the result false but does not stop the rest: all ten messages are
    // still sent.
    EXPECT_FALSE (controller->WritePatch (&patch, true, false, 0, false));
    EXPECT_EQ (received().size(), 10u);
}

TEST_F (PatchWritesTest, RefusedWritesSendAndStoreNothing)
{
    struct Case
    {
        const char* what;
        uint32_t generation;
        uint32_t index;
        uint8_t slotCount;
    };
    // Each row breaks one condition: generation masks without a common bit, 12 slots against the
    // device's 9, or index 10 beyond the end of the list.
    const Case cases[] = {
        { "no common generation", secondGeneration, 2, 1 },
        { "more slots than the device has", firstGeneration, 2, 12 },
        { "a slot past the list", firstGeneration, 10, 1 },
    };

    connectWithPatches();
    deviceTakes (firstGeneration);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = listed();
        device.clearReceived();

        auto patch = parsed (fixturePatch ("Refused", c.generation), c.index);
        patch.compatibility.version = c.slotCount;
        // The refusal comes before anything is sent, both on the direct route and on the one
        // through Patch Write, which the third argument selects.
        EXPECT_FALSE (controller->WritePatch (&patch, false, false, 0, false));
        EXPECT_FALSE (controller->WritePatch (&patch, false, true, 0, false));
        EXPECT_TRUE (received().empty());

        const auto after = listed();
        ASSERT_EQ (after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ (after[i].name, before[i].name);
    }
}

// A list of three patches whose second write fails: message 1 is "Disable Audio", 2 the first write,
// 3 the second.
void PatchWritesTest::writeListWithFailingSecond (const std::function<void (DeviceFaultScript&)>& fault)
{
    // With a second delegate the test can tell "once for each delegate" from "once for each
    // patch".
    RecordingDeviceDelegate second;
    controller->add (&second);
    connectWithPatches();
    deviceTakes (firstGeneration);
    // Shortened so that a write without an answer fails after 200 ms.
    Timing::get().patchWriteTimeoutMs = 200;
    Timing::get().defaultRequestTimeoutMs = 200;
    // Slot 2 starts out marked as changed. Its write fails, so the mark must still be there at the
    // end.
    controller->withModel ([] (ControllerModel& m) { m.patchBank.patches[2].changed = 1; });
    const auto oldSecond = listed()[2];

    std::vector<DevicePatch> list = { parsed (fixturePatch ("One"), 1), parsed (fixturePatch ("Two"), 2),
                                      parsed (fixturePatch ("Three"), 3) };
    device.clearReceived();
    // Set last, so that the fault's message numbers count from "Disable Audio" and not from the
    // connection's traffic.
    fault (model.faults());

    Completion completion;
    controller->WritePatch (list, completion.callback());
    ASSERT_TRUE (completion.wait());
    // Delivers what is still queued, so that a surplus patchListChanged would be counted below.
    drainBroadcasts();
    // The delegate is a local object, so the controller must let go of it before this function
    // returns.
    controller->remove (&second);

    const auto sent = received();
    // Four and not five: the third patch is not tried once the second has failed, yet the closing
    // message is still sent.
    ASSERT_EQ (sent.size(), 4u) << show (sent);
    EXPECT_EQ (sent[0], hexBytes ("F0 52 00 6E 56 F7"));
    EXPECT_EQ (sent[1], patchDataMessage (0, 0, 1, 256, fixturePatch ("One")));
    EXPECT_EQ (sent[2], patchDataMessage (0, 0, 2, 256, fixturePatch ("Two")));
    EXPECT_EQ (sent[3], hexBytes ("F0 52 00 6E 57 F7"));

    EXPECT_EQ (delegate.count ("patchListChanged"), 1u);
    EXPECT_EQ (second.count ("patchListChanged"), 1u);

    // Patches are stored one by one as they succeed: slot 1 has its new patch, slot 2 keeps the
    // old one and slot 3 was not reached.
    const auto patches = listed();
    EXPECT_EQ (patches[1].name, "One");
    EXPECT_EQ (patches[2].name, oldSecond.name);
    EXPECT_EQ (patches[2].changed, 1);
    EXPECT_EQ (patches[3].name, "Patch 3");

    ASSERT_TRUE (completion.outcome.has_value());
    EXPECT_EQ (completion.outcome->writtenSlots, std::vector<uint32_t> ({ 1 }));
    EXPECT_FALSE (completion.outcome->succeeded());
}

TEST_F (PatchWritesTest, AListStopsAtARefusedWriteAndStillEnablesAudioAndTellsOnce)
{
    writeListWithFailingSecond ([] (DeviceFaultScript& f) { f.answerWithCode (3, 8); });
}

TEST_F (PatchWritesTest, AListStopsAtAnUnansweredWriteAndStillEnablesAudioAndTellsOnce)
{
    // Messages 1 and 2 are answered and none after them, so the closing message gets no answer
    // either. The completion must come all the same.
    writeListWithFailingSecond ([] (DeviceFaultScript& f) { f.stopAnsweringAfter (2); });
}

TEST_F (PatchWritesTest, AListThatSucceedsReportsEverySlot)
{
    connectWithPatches();
    deviceTakes (firstGeneration);
    std::vector<DevicePatch> list = { parsed (fixturePatch ("One"), 1), parsed (fixturePatch ("Two"), 2) };
    device.clearReceived();

    Completion completion;
    controller->WritePatch (list, completion.callback());
    ASSERT_TRUE (completion.wait());
    ASSERT_TRUE (completion.outcome.has_value());
    EXPECT_TRUE (completion.outcome->succeeded());
    EXPECT_EQ (completion.outcome->writtenSlots, std::vector<uint32_t> ({ 1, 2 }));
    EXPECT_EQ (model.patches().writtenSlots(), std::vector<uint32_t> ({ 1, 2 }));
    EXPECT_EQ (received().size(), 4u);
}

TEST_F (PatchWritesTest, SaveStoresTheEditBufferInTheEditingSlotAndReloadNeedsASlot)
{
    connectWithPatches();
    // The save below passes -1 as its slot and falls back to this index. The reload has no such
    // fallback and sends nothing, although the index is still set.
    controller->withModel ([] (ControllerModel& m) { m.patchBank.editingIndex = 7; });

    // Slot 7 is bank 0, page 1, number 2.
    controller->Save (TW::SaveCommand::saveToSlot, -1);
    const auto sent = received();
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent[0], hexBytes ("F0 52 00 6E 64 0D 00 00 01 00 02 00 F7"));
    EXPECT_EQ (model.patches().savedSlots(), std::vector<uint32_t> ({ 7 }));

    device.clearReceived();
    controller->Save (TW::SaveCommand::reloadEditBuffer, -1);
    EXPECT_TRUE (received().empty());
}

TEST_F (PatchWritesTest, PatchNumberLabels)
{
    struct Case
    {
        const char* what;
        uint32_t mode;
        // A zero here leaves no layout to split the index by. The label is then the index plus 1
        // in three digits, as 41 gives 042.
        uint16_t perBank, perPage;
        std::array<uint8_t, 3> bases;   // number, page, bank
        // 0 leaves the part out, 1 gives digits, 2 lower-case and 3 upper-case letters. Letters
        // count from 0 and run on after Z: 25 is Z, 26 is AA, 27 is AB.
        std::array<uint32_t, 3> styles; // number, page, bank
        // The least width. Digits are filled with zeros, letters with spaces, and 0 fills nothing.
        std::array<uint8_t, 3> widths;  // number, page, bank
        uint32_t index;
        const char* label;
    };
    // In the first row 123 splits into bank 1, page 2 and number 3, shown as B, 2 and 3 + 1 = 4 in
    // two digits. In the last row the number is the whole index, 042, after bank 42 / 10 = 4; the
    // page has style 0 and drops out.
    const Case cases[] = {
        { "bank letter, page, number of two digits",
          0,
          100,
          10,
          { 1, 0, 0 },
          { 1, 1, 3 },
          { 2, 0, 0 },
          123,
          "B-2-04" },
        { "mode 2 counts from 1", 2, 100, 10, {}, {}, {}, 5, "006" },
        { "mode 1 counts from 0", 1, 100, 10, {}, {}, {}, 5, "005" },
        { "no layout", 0, 0, 10, {}, { 1, 1, 1 }, {}, 5, "006" },
        { "mode 3 without a layout", 3, 10, 0, {}, { 1, 1, 1 }, {}, 41, "042" },
        { "27 in upper case", 0, 1000, 1000, { 27, 0, 0 }, { 3, 0, 0 }, {}, 0, "AB" },
        { "27 in lower case", 0, 1000, 1000, { 27, 0, 0 }, { 2, 0, 0 }, {}, 0, "ab" },
        { "letters filled with spaces", 0, 1000, 1000, { 2, 0, 0 }, { 3, 0, 0 }, { 3, 0, 0 }, 0, "  C" },
        { "mode 3 numbers the whole index", 3, 10, 5, { 0, 0, 0 }, { 1, 0, 1 }, { 3, 0, 0 }, 42, "4-042" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        controller->withModel (
            [&c] (ControllerModel& m)
            {
                auto& bank = m.patchBank;
                bank.numberingMode = c.mode;
                bank.patchesPerBank = c.perBank;
                bank.patchesPerPage = c.perPage;
                bank.numberBases = c.bases;
                bank.numberStyles = c.styles;
                bank.numberWidths = c.widths;
            });
        EXPECT_EQ (controller->getPatchNumberString (c.index), c.label);
    }
}

TEST_F (PatchWritesTest, ModifiedOnlyForWhatTheDevicePlaysAndOnlyWhileCompared)
{
    struct Case
    {
        const char* what;
        uint32_t generation;
        bool editorPage;
        std::function<void (DevicePatch&)> change;
        bool modified;
    };
    // The inner lambda holds i by value because it runs after param has returned.
    const auto param = [] (size_t i) { return [i] (DevicePatch& p) { p.params[i] += 1; }; };
    const Case cases[] = {
        { "comment only", firstGeneration, true, [] (DevicePatch& p) { p.comment = "changed"; }, false },
        { "parameter 9", firstGeneration, true, param (9), false },
        { "parameter 14", firstGeneration, true, param (14), true },
        { "parameter 24", firstGeneration, true, param (24), true },
        { "name", firstGeneration, true, [] (DevicePatch& p) { p.name = "Other"; }, true },
        { "a unit's knob", firstGeneration, true, [] (DevicePatch& p) { p.units[1].params[0] += 1; }, true },
        { "an effect id", firstGeneration, true, [] (DevicePatch& p) { p.effectIds[2] = 0; }, true },
        { "outside the editor page", firstGeneration, false, param (14), false },
        { "embedded, outside the editor page", embedded, false, param (14), true },
        { "nothing changed", firstGeneration, true, [] (DevicePatch&) {}, false },
    };

    connectWithPatches();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        useDevice (c.generation);
        controller->withModel (
            [&c] (ControllerModel& m)
            {
                m.editorPageActive = c.editorPage;
                auto& editing = m.patchBank.patches[0];
                // Starting again from the unedited patch makes the row's change the only
                // difference.
                editing = m.unedited;
                c.change (editing);
            });
        EXPECT_EQ (controller->isEditingPatchModified(), c.modified);
    }
}

TEST_F (PatchWritesTest, ThroughPatchWriteAFlagClearsOnlyWhenItsDataIsAcknowledged)
{
    struct Case
    {
        const char* what;
        int refusedMessage; // 0: none; "Disable Audio" is 1, the data 2
        uint8_t changedAfter;
    };
    const Case cases[] = {
        { "acknowledged", 0, 0 },
        { "refused with ACK 8", 2, 1 },
    };

    connectWithPatches();
    deviceTakes (firstGeneration);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.faults().clear();
        if (c.refusedMessage != 0)
            model.faults().answerWithCode (c.refusedMessage, 8);
        device.clearReceived();

        auto patch = parsed (fixturePatch ("Queued"), 4);
        // True in both rows: on this route the result does not say that the device acknowledged
        // the data. That shows only in the changed flag after settling.
        ASSERT_TRUE (controller->WritePatch (&patch, false, true, 0, true));
        settle();
        // A refusal leaves the slot marked, and a Patch Write of all patches picks up those marked
        // so.
        EXPECT_EQ (listed()[4].changed, c.changedAfter);
        // The settling command is counted too. An acknowledged write gives two audio messages, the
        // data and that command; a refused one ends a message sooner.
        EXPECT_EQ (received().size(), c.refusedMessage != 0 ? 3u : 4u) << show (received());
    }
}
