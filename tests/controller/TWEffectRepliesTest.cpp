/*
 * Plays replies of the simulated effect engine to a connected controller and checks what they
 * leave in its model. A test first gives the simulated device the data it shall answer with, then
 * runs the command that asks for it; the tests require that command to be completed when
 * executeCommand returns and read the model right after. Texts that switch a unit or a looper act
 * on the patch being edited, so those tests put a known patch into the bank first.
 */
#include "ControllerFixture.h"
#include "support/DebugLogCapture.h"
#include "support/DeviceCodec.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The effect engine's replies: display parameters with their note values, looper states and on/off
// texts, global data, parameter records with the impulse-response numbering, and the edit dump.

namespace
{
using Entry = DeviceEffectEngine::DisplayEntry;

// The low two bytes of an id are the command bytes on the wire: 0x6413 is sent as 64 13 after F0
// 52 00 6E.
constexpr uint64_t fxDisplayParam = 0x6402;
constexpr uint64_t fxGlobalData = 0x640A;
constexpr uint64_t fxParamInfo = 0x6404;
constexpr uint64_t fxEditPatchDump = 0x6413;
constexpr uint32_t firstIrId = 0x1B000010;

/** Slot 0 a single unit, slots 1 and 2 one two-slot unit, then single units. */
DevicePatch editedPatch (uint32_t slots = 4)
{
    DevicePatch patch;
    patch.index = 0;
    patch.name = "Edited";
    patch.slotCount = slots;
    for (uint32_t s = 0; s < slots; ++s)
    {
        // Slot 2 holds id 1 and gets no unit, because the unit of slot 1 covers it. Unit numbers
        // therefore fall behind slot numbers: four slots make three units, and slot 3 belongs to
        // unit 2.
        patch.effectIds.push_back (s == 2 ? 1u : 0x01000010u + s);
        if (s == 2)
            continue;
        DevicePatchUnit unit;
        unit.enabled = 1;
        unit.effectId = patch.effectIds.back();
        // A span counts the slots beyond the unit's own, so 1 stretches the unit of slot 1 over
        // slot 2.
        unit.span = s == 1 ? 1 : 0;
        patch.units.push_back (unit);
    }
    return patch;
}

// Fixture with a connected device and helpers for one command round trip. The helpers with ASSERT
// macros must return void, and a failure in them ends the helper, not the calling test.
class EffectRepliesTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        connectDevice();
    }

    void edit (const DevicePatch& patch)
    {
        controller->withModel (
            [&] (ControllerModel& m)
            {
                m.patchBank.patches = { patch };
                m.patchBank.editingIndex = 0;
            });
    }

    /** Asks for the display parameters of one slot as a single-slot refresh does. */
    void showSlot (uint8_t slot, std::vector<Entry> entries, bool single = false)
    {
        // The entries must be in place before the command runs, since the engine answers from
        // them.
        model.effects().setDisplay (slot, std::move (entries));
        CommandRequest request;
        request.commandId = fxDisplayParam;
        request.args = { 0, slot, slot, 0 };
        // With true the reply is announced to the views as effectParamValueChanged; with false the
        // model changes silently.
        request.workingFlag = single;
        const auto* run = controller->executeCommand (request);
        ASSERT_EQ (run->getState(), CommandState::Completed);
    }

    DisplayParam param (uint8_t slot, size_t index) const
    {
        const auto params = controller->getDisplayParams();
        // The list is only as long as the slots reported so far need. A missing record comes back
        // empty, so a name or text comparison fails instead of reading past the end.
        if (slot >= params.size() || index >= params[slot].params.size())
            return {};
        return params[slot].params[index];
    }

    // Takes a unit index, not a slot; at() throws when the patch has fewer units.
    DevicePatchUnit unit (size_t u) const { return controller->getEditingPatch()->units.at (u); }

    void runCommand (uint64_t id)
    {
        CommandRequest request;
        request.commandId = id;
        const auto* run = controller->executeCommand (request);
        ASSERT_EQ (run->getState(), CommandState::Completed);
    }

    VfxEffect* installed (const std::string& fileName) const
    {
        for (auto* effect : controller->getInstalledEffects())
            if (effect->fileName == fileName)
                return effect;
        return nullptr;
    }

    void reconnect()
    {
        controller->disconnect();
        ASSERT_EQ (controller->getState(), DeviceState::Disconnected);
        controller->resetConnection();
        // The state can be Connected while the connect run is still finishing. Both are awaited so
        // that the next command does not overlap that run.
        ASSERT_TRUE (pumpUntil (
            [this]
            { return controller->getState() == DeviceState::Connected && !controller->isConnectRunning(); }));
    }
};

