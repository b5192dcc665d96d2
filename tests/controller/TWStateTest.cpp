/*
 * Tests the controller with its model set directly through withModel, without patch traffic. The
 * tests cover the compatibility rule, the getters that depend on the editing index or the device
 * state, and which state changes reach a delegate. Others check that callbacks carry copies and
 * that PatchContext answers from the controller only as long as it lives. Callbacks arrive later
 * than the call that causes them, so a test waits for the expected one and then drains the queue
 * before it counts. The last test covers DeviceSignal by itself.
 */
#include "ControllerFixture.h"
#include "catalogue/formats/PatchContext.h"
#include "controller/DeviceSignal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The controller object itself: its shared rules, getters, state broadcast and the copies it hands out.

namespace
{
// Bit n of the model mask stands for model n, and each pair in levels names a model and its level.
// Models without a pair keep the level of a new record.
CompatRecord record (uint32_t generations, uint64_t models, uint8_t version,
                     std::vector<std::pair<int, uint8_t>> levels = {})
{
    CompatRecord r;
    r.generationMask = generations;
    r.modelMask = models;
    r.version = version;
    for (const auto& [model, level] : levels)
        r.modelLevels[(size_t) model] = level;
    return r;
}

// A span is the number of further slots a unit takes: 0 fills one slot, 1 fills two.
DevicePatch patchWithSpans (const std::vector<uint8_t>& spans, const std::string& name = "P")
{
    DevicePatch patch;
    patch.name = name;
    for (const auto span : spans)
    {
        DevicePatchUnit unit;
        unit.span = span;
        patch.units.push_back (unit);
    }
    return patch;
}

using StateTest = ControllerTest;
} // namespace

