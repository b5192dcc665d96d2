#include "PatchFixture.h"

#include <thread>

// A pedal knob's value stored into the editing patch on the message thread while the device's own
// parameter messages rewrite the same patch on the MIDI input thread.

namespace
{
using KnobStoreTest = PatchTest;
} // namespace

TEST_F (KnobStoreTest, StoresAndTheDevicesOwnChangesDoNotUndoEachOther)
{
    connectWithPatches();
    constexpr uint32_t rounds = 200;

    // The device turns unit 1's second parameter (parameter number 3) by itself meanwhile.
    std::thread deviceSide (
        [this]
        {
            for (uint32_t v = 1; v <= rounds; ++v)
                model.patches().sendParameter (false, 0, 1, 3, v);
        });
    for (uint32_t v = 1; v <= rounds; ++v)
        EXPECT_TRUE (controller->storeEffectParamValue (2, 0, 1000 + v));
    deviceSide.join();
    ASSERT_TRUE (pumpUntil ([this] { return editingPatch().units[1].params[1] == rounds; }));
    settleFollowUps();

    const auto patch = editingPatch();
    EXPECT_EQ (patch.units[2].params[0], 1000 + rounds);
    EXPECT_EQ (patch.units[1].params[1], rounds);
    // What the store does not touch stays.
    EXPECT_EQ (patch.units[2].params[1], 2u);
    EXPECT_EQ (patch.units[0].params[0], 1u);
    EXPECT_EQ (patch.units[0].params[2], 3u);
}

TEST_F (KnobStoreTest, AStoreAndTheDevicesChangeOfTheSameValueDoNotInterleave)
{
    connectWithPatches();
    constexpr uint32_t rounds = 200;

    // The device turns the very knob being stored: unit 2's first parameter (parameter number 2).
    std::thread deviceSide (
        [this]
        {
            for (uint32_t v = 1; v <= rounds; ++v)
                model.patches().sendParameter (false, 0, 2, 2, v);
        });
    for (uint32_t v = 1; v <= rounds; ++v)
        controller->storeEffectParamValue (2, 0, 1000 + v);
    deviceSide.join();
    settleFollowUps();

    // Whoever wrote last, the value is one of the two last writes, never a torn or stale one.
    const auto value = editingPatch().units[2].params[0];
    EXPECT_TRUE (value == rounds || value == 1000 + rounds) << value;
}
