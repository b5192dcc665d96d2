/*
 * Calls the editing operations and compares the bytes that reach the device with the expected
 * ones, along with what the editing patch holds afterwards. The same operation is encoded
 * differently on the three kinds of device, so one table pairs each call with its messages for
 * each kind. The other tests cover moving the display window before a knob, merging knob values
 * that wait in the queue, leaving out changes that change nothing, and sending a whole patch for
 * audition. Sending runs behind a queue, so each test settles before it compares.
 */
#include "PatchFixture.h"

#include "support/DeviceCodec.h"

#include <functional>

// The editing operations as the device receives them, on each kind of device, and the queue's
// collapse of knob turns.

namespace
{
namespace Ids = PatchCommandIds;
using PatchEditTest = PatchTest;

// Builds one parameter message. The form is the byte after 64; the rest holds the unit or group,
// the parameter number and five value bytes of seven bits each, lowest first. For example 599 = 4
// * 128 + 87 is written 57 04 00 00 00.
std::string param (const char* form, const char* rest)
{
    return std::string ("F0 52 00 6E 64 ") + form + " 00 " + rest + " F7";
}
} // namespace

TEST_F (PatchEditTest, EachOperationSendsItsBytesOnEachDevice)
{
    // The position in expected is the position in the devices table below, so the two must keep
    // the same order.
    struct Operation
    {
        const char* what;
        std::function<void (TW&)> run;
        // By device: first generation, second generation, embedded; empty when not asked there.
        std::vector<std::string> expected[3];
    };
    // A unit's parameter 0 goes out as number 2. Settings of the whole patch use group 0A or 64 in
    // place of a unit, and the choice is not the same for every operation: the second generation
    // adds and deletes with 0A but moves with 64. The embedded device gets its window position
    // before the knob even when the unit is already visible.
    const Operation operations[] = {
        { "knob of unit 2, value 50, window visible",
          [] (TW& c) { c.setEffectParam (2, 0, 50); },
          { { param ("03", "02 02 32 00 00 00 00") },
            { param ("20", "02 02 32 00 00 00 00") },
            { param ("20", "64 01 00 00 00 00 00"), param ("20", "02 02 32 00 00 00 00") } } },
        { "add at position 2",
          [] (TW& c) { c.addEffectUnit (2); },
          { { param ("03", "0A 07 02 00 00 00 00") },
            { param ("20", "0A 07 02 00 00 00 00") },
            { param ("20", "64 07 02 00 00 00 00") } } },
        { "delete unit 2",
          [] (TW& c) { c.deleteEffectUnit (2); },
          { { param ("03", "0A 08 02 00 00 00 00") },
            { param ("20", "0A 08 02 00 00 00 00") },
            { param ("20", "64 08 02 00 00 00 00") } } },
        { "move 1 to 3",
          [] (TW& c) { c.moveEffectUnit (1, 3); },
          { { param ("03", "0A 09 01 03 00 00 00") },
            { param ("20", "64 09 01 03 00 00 00") },
            { param ("20", "64 09 01 03 00 00 00") } } },
        { "on/off of a category-30 unit 2",
          [] (TW& c) { c.setEffectOnOff (2, 1, 30, true); },
          { {}, { param ("20", "5B 02 01 00 00 00 00") }, {} } },
        { "global setting 16 to 1",
          [] (TW& c) { c.SetGlobalParam (16, 1); },
          { { param ("03", "0A 10 01 00 00 00 00") },
            { param ("20", "0A 10 01 00 00 00 00") },
            { param ("20", "64 10 01 00 00 00 00") } } },
    };
    const std::pair<const char*, uint32_t> devices[] = {
        { "first generation", firstGeneration },
        { "second generation", secondGeneration },
        { "embedded", embedded },
    };

    connectWithPatches();
    for (size_t d = 0; d < 3; ++d)
        for (const auto& operation : operations)
        {
            if (operation.expected[d].empty())
                continue;
            SCOPED_TRACE (std::string (devices[d].first) + ": " + operation.what);
            useDevice (devices[d].second);
            // The operations act on the editing patch, so it is chosen again after each switch of
            // device.
            controller->withModel ([] (ControllerModel& m) { m.patchBank.editingIndex = 0; });
            // Whatever the switch itself sent must not be compared with the operation's messages.
            device.clearReceived();

            operation.run (*controller);
            // This wait ends once enough messages have come; settling afterwards lets surplus ones
            // arrive too, so that the comparison catches them.
            ASSERT_TRUE (device.waitForReceived (operation.expected[d].size()));
            settle();

            std::vector<Bytes> expected;
            for (const auto& text : operation.expected[d])
                expected.push_back (hexBytes (text));
            EXPECT_EQ (show (parameterMessages()), show (expected));
        }
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (PatchEditTest, AKnobOutsideTheWindowMovesItFirst)
{
    struct Case
    {
        const char* what;
        uint8_t width;
        uint32_t first;
        uint8_t unit;
        std::vector<std::string> expected;
        uint32_t newFirst;
    };
    // Past the end, the new first unit is unit - width + 1: with unit 3 and width 2 that is 3 - 2
    // + 1 = 2, so units 2 and 3 are shown. Before the start, the unit itself becomes the first.
    // With width 0 the same sum would give 3 for unit 2 and miss it, so the unit is expected as
    // the first.
    const Case cases[] = {
        { "beyond the end: the unit becomes the last visible",
          2,
          0,
          3,
          { param ("03", "0A 01 02 00 00 00 00"), param ("03", "03 02 07 00 00 00 00") },
          2 },
        { "before the start: the unit becomes the first",
          3,
          3,
          1,
          { param ("03", "0A 01 01 00 00 00 00"), param ("03", "01 02 07 00 00 00 00") },
          1 },
        // Before the device has reported its width: the unit alone is shown, nothing wraps.
        { "width not known yet",
          0,
          0,
          2,
          { param ("03", "0A 01 02 00 00 00 00"), param ("03", "02 02 07 00 00 00 00") },
          2 },
    };
    connectWithPatches();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The window is kept in the editing patch as five consecutive unit numbers, params[8] to
        // params[12]. Each row sets all five, since the row before has moved them.
        controller->withModel (
            [&c] (ControllerModel& m)
            {
                m.engine.displayWindowWidth = c.width;
                for (uint32_t k = 0; k <= 4; ++k)
                    m.patchBank.patches[0].params[8 + k] = c.first + k;
            });
        device.clearReceived();
        controller->setEffectParam (c.unit, 0, 7);
        settle();

        std::vector<Bytes> expected;
        for (const auto& text : c.expected)
            expected.push_back (hexBytes (text));
        EXPECT_EQ (show (parameterMessages()), show (expected));
        // All five numbers must follow the first, not just the one that was sent.
        const auto patch = editingPatch();
        for (uint32_t k = 0; k <= 4; ++k)
            EXPECT_EQ (patch.params[8 + k], c.newFirst + k);
    }
}