struct NoteCase
{
    Bytes text;
    int32_t noteCode;
    uint8_t multiplier;
};

// Leading glyph bytes form the note code: 0x16 alone gives 0x16, and 0x17 followed by 0x18 gives
// 0x17 * 256 + 0x18 = 0x1718. The digits after the x form the multiplier, so "x12" gives 12. A
// plain text such as "12.0" leaves both at 0.
TEST_F (EffectRepliesTest, ValueTextsCarryTheirNoteGlyphsAndMultipliers)
{
    const std::vector<NoteCase> cases = {
        { { 0x16, 'x', '3' }, 0x16, 3 },
        { { 0x17, 0x18, ' ' }, 0x1718, 0 },
        { { '1', '2', '.', '0' }, 0, 0 },
        { { 0x1A, 'x', '1', '2' }, 0x1A, 12 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (toHex (c.text));
        showSlot (0, { { 2, 0, std::string (c.text.begin(), c.text.end()) } });
        const auto p = param (0, 0);
        EXPECT_EQ (p.valueText, std::string (c.text.begin(), c.text.end()));
        EXPECT_EQ (p.noteCode, c.noteCode);
        EXPECT_EQ (p.noteMultiplier, c.multiplier);
        EXPECT_EQ (p.flag1, c.noteCode != 0);
    }
}

TEST_F (EffectRepliesTest, NamesTakeTheirFlagBitsAndTheListGrowsToTheSlot)
{
    // Entry number 3 lands at index 1, as number 2 lands at index 0. Flags of 0x05 make the text a
    // name and set flag2 alone, while flags of 0 make it a value.
    showSlot (4, { { 3, 0x01 | 0x04, "Gain" } });
    ASSERT_EQ (controller->getDisplayParams().size(), 5u);
    const auto p = param (4, 1);
    EXPECT_EQ (p.name, "Gain");
    EXPECT_FALSE (p.flag1);
    EXPECT_TRUE (p.flag2);
    EXPECT_FALSE (p.flag3);

    showSlot (12, { { 2, 0, "5" } });
    EXPECT_EQ (controller->getDisplayParams().size(), 13u);
    EXPECT_EQ (param (4, 1).name, "Gain") << "records of other slots stay";
}

TEST_F (EffectRepliesTest, ALooperTakesTheStatesItsTextsName)
{
    auto patch = editedPatch();
    // The bit number is the slot, 3, although this unit has index 2 in the patch.
    patch.params[5] = 1u << 3; // the unit of slot 3 is a looper
    edit (patch);

    DebugLogCapture log;
    showSlot (3, { { 0, 0, "REC" } });
    EXPECT_EQ (controller->getDisplayParams()[3].looperState, (uint32_t) FxParamInfo::recording);
    // This text matches no state, so the recording state set before must survive; the text is
    // logged all the same.
    showSlot (3, { { 0, 0, "rec" } });
    EXPECT_EQ (controller->getDisplayParams()[3].looperState, (uint32_t) FxParamInfo::recording)
        << "texts are compared whole and case-sensitive";
    EXPECT_TRUE (log.contains ("Looper: unit 3, text: REC"));
    EXPECT_TRUE (log.contains ("Looper: unit 3, text: rec"));
    EXPECT_EQ (unit (2).enabled, 1) << "a looper text is no on/off text";
}

struct OnOffCase
{
    uint8_t slot;
    const char* text;
    size_t unit;
    uint8_t enabled;
    uint8_t second;
};

TEST_F (EffectRepliesTest, OnOffTextsSwitchTheUnitOrItsSecondSlot)
{
    edit (editedPatch());
    // The cases build on each other, as the patch is not reset in between. Slot 2 is the second
    // slot of unit 1, so "1" and "0" there move second to 1 and back while enabled stays 1; the
    // last case, on slot 1, clears enabled.
    const std::vector<OnOffCase> cases = {
        { 0, "0", 0, 0, 0 }, { 0, "1", 0, 1, 0 }, { 2, "1", 1, 1, 1 },
        { 2, "0", 1, 1, 0 }, { 1, "0", 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.slot) + " " + c.text);
        showSlot (c.slot, { { 0, 0, c.text } });
        EXPECT_EQ (unit (c.unit).enabled, c.enabled);
        EXPECT_EQ (unit (c.unit).second, c.second);
    }
}

