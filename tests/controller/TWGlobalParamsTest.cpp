/*
 * Sets global parameters through the controller, or has the device model send them, and compares
 * the stored fields, the messages and the view events. A value set by a view is stored before
 * SetGlobalParam() returns, so its field can be read straight away, whereas messages and events
 * are read only after settle(), drainBroadcasts() or a waitFor().
 */
#include "PatchFixture.h"

// Global settings as the views set them: what is stored, and what the device receives.

namespace
{
using GlobalParamsTest = PatchTest;

/** The global setting messages (patch module 10) the device received, as id and value. */
std::vector<std::pair<int, uint32_t>> settingsSent (const std::vector<Bytes>& messages)
{
    // The value travels as three 7-bit groups, lowest first: 300 is 2 * 128 + 44 and arrives as 2C
    // 02 00. Bytes up to index 11 are read without a length check, so pass only complete parameter
    // messages.
    std::vector<std::pair<int, uint32_t>> found;
    for (const auto& m : messages)
        if (m[7] == 10)
            found.emplace_back (m[8], (uint32_t) m[9] | ((uint32_t) m[10] << 7) | ((uint32_t) m[11] << 14));
    return found;
}
} // namespace

TEST_F (GlobalParamsTest, SettingsAreStoredByTheirKindAndAlwaysSent)
{
    connectWithPatches();
    struct Case
    {
        uint8_t id;
        uint32_t value;
        std::function<uint32_t (const GlobalParams&)> field;
        uint32_t stored;
    };
    // The stored value can differ from the one sent: setting93 keeps the low eight bits (300 - 256
    // = 44) and autoSave turns 5 into 1, yet the messages carry 300 and 5. Id 12 comes twice
    // because a repeated value is still sent, unlike the tempo in the next test.
    const Case cases[] = {
        { 16, 1, [] (const GlobalParams& g) { return (uint32_t) g.tunerOutput; }, 1 },
        { 94, 300, [] (const GlobalParams& g) { return g.setting94; }, 300 },
        { 93, 300, [] (const GlobalParams& g) { return (uint32_t) g.setting93; }, 44 },
        { 19, 2, [] (const GlobalParams& g) { return (uint32_t) g.loopback; }, 2 },
        { 15, 5, [] (const GlobalParams& g) { return (uint32_t) g.autoSave; }, 1 },
        { 12, 3, [] (const GlobalParams& g) { return (uint32_t) g.tunerCalibration; }, 3 },
        { 12, 3, [] (const GlobalParams& g) { return (uint32_t) g.tunerCalibration; }, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.id);
        controller->SetGlobalParam (c.id, c.value);
        EXPECT_EQ (c.field (controller->getGlobalParams()), c.stored);
    }
    // Id 5 has no field: sent, nothing stored.
    const auto before = controller->getGlobalParams();
    controller->SetGlobalParam (5, 9);
    settle();

    const std::vector<std::pair<int, uint32_t>> expected = { { 16, 1 }, { 94, 300 }, { 93, 300 }, { 19, 2 },
                                                             { 15, 5 }, { 12, 3 },   { 12, 3 },   { 5, 9 } };
    EXPECT_EQ (settingsSent (parameterMessages()), expected);
    EXPECT_EQ (controller->getGlobalParams().tunerOutput, before.tunerOutput);
}

TEST_F (GlobalParamsTest, ATempoSetTwiceToOneValueSendsOnceAndTellsEachViewOnce)
{
    connectWithPatches();
    RecordingDeviceDelegate second;
    controller->add (&second);

    controller->SetGlobalParam (2, 120);
    controller->SetGlobalParam (2, 120);
    settle();
    drainBroadcasts();
    // Removed only after the broadcasts are drained, so its events are complete, and before the
    // local delegate goes out of scope while the controller still lives.
    controller->remove (&second);

    EXPECT_EQ (settingsSent (parameterMessages()), (std::vector<std::pair<int, uint32_t>> ({ { 2, 120 } })));
    EXPECT_EQ (controller->getGlobalParams().tempo, 120);
    // The device's echo (byte 0 = 1) tells nobody again.
    for (const auto* d : { &delegate, &second })
    {
        const auto events = d->events ("patchEvent");
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].code, 4);
    }
}

TEST_F (GlobalParamsTest, SettingsFromTheDeviceAreStoredAndTold)
{
    connectWithPatches();
    struct Case
    {
        uint8_t id;
        uint32_t value;
        int event;
    };
    // 70000 does not fit in 16 bits; a field of that width would hold 4464, so this case also
    // checks the width of setting97.
    const Case cases[] = { { 10, 1, 6 }, { 15, 1, 5 }, { 92, 1, 13 }, { 97, 70000, 14 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.id);
        // Emptied for each case so that waitFor() and the first event belong to the parameter just
        // sent.
        delegate.clear();
        model.patches().sendParameter (false, 0, 10, c.id, c.value);
        ASSERT_TRUE (delegate.waitFor ("patchEvent", 1));
        EXPECT_EQ (delegate.events ("patchEvent")[0].code, c.event);
    }
    const auto g = controller->getGlobalParams();
    EXPECT_TRUE (g.setting10);
    EXPECT_TRUE (g.autoSave);
    EXPECT_TRUE (g.setting92);
    EXPECT_EQ (g.setting97, 70000u);

    // The tuner settings tell the tuner views instead.
    delegate.clear();
    model.patches().sendParameter (false, 0, 10, 19, 3);
    ASSERT_TRUE (delegate.waitFor ("deviceModeChanged", 1));
    EXPECT_EQ (controller->getGlobalParams().loopback, 3);
}