TEST_F (PatchEditTest, KnobTurnsCollapseOnlyForTheSameKnob)
{
    connectWithPatches();
    struct Turn
    {
        uint8_t unit;
        uint32_t value;
    };
    struct Case
    {
        const char* what;
        std::vector<Turn> turns;
        std::vector<std::string> expected;
    };
    std::vector<Turn> oneKnob, twoKnobs;
    for (uint32_t v = 40; v < 50; ++v)
        oneKnob.push_back ({ 2, v });
    // More turns than the queue has slots: each knob must keep one.
    for (uint32_t v = 0; v < 600; ++v)
        twoKnobs.push_back ({ (uint8_t) (v % 2 == 0 ? 1 : 2), v });
    // Only the newest value of each knob may go out. For one knob that is 49, hex 31. Of the 600
    // alternating turns the last are 598 for unit 1 and 599 for unit 2, sent as 56 04 and 57 04.
    const Case cases[] = {
        { "ten values of one knob", oneKnob, { param ("03", "02 02 31 00 00 00 00") } },
        { "two knobs turned alternately",
          twoKnobs,
          { param ("03", "01 02 56 04 00 00 00"), param ("03", "02 02 57 04 00 00 00") } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The worker is held on an identity request whose reply waits, so the turns pile up behind it.
        const auto rule = device.holdRepliesTo (
            "F0 7E ?? 06 01 F7", { hexBytes ("F0 7E 00 06 02 52 6E 00 10 00 31 2E 31 30 F7") }, 1);
        CommandRequest identity;
        identity.commandId = 0x6;
        controller->sendCommand (identity);
        // The worker must be stuck before the first turn is queued; otherwise it could send an
        // early value by itself and the comparison would find one message too many.
        ASSERT_TRUE (device.waitForHeld (1));
        // Drops the identity request, which has already been received.
        device.clearReceived();

        for (const auto& turn : c.turns)
            controller->setEffectParam (turn.unit, 0, turn.value);
        device.releaseHeld();
        settle();
        // The next row sets up its own hold, so this one must not stay behind.
        device.removeRule (rule);

        std::vector<Bytes> expected;
        for (const auto& text : c.expected)
            expected.push_back (hexBytes (text));
        EXPECT_EQ (show (parameterMessages()), show (expected));
    }
}

TEST_F (PatchEditTest, PatchValuesAreSentOnlyWhenTheyChange)
{
    connectWithPatches();
    // Neither the repeated 80 nor number 5 set to 1 may send anything, so two messages remain:
    // number 0 with 80 (hex 50) and number 58 (hex 3A) with 3. They are stored in params[7] and
    // params[21], so the number sent is not the place in the patch.
    controller->applyPatchChange (0, 80);
    controller->applyPatchChange (0, 80);
    controller->applyPatchChange (5, 1);
    controller->applyPatchChange (58, 3);
    settle();

    const std::vector<Bytes> expected = { hexBytes (param ("03", "0A 00 50 00 00 00 00")),
                                          hexBytes (param ("03", "0A 3A 03 00 00 00 00")) };
    EXPECT_EQ (show (parameterMessages()), show (expected));
    EXPECT_EQ (editingPatch().params[7], 80u);
    EXPECT_EQ (editingPatch().params[21], 3u);
}

TEST_F (PatchEditTest, MovingAUnitOntoItselfSendsNothing)
{
    connectWithPatches();
    controller->moveEffectUnit (2, 2);
    // Without this wait the empty list would prove nothing, as a message could still be queued.
    settle();
    EXPECT_TRUE (parameterMessages().empty());
}

TEST_F (PatchEditTest, AnAuditionSendsThePatchPaddedWithItsCrc)
{
    connectWithPatches();
    // The lambda returns by value, so the patch is a copy and can be used outside the model.
    const auto patch =
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches[4]; });
    controller->selectPatch (patch);
    settle();

    const auto sent = received();
    ASSERT_FALSE (sent.empty());
    const auto& message = sent[0];
    // Five header bytes, the packed patch, five bytes of CRC (32 bits at seven to a byte) and the
    // closing F7.
    ASSERT_EQ (message.size(), 5 + DeviceCodec::packedLength (256) + 5 + 1);
    EXPECT_EQ (Bytes (message.begin(), message.begin() + 5), hexBytes ("F0 52 00 6E 28"));
    const auto data = DeviceCodec::unpack (message.data() + 5, DeviceCodec::packedLength (256));
    // The patch is filled up with zeros to 256 bytes, and the CRC is taken over all of them, not
    // only over the patch's own bytes.
    auto expected = DevicePatchMemory::defaultPatch (4);
    expected.resize (256, 0);
    EXPECT_EQ (data, expected);
    uint32_t crc = 0;
    // Starts six bytes before the end: the five CRC bytes and F7.
    DeviceCodec::Reader tail (message, message.size() - 6);
    ASSERT_TRUE (tail.get32 (crc));
    EXPECT_EQ (crc, DeviceCodec::crc32 (expected));
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.auditionIndex; }), 4);
}