TEST (TWCompatibilityRule, DecidesByGenerationModelsLevelsAndVersion)
{
    struct Case
    {
        const char* what;
        CompatRecord required;
        CompatRecord available;
        bool compatible;
    };
    // Three conditions must hold together: a common generation bit, at least one common model
    // whose available level reaches the required one, and an available version no lower than the
    // required. In the fourth row models 0 and 1 are common but offer 3 where 4 is asked; model 2
    // has level 9, but it is not among the required models and does not count.
    const Case cases[] = {
        { "everything met", record (0b10, 0b1, 3, { { 0, 5 } }), record (0b11, 0b1, 3, { { 0, 5 } }), true },
        { "no common generation", record (0b01, 0b1, 1), record (0b10, 0b1, 9, { { 0, 9 } }), false },
        { "no common model, every level met", record (1, 0b01, 1),
          record (1, 0b10, 9, { { 0, 9 }, { 1, 9 } }), false },
        { "the common models all have lower levels", record (1, 0b11, 1, { { 0, 4 }, { 1, 4 } }),
          record (1, 0b111, 1, { { 0, 3 }, { 1, 3 }, { 2, 9 } }), false },
        { "one common model meets its level", record (1, 0b11, 1, { { 0, 4 }, { 1, 4 } }),
          record (1, 0b11, 1, { { 0, 3 }, { 1, 4 } }), true },
        { "lower version", record (1, 1, 4), record (1, 1, 3, { { 0, 9 } }), false },
        { "model 63", record (1, 1ull << 63, 0, { { 63, 2 } }), record (1, 1ull << 63, 0, { { 63, 2 } }),
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The order of the arguments matters: what the patch or effect requires comes first, what
        // is available second.
        EXPECT_EQ (TW::isVersionCompatible (c.required, c.available), c.compatible);
    }
}

TEST_F (StateTest, UnitAtSlotWalksTheEditingPatchsSpans)
{
    struct Case
    {
        const char* what;
        std::vector<DevicePatch> patches;
        int32_t editingIndex;
        uint8_t slot;
        uint8_t unit;
    };
    // Three units over four slots: the first takes slot 0, the second slots 1 and 2, the third
    // slot 3.
    const std::vector<DevicePatch> spans010{ patchWithSpans ({ 0, 1, 0 }) };
    // Where no unit can be found, the slot number itself comes back: 7 for a slot past the last
    // unit, 3 when the editing index names no patch. A caller cannot tell this from a real unit
    // index by the value alone.
    const Case cases[] = {
        { "slot 0", spans010, 0, 0, 0 },
        { "slot 1, the second unit", spans010, 0, 1, 1 },
        { "slot 2, the second unit's second slot", spans010, 0, 2, 1 },
        { "slot 3, the third unit", spans010, 0, 3, 2 },
        { "a slot no unit covers", spans010, 0, 7, 7 },
        { "no editing patch", spans010, -1, 3, 3 },
        { "an editing index past the patches", spans010, 1, 3, 3 },
        { "slot 0 without an editing patch", {}, -1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        controller->withModel (
            [&] (ControllerModel& m)
            {
                m.patchBank.patches = c.patches;
                m.patchBank.editingIndex = c.editingIndex;
            });
        EXPECT_EQ (controller->getUnitIndexAtSlot (c.slot), c.unit);
        // PatchContext must give the same answer as the controller, fallbacks included.
        EXPECT_EQ (PatchContext::get()->getUnitIndexAtSlot (c.slot), c.unit);
    }
}

TEST_F (StateTest, EditingPatchIsACopyOnlyWhileTheIndexNamesOne)
{
    controller->withModel ([] (ControllerModel& m) { m.patchBank.patches = { patchWithSpans ({}, "A") }; });
    // With one patch in the list only index 0 is valid, so these are the nearest values on either
    // side.
    for (const auto index : { -1, 1 })
    {
        controller->withModel ([index] (ControllerModel& m) { m.patchBank.editingIndex = index; });
        EXPECT_FALSE (controller->getEditingPatch().has_value()) << index;
    }

    controller->withModel ([] (ControllerModel& m) { m.patchBank.editingIndex = 0; });
    ASSERT_TRUE (controller->getEditingPatch().has_value());
    EXPECT_EQ (controller->getEditingPatch()->name, "A");
}

TEST_F (StateTest, MaxEffectUnitsOnlyWhileConnectedAndElevenOnAnEmbeddedDevice)
{
    const DeviceState states[] = { DeviceState::Offline,         DeviceState::Loading,
                                   DeviceState::UpgradingFx,     DeviceState::Connected,
                                   DeviceState::Disconnected,    DeviceState::Unloading,
                                   DeviceState::Error,           DeviceState::AllInitializing,
                                   DeviceState::UpdatingFirmware };
    struct Mask
    {
        uint32_t generations;
        uint32_t connectedUnits;
        bool embedded;
    };
    // Bit 1 of the mask alone decides: 2, 3 and 0x82 (binary 1000 0010) have it and count as
    // embedded, whatever other bits are set; 0 and 1 do not.
    const Mask masks[] = {
        { 0, 9, false }, { 1, 9, false }, { 2, 11, true }, { 3, 11, true }, { 0x82, 11, true }
    };

    for (const auto& mask : masks)
    {
        controller->withModel ([&] (ControllerModel& m)
                               { m.globals.patchCompatibility.generationMask = mask.generations; });
        EXPECT_EQ (controller->isEmbedded(), mask.embedded) << mask.generations;
        for (const auto state : states)
        {
            controller->setState (state);
            // The limit of 9 or 11 units holds only in the Connected state; the other states give
            // 0.
            const auto expected = state == DeviceState::Connected ? mask.connectedUnits : 0u;
            EXPECT_EQ (controller->getMaxEffectUnits(), expected)
                << "mask " << mask.generations << ", state " << (int) state;
        }
    }
}

TEST_F (StateTest, StateChangesWhileDisabledOrStoppingReachNoDelegateThenOrLater)
{
    controller->enabled = false;
    controller->setState (DeviceState::Error);
    controller->enabled = true;
    // Without draining, a count of 0 could just mean that the broadcast had not arrived yet.
    drainBroadcasts();
    EXPECT_EQ (delegate.count ("stateChanged"), 0u);

    controller->setState (DeviceState::Disconnected);
    ASSERT_TRUE (delegate.waitFor ("stateChanged", 1));
    // The wait ends at the first event; draining brings out a second one if the earlier Error
    // change had been kept.
    drainBroadcasts();
    EXPECT_EQ (delegate.count ("stateChanged"), 1u) << "the change made while disabled is not replayed";

    controller->shutdown();
    controller->setState (DeviceState::Error);
    drainBroadcasts();
    EXPECT_EQ (delegate.count ("stateChanged"), 1u);
    EXPECT_EQ (controller->getState(), DeviceState::Error) << "the state is stored all the same";
}

// The effects must be there without a connection, since both getters are dereferenced here before
// any device is set up.
TEST_F (StateTest, BuiltInRecordsExistBeforeAnyDevice)
{
    EXPECT_EQ (controller->getBypassEffect()->name, "Bypass");
    EXPECT_EQ (controller->getBypassEffect()->effectId, 0u);
    EXPECT_EQ (controller->getInvalidEffect()->name, "Invalid");
    EXPECT_EQ (controller->getInvalidEffect()->effectId, 0xFFFFFFFFu);
}

TEST_F (StateTest, PatchCallbacksCarryCopiesThatOutliveTheRecords)
{
    auto editing = patchWithSpans ({ 0 }, "EDITING");
    // The packed data sits behind a shared pointer, so the patch put into the model and this local
    // one refer to the same block. A plain copy of the patch would share it too.
    editing.rawData = std::make_shared<juce::MemoryBlock> (toBlock ({ 1, 2, 3 }));
    controller->withModel (
        [&] (ControllerModel& m)
        {
            m.patchBank.patches = { editing };
            m.patchBank.editingIndex = 0;
            m.unedited = patchWithSpans ({ 0 }, "UNEDITED");
        });

    // The first callback carries the editing patch, the second the unedited one; the different
    // names show which record each was taken from.
    controller->notifyEffectParamValueChanged();
    controller->notifyEditingPatchRestored();

    // The records are rebuilt while the callbacks may still be on their way; the shared packed data is
    // changed in place.
    static_cast<uint8_t*> (editing.rawData->getData())[0] = 9;
    controller->withModel (
        [] (ControllerModel& m)
        {
            m.patchBank.patches.clear();
            m.patchBank.patches.push_back (patchWithSpans ({ 1, 1 }, "OTHER"));
            m.unedited = DevicePatch();
        });

    ASSERT_TRUE (delegate.waitFor (2));
    drainBroadcasts();
    const auto changed = delegate.events ("effectParamValueChanged");
    const auto restored = delegate.events ("editingPatchRestored");
    ASSERT_EQ (changed.size(), 1u);
    ASSERT_EQ (restored.size(), 1u);
    ASSERT_NE (changed[0].patch, nullptr);
    ASSERT_NE (restored[0].patch, nullptr);
    EXPECT_EQ (changed[0].patch->name, "EDITING");
    EXPECT_EQ (changed[0].patch->units.size(), 1u);
    ASSERT_NE (changed[0].patch->rawData, nullptr);
    // Still 1, 2, 3 although the first byte of the shared block is now 9, so the callback's patch
    // has a block of its own, copied before that change.
    EXPECT_EQ (toBytes (*changed[0].patch->rawData), (Bytes{ 1, 2, 3 }));
    EXPECT_EQ (restored[0].patch->name, "UNEDITED");
}

TEST_F (StateTest, PatchContextAnswersComeFromTheControllerUntilItGoes)
{
    controller->setState (DeviceState::Connected);
    controller->withModel (
        [] (ControllerModel& m)
        {
            m.identity.deviceId = 0x6E001000;
            // Generation bit 1 makes the device embedded, so 11 units are expected while
            // connected.
            m.globals.patchCompatibility.generationMask = 2;
        });

    const auto answers = PatchContext::get();
    EXPECT_EQ (answers->getDeviceId(), 0x6E001000u);
    EXPECT_EQ (answers->getMaxEffectUnits(), 11u);
    EXPECT_EQ (answers->getBypassEffect(), controller->getBypassEffect());
    EXPECT_EQ (answers->getInvalidEffect(), controller->getInvalidEffect());

    // A handle held across the controller's end answers the defaults instead of reaching into it.
    controller->shutdown();
    controller.reset();
    EXPECT_EQ (answers->getDeviceId(), 0u);
    EXPECT_EQ (answers->getMaxEffectUnits(), 0u);
    EXPECT_EQ (answers->getBypassEffect(), nullptr);
    EXPECT_EQ (answers->getInvalidEffect(), nullptr);
    // Once the controller has gone, PatchContext hands out something other than the handle still
    // held here.
    EXPECT_NE (PatchContext::get(), answers);
}

TEST (TWDeviceSignal, OneRaiseUntilConsumedAndClearForgetsIt)
{
    DeviceSignal signal;
    // A timeout of 0 only looks at the signal and returns at once.
    EXPECT_FALSE (signal.waitAndConsume (0));

    EXPECT_TRUE (signal.raise());
    // Raising a signal that is already raised returns false and is not counted, so two raises
    // before a wait release it once.
    EXPECT_FALSE (signal.raise());
    EXPECT_EQ (signal.raisedCount(), 1u);
    EXPECT_TRUE (signal.waitAndConsume (0));
    EXPECT_FALSE (signal.isRaised());

    signal.raise();
    signal.clear();
    EXPECT_FALSE (signal.waitAndConsume (0));
    // Counts the raises that took effect, the first and the one after consuming. Neither consuming
    // nor clearing sets the count back.
    EXPECT_EQ (signal.raisedCount(), 2u);
}