TEST_F (EffectRepliesTest, OnlyASingleSlotRefreshTellsTheViews)
{
    edit (editedPatch());
    showSlot (0, { { 2, 0, "7" } }, false);
    // Without draining, a count of zero could mean that the notification was still on its way.
    drainBroadcasts();
    EXPECT_EQ (delegate.count ("effectParamValueChanged"), 0u);

    showSlot (0, { { 2, 0, "8" } }, true);
    ASSERT_TRUE (delegate.waitFor ("effectParamValueChanged", 1));
    drainBroadcasts();
    EXPECT_EQ (delegate.count ("effectParamValueChanged"), 1u) << "once per reply";
}

TEST_F (EffectRepliesTest, AShortGlobalDataReplyEndsAfterLoopback)
{
    controller->withModel (
        [] (ControllerModel& m)
        {
            m.fxGlobals.values[20] = 7;
            m.fxGlobals.values[97] = 9;
            m.fxGlobals.colourTuner = true;
        });

    // Tempo 120, ids 10-11, 12-14, 15, 16-19 (loopback 3).
    Bytes data;
    DeviceCodec::put14 (data, 120);
    data.insert (data.end(), { 1, 0, 4, 5, 6, 1, 8, 9, 10, 3 });
    model.effects().setGlobalData (data);
    runCommand (fxGlobalData);

    const auto globals = controller->getFxGlobals();
    EXPECT_EQ (globals.values[2], 120u);
    EXPECT_EQ (globals.values[10], 1u);
    EXPECT_EQ (globals.values[14], 6u);
    EXPECT_EQ (globals.values[19], 3u);
    EXPECT_EQ (globals.values[20], 7u);
    EXPECT_EQ (globals.values[97], 9u);
    // The colour tuner falls back to off when the reply ends before it, unlike ids 20 and 97,
    // which keep their old values.
    EXPECT_FALSE (globals.colourTuner);

    // The long form goes on to id 97.
    data.insert (data.end(), 31, 2);
    // The terms add up to offset 34 of 43 bytes: two for the tempo, ten for ids 10 to 19, then the
    // groups ahead of the tuner.
    data[2 + 10 + 6 + 2 + 3 + 3 + 1 + 2 + 1 + 4] = 1; // the colour tuner
    model.effects().setGlobalData (data);
    runCommand (fxGlobalData);
    EXPECT_EQ (controller->getFxGlobals().values[97], 2u);
    EXPECT_TRUE (controller->getFxGlobals().colourTuner);
}

TEST_F (EffectRepliesTest, ARecordKeepsEveryParameterGroupButTheFirst)
{
    const auto name = "RECFX" + std::to_string (::getpid() % 1000) + ".VF2";
    // Two groups are sent and one is kept. The group 1, 2, 3, 4 is left out, so index 0 of the
    // record holds the second group.
    model.effects().setParamRecords ({ { name, 5, { { 1, 2, 3, 4 }, { 5, 6, 7, 0x12345678 } } } });
    runCommand (fxParamInfo);

    auto* record = installed (name);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->installState, (uint32_t) VfxEffect::installed);
    EXPECT_EQ (record->deviceParamByte, 5);
    ASSERT_EQ (record->deviceParams.size(), 1u);
    EXPECT_EQ (record->deviceParams[0].a, 5);
    EXPECT_EQ (record->deviceParams[0].c, 7);
    EXPECT_EQ (record->deviceParams[0].value, 0x12345678u);
    EXPECT_EQ (model.effects().recordRequests(), 2) << "the record, then the end";
}

