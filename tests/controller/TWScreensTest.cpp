/*
 * Checks which messages, if any, screen changes and tuner modes send to each kind of device, and
 * two queries answered from the controller's own data. That a call sends nothing is shown with
 * settle(), which sends a command of its own afterwards, so anything recorded ahead of that
 * command came from the call. The recorded messages are cleared between cases to keep their
 * traffic apart.
 */
#include "PatchFixture.h"

// App screens, the tuner mode and the small queries, as the device receives them.

namespace
{
using ScreensTest = PatchTest;
} // namespace

TEST_F (ScreensTest, EffectPagesPutOnlyAnEmbeddedDeviceIntoAsynchronousMode)
{
    struct Case
    {
        const char* device;
        uint32_t generation;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        { "first generation", firstGeneration, {} },
        { "second generation", secondGeneration, {} },
        { "embedded", embedded, { hexBytes ("F0 52 00 6E 52 F7") } },
    };

    connectWithPatches();
    for (const auto& c : cases)
        for (const uint32_t screen : { 8u, 9u, 11u })
        {
            SCOPED_TRACE (std::string (c.device) + ", screen " + std::to_string (screen));
            useDevice (c.generation);
            device.clearReceived();
            EXPECT_TRUE (controller->setAppScreen (screen, false));
            settle();
            auto sent = received();
            sent.pop_back(); // the settling command
            EXPECT_EQ (sent, c.expected) << show (sent);
        }
}

TEST_F (ScreensTest, OtherScreensGoAsAScreenChangeCheckedWhenWaited)
{
    connectWithPatches();

    EXPECT_TRUE (controller->setAppScreen (3, true));
    EXPECT_EQ (received(), std::vector<Bytes> ({ hexBytes ("F0 52 00 6E 64 22 03 F7") }));

    device.clearReceived();
    model.faults().answerWithCode (1, 8);
    EXPECT_FALSE (controller->setAppScreen (3, true));
    useDevice (embedded);
    model.faults().answerWithCode (1, 8);
    // On an embedded device, screen 8 reports the refused mode change even though the second
    // argument asks for no wait.
    EXPECT_FALSE (controller->setAppScreen (8, false));

    device.clearReceived();
    EXPECT_TRUE (controller->setAppScreen (10, true));
    EXPECT_TRUE (controller->setAppScreen (10, false));
    settle();
    // The one message is the settling command, so screen 10 sends nothing with either wait flag.
    EXPECT_EQ (received().size(), 1u) << show (received());
}

TEST_F (ScreensTest, NothingIsSentWhileNotConnected)
{
    // No connection is made in this test. A screen change then returns true although nothing goes
    // out.
    for (const uint32_t screen : { 3u, 5u, 8u, 10u })
        EXPECT_TRUE (controller->setAppScreen (screen, true));
    EXPECT_TRUE (received().empty());
}

TEST_F (ScreensTest, TunerModes)
{
    struct Case
    {
        int mode;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        { 0, { hexBytes ("F0 52 00 6E 64 0B F7") } },
        { 1, { hexBytes ("F0 52 00 6E 64 0C F7") } },
        { 2, {} },
        { -1, {} },
    };

    connectWithPatches();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        device.clearReceived();
        controller->setTunerMode (c.mode);
        settle();
        auto sent = received();
        sent.pop_back();
        EXPECT_EQ (sent, c.expected) << show (sent);
    }
}

TEST_F (ScreensTest, TheModelNameWithoutServerDataAndTheDspLoad)
{
    EXPECT_EQ (controller->getCurrentModelName(), "---");

    VfxEffect first, second;
    first.dspLoad = 10.0f;
    second.dspLoad = 0.7f;
    ClipData clip;
    clip.effects = { &first, &second };

    // Before the capacity is known there is no share to give.
    EXPECT_EQ (controller->getDspLoadPercent (clip), 0.0f);

    controller->withModel ([] (ControllerModel& m) { m.engine.dspCapacity = 3; });
    // Rounded to float after each effect, because EXPECT_EQ compares exactly and another order of
    // rounding could differ in the last bit. The loads give about 333.3 + 23.3 = 356.7, so the
    // share is not capped at 100.
    float expected = 0.0f;
    for (const float load : { 10.0f, 0.7f })
        expected = (float) ((double) expected + (double) (load / 3.0f) * 100.0);
    EXPECT_EQ (controller->getDspLoadPercent (clip), expected);
    EXPECT_EQ (controller->getDspLoadPercent (ClipData()), 0.0f);
}
