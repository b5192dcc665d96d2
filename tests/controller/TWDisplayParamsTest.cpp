/*
 * Puts a made-up editing patch straight into the controller's model, triggers a request or a
 * selection, and compares the messages that reached the device. Display requests are reduced to
 * their argument bytes, so a case can list the slot ranges it expects. The device kind is switched
 * through the generation mask in the model, which decides between ranges of two slots and one
 * range for a whole unit or patch. The selection tests also watch the delegate, since the views
 * must be told whether or not the device answers.
 */
#include "ControllerFixture.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The display-parameter requests for the editing patch's slots, and the editing patch selection.

namespace
{
const std::string displayRequestPrefix = "F0 52 00 6E 64 02";
const std::string dumpRequest = "F0 52 00 6E 64 13 F7";

/** A patch of single-slot units, except that the unit at twoSlotAt (when given) takes two slots. */
DevicePatch patchOf (uint32_t slots, int twoSlotAt = -1)
{
    DevicePatch patch;
    patch.index = 0;
    patch.name = "Edited";
    patch.slotCount = slots;
    for (uint32_t s = 0; s < slots; ++s)
    {
        // The second slot of a wide unit holds the id 1 and gets no unit of its own. For patchOf
        // (9, 3) slot 4 is such a slot, so there are nine effect ids but eight units.
        const bool second = twoSlotAt >= 0 && s == (uint32_t) twoSlotAt + 1;
        patch.effectIds.push_back (second ? 1u : 0x01000010u + s);
        if (!second)
        {
            DevicePatchUnit unit;
            unit.enabled = 1;
            unit.effectId = patch.effectIds.back();
            // The span counts the slots beyond the first: 1 for the two-slot unit, 0 for the
            // others.
            unit.span = (int) s == twoSlotAt ? 1 : 0;
            patch.units.push_back (unit);
        }
    }
    return patch;
}

class DisplayParamsTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // Keeps the test with the silent device short, as its selection has to run into this
        // time-out.
        Timing::get().defaultRequestTimeoutMs = 300;
    }

    void setEmbedded (bool embedded)
    {
        // Mask 2 makes the controller treat the device as embedded, mask 4 as one that is asked
        // two slots at a time.
        controller->withModel ([embedded] (ControllerModel& m)
                               { m.globals.patchCompatibility.generationMask = embedded ? 0x2u : 0x4u; });
    }

    void edit (const DevicePatch& patch)
    {
        controller->withModel (
            [&] (ControllerModel& m)
            {
                m.patchBank.patches = { patch };
                m.patchBank.editingIndex = 0;
                // A selection needs the layout that "Patch Info" gives.
                m.patchBank.patchCount = 10;
                m.patchBank.patchesPerBank = 10;
                m.patchBank.patchesPerPage = 10;
            });
    }

    /** The argument bytes of every display request the device received, "first last 00" each. */
    std::vector<std::string> displayRequests() const
    {
        // The prefix and the closing F7 are cut off: "F0 52 00 6E 64 02 04 05 00 F7" becomes "04
        // 05 00".
        const auto prefix = hexBytes (displayRequestPrefix);
        std::vector<std::string> found;
        for (const auto& message : received())
            if (message.size() > prefix.size() && std::equal (prefix.begin(), prefix.end(), message.begin()))
                found.push_back (
                    toHex (Bytes (message.begin() + (std::ptrdiff_t) prefix.size(), message.end() - 1)));
        return found;
    }
};

struct RequestCase
{
    const char* what;
    bool embedded;
    uint32_t slots;
    int twoSlotAt;
    // The slot to start from, or 255 for all of them.
    uint8_t slot;
    std::vector<std::string> expected;
};

TEST_F (DisplayParamsTest, RequestsCoverTheSlotsAsTheDeviceKindWantsThem)
{
    // Nine slots do not divide into pairs, so the last range is 8 to 8 and does not run past the
    // patch. In the two-slot case the unit at slot 3 has span 1, which gives the range 3 to 4.
    const std::vector<RequestCase> cases = {
        { "all slots, two at a time",
          false,
          9,
          -1,
          255,
          { "00 01 00", "02 03 00", "04 05 00", "06 07 00", "08 08 00" } },
        { "one slot and every slot after it", false, 9, -1, 4, { "04 05 00", "06 07 00", "08 08 00" } },
        { "embedded, all slots at once", true, 9, -1, 255, { "00 08 00" } },
        { "embedded, the unit that covers the slot", true, 9, 3, 3, { "03 04 00" } },
        { "no slots", false, 0, -1, 255, {} },
        { "embedded, no slots", true, 0, -1, 255, {} },
    };

    connectDevice();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setEmbedded (c.embedded);
        edit (patchOf (c.slots, c.twoSlotAt));
        // Drops the traffic of the connection and of the case before, so that each case sees its
        // own requests alone.
        device.clearReceived();

        controller->requestFxDisplayParams (c.slot, false, 0);
        ASSERT_TRUE (device.waitForIdle());
        EXPECT_EQ (displayRequests(), c.expected);
    }
}