TEST_F (EffectRepliesTest, ImpulseResponseRecordsAreNumberedBySlotOnEveryConnect)
{
    const auto tag = std::to_string (::getpid() % 1000);
    const auto a = "IRA" + tag, b = "IRB" + tag, c = "IRC" + tag;
    model.effects().setParamRecords ({ { a, 0, {} }, { b, 0, {} } });
    runCommand (fxParamInfo);
    ASSERT_NE (installed (a), nullptr);
    ASSERT_NE (installed (b), nullptr);
    EXPECT_EQ (installed (a)->effectId, firstIrId);
    EXPECT_EQ (installed (b)->effectId, firstIrId + 1);
    EXPECT_EQ (installed (a)->secondName, "IR");
    EXPECT_EQ (installed (a)->localOnly, 1);

    // Slot 0 now holds another response; slot 1 the same one.
    reconnect();
    // Ids follow the position in the reply, counted anew after a connect: c takes the id that a
    // had, and b keeps its own because it is again at position 1.
    model.effects().setParamRecords ({ { c, 0, {} }, { b, 0, {} } });
    runCommand (fxParamInfo);
    ASSERT_NE (installed (c), nullptr);
    EXPECT_EQ (installed (c)->effectId, firstIrId);
    EXPECT_EQ (installed (b)->effectId, firstIrId + 1);
}

class EditDumpTest : public EffectRepliesTest
{
protected:
    /** The device's edit-buffer dump of a patch named name, with the flag byte. */
    static Bytes dumpOf (const std::string& name, uint8_t flag)
    {
        const auto data = PatchBuilder().name (name).slot (0x01000010).bytes();
        auto out = DeviceCodec::maker ({ 0x64, 0x12 });
        out.push_back (flag);
        DeviceCodec::put14 (out, 0);
        const auto packed = DeviceCodec::pack (data);
        out.insert (out.end(), packed.begin(), packed.end());
        // The checksum covers the patch data as it was before packing, though it follows the
        // packed bytes.
        DeviceCodec::put32 (out, DeviceCodec::crc32 (data));
        return DeviceCodec::ended (out);
    }

    // The patch under edit has index 0, so 0 makes the dump fit it and 1 makes the dump belong to
    // another patch.
    void dump (int32_t selectedOnDevice)
    {
        edit (editedPatch());
        controller->withModel ([selectedOnDevice] (ControllerModel& m)
                               { m.lastHardwarePatchIndex = selectedOnDevice; });
        device.replyTo ("F0 52 00 6E 64 13 F7", { dumpOf ("FromDevice", 1) });
        // Drops the earlier traffic so that displayRequests counts only what the dump sets off.
        device.clearReceived();
        runCommand (fxEditPatchDump);
    }

    size_t displayRequests() const
    {
        size_t n = 0;
        for (const auto& message : received())
            n += message.size() > 6 && message[4] == 0x64 && message[5] == 0x02 ? 1u : 0u;
        return n;
    }
};

TEST_F (EditDumpTest, ADumpOfThePatchTheDeviceSelectedBecomesTheEditingPatch)
{
    dump (0);
    ASSERT_TRUE (delegate.waitFor ("editingPatchChanged", 1));
    EXPECT_EQ (controller->getEditingPatch()->name, "FromDevice");
    EXPECT_GT (displayRequests(), 0u) << "the refresh read the display parameters";
}

TEST_F (EditDumpTest, ADumpForAnotherPatchChangesNothingAndStartsNoThread)
{
    dump (1);
    // A refresh would send requests and notify the views, so both the device and the broadcasts
    // must come to rest before the zero counts prove anything.
    ASSERT_TRUE (device.waitForIdle());
    drainBroadcasts();
    EXPECT_EQ (controller->getEditingPatch()->name, "Edited");
    EXPECT_EQ (displayRequests(), 0u);
    EXPECT_EQ (delegate.count ("editingPatchChanged"), 0u);
}
} // namespace
