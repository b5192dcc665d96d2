/*
 * These tests run GetEffect against one small patch and compare the filled pedal record field by
 * field. The fixture puts two effects in the catalogue, builds a patch whose looper unit covers
 * slots 0 and 1 and whose second unit covers slot 2, and loads both with matching display
 * parameters into the controller's model. Knobs are flattened to strings, so each expected knob is
 * a single line of text. Numbers are spread so that a value tells which record, parameter or
 * display entry it came from.
 */
#include "ControllerFixture.h"
#include "catalogue/effects/VfxEffectList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The effect pedals' unit data: one patch of a two-slot looper, an effect of the special id with the
// tempo on its knob 2, and an empty slot, read slot by slot.

namespace
{
// The top byte matters as well as the whole id: the tests expect it back as the category, 0x01
// here and 0x0B for the special id.
constexpr uint32_t twinId = 0x01000081;
constexpr uint32_t specialId = 0x0BFFFFF0;

// Builds a parameter record from the two fields these tests vary: a marks which record a knob took
// its range from, and value carries the flag bits.
VfxEffect::DeviceParam range (uint16_t a, uint64_t value = 0)
{
    VfxEffect::DeviceParam p;
    p.a = a;
    p.value = value;
    return p;
}

/** A knob in short: name, parameter index, value, tempo, the range's first field and the value text. */
std::string show (const EffectKnobData& k)
{
    return k.name + " p" + std::to_string (k.parameterIndex) + " v" + std::to_string (k.value) + " t" +
           std::to_string (k.tempo) + " r" + std::to_string (k.range.a) + " '" + k.valueText + "'";
}

// Lets one EXPECT_EQ cover the whole knob list, so a missing, extra or reordered knob fails as
// surely as a wrong value.
std::vector<std::string> show (const std::vector<EffectKnobData>& knobs)
{
    std::vector<std::string> shown;
    for (const auto& k : knobs)
        shown.push_back (show (k));
    return shown;
}

// The value text is the name plus an equals sign, so a name copied into the text field, or the
// reverse, shows up.
DisplayParam shown (const std::string& name)
{
    DisplayParam p;
    p.name = name;
    p.valueText = name + "=";
    return p;
}

class UnitDataTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because everything after it relies on the controller being
        // set up.
        ControllerTest::SetUp();
        connectDevice();

        // Registry records outlive a test: each starts as this test sets it up.
        auto* twin = catalogue.getOrCreate ("PEDALTWIN.vf2", 100);
        twin->effectId = twinId;
        twin->name = "Twin";
        twin->secondName = "LOOP";
        twin->infoFlags = 0x5;
        // Records 0 and 1 are shared (bit 12); record 6 is the first with bit 15, record 7 with bit 16.
        twin->deviceParams = { range (100, 1u << 12), range (101, 1u << 12), range (102),
                               range (103),           range (104),           range (105),
                               range (106, 1u << 15), range (107, 1u << 16), range (108) };
        auto* special = catalogue.getOrCreate ("PEDALSPECIAL.vf2", 100);
        special->effectId = specialId;
        special->name = "Special";
        special->secondName = "SP";
        special->infoFlags = 0;
        special->deviceParams = { range (200), range (201), range (202) };

        DevicePatch patch;
        patch.index = 0;
        patch.slotCount = 4;
        // Slot 1 holds 1 rather than twinId, yet its expected id and name are Twin's, so the slot
        // has to be resolved through the looper unit that covers it.
        patch.effectIds = { twinId, 1, specialId, 0 };
        DevicePatchUnit looper;
        // Both looper slots are still expected to report on, so a reading based on this flag alone
        // would fail.
        looper.enabled = 0;
        looper.second = 1;
        looper.span = 1;
        looper.effectId = twinId;
        // Parameter p holds 10 + p, which makes a wrong index visible in the value: p2 gives v12
        // and p7 gives v17.
        for (uint32_t v = 10; v < 29; ++v)
            looper.params.push_back (v);
        DevicePatchUnit one;
        one.enabled = 1;
        one.effectId = specialId;
        one.params = { 5 }; // fewer params than the effect's parameter records
        patch.units = { looper, one, DevicePatchUnit() };
        patch.params[5] = 1u << 0; // the looper's mask: its first slot only
        patch.params[6] = 1u << 2; // the tempo on the special effect's knob 2

        FxParamInfo first;
        first.looperState = FxParamInfo::recording;
        first.params = { shown ("A0"), shown ("A1"), shown ("A2"), shown ("A3") };
        FxParamInfo second;
        // This state differs from the first entry's, so the recording state expected for slot 1
        // can only have come from slot 0.
        second.looperState = FxParamInfo::stopped;
        second.params = { shown ("B0"), shown ("B1"), shown ("B2"), shown ("B3") };
        FxParamInfo third;
        // Two display entries for three parameter records: knob 2 finds no entry of its own and
        // keeps the name it had.
        third.params = { shown ("C0"), shown ("C1") };

        controller->withModel (
            [&] (ControllerModel& m)
            {
                m.globals.patchCompatibility.generationMask = 1;
                m.globals.tempo = 120;
                m.engine.installedEffects.findById (twinId, 0, true);
                m.engine.installedEffects.findById (specialId, 0, true);
                m.patchBank.patches = { patch };
                // With a single patch in the bank, index 0 is the only valid one, and
                // TW::editingPatchIndex leads to the same patch.
                m.patchBank.editingIndex = 0;
                m.displayParams = { first, second, third };
            });
    }

    VfxEffectList catalogue;
};