TEST_F (DisplayParamsTest, NothingIsAskedWhileNotConnected)
{
    edit (patchOf (9));
    // The ports are there but the connection is not made, so it is the connection state that must
    // hold the requests back.
    ports.plug();
    controller->requestFxDisplayParams (255, false, 0);
    controller->requestFxDisplayParams (255, true, 10);
    drainBroadcasts();
    controller->shutdown();
    // Read only after the shutdown, so a request sent late by either call would still be found.
    EXPECT_TRUE (displayRequests().empty());
}

TEST_F (DisplayParamsTest, AnEmbeddedSingleSlotRequestWithoutAnEditingPatchSendsNothing)
{
    // No unit covers the slot, so there is no last slot to ask for.
    connectDevice();
    setEmbedded (true);
    controller->requestFxDisplayParams (3, false, 0);
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_TRUE (displayRequests().empty());

    // Having no patch differs from having one with no slots: the latter asks for nothing, while
    // here the range runs over indexes 0 to 10, the last being 0A.
    controller->requestFxDisplayParams (255, false, 0);
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (displayRequests(), std::vector<std::string> ({ "00 0A 00" })) << "all of the 11 units";
}

TEST_F (DisplayParamsTest, AFailingSelectionStillTellsTheViewsAndSendsNoDumpRequest)
{
    connectDevice();
    const auto patch = patchOf (2);
    edit (patch);

    // The device does not echo the bank select and program change: the selection times out.
    model.faults().stopAnsweringAfter (0);
    controller->selectEditingPatch (patch, false, false);
    // The notice has to come although the selection failed; otherwise the views would wait for a
    // change that is not reported.
    ASSERT_TRUE (delegate.waitFor ("editingPatchChanged", 1));
    ASSERT_TRUE (device.waitForIdle());
    // A dump asked for now would be that of the patch the device still has selected.
    EXPECT_EQ (countReceived (dumpRequest), 0u);
    EXPECT_GT (received().size(), 0u) << "the selection went out";
}

TEST_F (DisplayParamsTest, ASelectionWithoutSelectAsksForTheDumpOnly)
{
    connectDevice();
    const auto patch = patchOf (2);
    edit (patch);

    // With the last argument true no bank select or program change may go out, which the exact
    // message list below proves.
    controller->selectEditingPatch (patch, false, true);
    ASSERT_TRUE (delegate.waitFor ("editingPatchChanged", 1));
    ASSERT_TRUE (device.waitForIdle());
    // The dump request, then the host's acknowledgement of the dump.
    EXPECT_EQ (received(),
               std::vector<Bytes> ({ hexBytes (dumpRequest), hexBytes ("F0 52 00 6E 00 00 F7") }));
}
TEST_F (DisplayParamsTest, TheViewsSelectionSelectsAnotherPatchAndOnlyTellsForTheSameOne)
{
    connectDevice();
    auto first = patchOf (2);
    auto second = patchOf (2);
    // With ten patches to a bank, index 1 is bank 0, program 1: hence the two zero bank bytes and
    // "C0 01" expected below.
    second.index = 1;
    controller->withModel (
        [&] (ControllerModel& m)
        {
            m.patchBank.patches = { first, second };
            m.patchBank.editingIndex = 0;
            // A pending reselection of the same patch, so the test can see that the selection
            // clears it to -1.
            m.patchBank.pendingIndex = 1;
            m.patchBank.patchCount = 10;
            m.patchBank.patchesPerBank = 10;
            m.patchBank.patchesPerPage = 10;
        });

    controller->SelectEditingPatch (second, false, false);
    ASSERT_TRUE (delegate.waitFor ("editingPatchChanged", 1));
    // The index is polled because the notice to the views does not prove that the model has been
    // updated.
    ASSERT_TRUE (pumpUntil (
        [this] {
            return controller->withModel ([] (ControllerModel& m) { return m.patchBank.editingIndex; }) == 1;
        }));
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (countReceived ("B0 00 00"), 1u);
    EXPECT_EQ (countReceived ("B0 20 00"), 1u);
    EXPECT_EQ (countReceived ("C0 01"), 1u);
    // The echo of the selection is followed as a selection on the device, which asks for its own dump.
    EXPECT_GE (countReceived (dumpRequest), 1u);
    EXPECT_EQ (controller->withModel ([] (ControllerModel& m) { return m.patchBank.pendingIndex; }), -1);

    // The patch being edited, without import or a pending reselection: the views are told, nothing is sent.
    device.clearReceived();
    controller->SelectEditingPatch (second, false, false);
    // The delegate's count runs on from the first selection, so the second notice makes it 2.
    ASSERT_TRUE (delegate.waitFor ("editingPatchChanged", 2));
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_TRUE (received().empty());
}
} // namespace