/** A record as a pedal might hold it from an earlier fill. */
EffectPedalData earlier()
{
    EffectPedalData record;
    // The values here appear nowhere in the fixture, so whatever survives a fill or gets
    // overwritten can be told apart.
    record.name = "earlier";
    record.looperState = 6;
    for (int i = 0; i < 4; ++i)
    {
        EffectKnobData knob;
        knob.name = "old";
        knob.value = 777;
        knob.range.a = 9;
        record.knobs.push_back (knob);
    }
    return record;
}

TEST_F (UnitDataTest, EachSlotGivesItsEffectFlagsAndKnobs)
{
    struct Case
    {
        const char* what;
        uint8_t slot;
        // Chooses whether the fill starts from the record of earlier() or from an empty one; only
        // the former shows which knob fields are left alone.
        bool fromEarlier;
        std::string name;
        uint32_t effectId, unitIndex, flags, looperState;
        uint8_t on, secondFlagCleared;
        std::vector<std::string> knobs;
    };
    using F = EffectPedalData;
    const Case cases[] = {
        { "the looper's first slot: recording, so on; shared records skipped, knob 3 at bit 15",
          0,
          false,
          "Twin",
          twinId,
          0,
          F::effectInfo0 | F::looper | F::effectInfo2,
          FxParamInfo::recording,
          1,
          0,
          { "A0 p2 v12 t0 r102 'A0='", "A1 p3 v13 t0 r103 'A1='", "A2 p4 v14 t0 r104 'A2='",
            "A3 p6 v16 t0 r106 'A3='" } },
        { "the looper's second slot: the first slot's mask bit and state, knobs 4 on, knob 3 at bit 16",
          1,
          false,
          "Twin",
          twinId,
          0,
          F::effectInfo0 | F::looper | F::effectInfo2,
          FxParamInfo::recording,
          1,
          0,
          { "B0 p5 v15 t0 r105 'B0='", "B1 p6 v16 t0 r106 'B1='", "B2 p7 v17 t0 r107 'B2='",
            "B3 p7 v17 t0 r107 'B3='" } },
        { "the special id over an earlier record: tempo on knob 2, a knob past the params and one past "
          "the records keep their values",
          2,
          true,
          "Special",
          specialId,
          1,
          F::tempoMask | F::category0B | F::specialEffect,
          FxParamInfo::noData,
          1,
          1,
          { "C0 p0 v5 t0 r200 'C0='", "C1 p1 v777 t0 r201 'C1='", "old p2 v120 t1 r202 '120'",
            "Dummy p3 v777 t0 r9 ''" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto record = c.fromEarlier ? earlier() : EffectPedalData();
        // An assertion, since after a refusal the checks below would only compare leftovers.
        ASSERT_TRUE (controller->GetEffect (record, c.slot, TW::editingPatchIndex));
        EXPECT_EQ (record.name, c.name);
        EXPECT_EQ (record.effectId, c.effectId);
        // For example, 0x0BFFFFF0 shifted right by 24 bits is 0x0B.
        EXPECT_EQ (record.category, c.effectId >> 24);
        EXPECT_EQ (record.unitIndex, c.unitIndex);
        EXPECT_EQ (record.slot, c.slot);
        EXPECT_EQ (record.filled, 1);
        EXPECT_EQ (record.flags, c.flags);
        EXPECT_EQ (record.looperState, c.looperState);
        EXPECT_EQ (record.on, c.on);
        EXPECT_EQ (record.secondFlagCleared, c.secondFlagCleared);
        EXPECT_EQ (show (record.knobs), c.knobs);
    }

    // The same patch by its own index; the second slot's names came from its own entry.
    EffectPedalData byIndex;
    ASSERT_TRUE (controller->GetEffect (byIndex, 1, 0));
    EXPECT_EQ (byIndex.secondName, "LOOP");
    // The size must hold before knobs[0] is read below.
    ASSERT_EQ (byIndex.knobs.size(), 4u);
    EXPECT_EQ (byIndex.knobs[0].name, "B0");
}

// Each case makes GetEffect return false, and the record must then equal the one from earlier(),
// so a refusal has to come before anything is written.
TEST_F (UnitDataTest, AnIndexOutsideThePatchesOrASlotWithoutItsEffectLeavesTheRecordUntouched)
{
    struct Case
    {
        const char* what;
        int32_t editingIndex;
        uint8_t slot;
        // The first case passes 1 here with a valid editing index, so an explicit index has to be
        // checked against the patches in its own right.
        uint32_t patchIndex;
    };
    const Case cases[] = {
        { "past the patches", 0, 0, 1 },
        { "no editing patch", -1, 0, TW::editingPatchIndex },
        { "an editing index past the patches", 3, 0, TW::editingPatchIndex },
        { "a slot no unit covers, past the effects", 0, 9, TW::editingPatchIndex },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set afresh for each case, so the -1 or 3 of one case does not carry over into the next.
        controller->withModel ([&c] (ControllerModel& m) { m.patchBank.editingIndex = c.editingIndex; });
        auto record = earlier();
        EXPECT_FALSE (controller->GetEffect (record, c.slot, c.patchIndex));
        EXPECT_EQ (record.name, "earlier");
        // earlier() does not set this field, so 0 is its initial value; a successful fill would
        // have made it 1.
        EXPECT_EQ (record.filled, 0);
        EXPECT_EQ (record.looperState, 6u);
        EXPECT_EQ (show (record.knobs), show (earlier().knobs));
    }
}
} // namespace
