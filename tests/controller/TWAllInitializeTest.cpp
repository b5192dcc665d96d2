#include "ControllerFixture.h"
#include "catalogue/server/Cache.h"
#include "support/DeviceProfiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/ServerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// All Initialize against the simulated device: what goes out, in which order, and how it ends.

namespace
{
using Profile = DeviceProfiles::Profile;

/**
    The messages as steps: the command bytes after F0 52 00 6E (two for the families 58, 60 and 64),
    "64 18" with its arguments, the control changes and program changes by their first bytes. A run of
    "Patch Load" (46) reads as "46*", the file system's messages are left out, and so is the identity.
*/
std::vector<std::string> steps (const std::vector<Bytes>& messages)
{
    std::vector<std::string> out;
    for (const auto& m : messages)
    {
        if (m.empty())
            continue;
        if (m[0] == 0xB0 && m.size() >= 2)
        {
            out.push_back (toHex (Bytes (m.begin(), m.begin() + 2)));
            continue;
        }
        if (m[0] == 0xC0)
        {
            out.push_back ("C0");
            continue;
        }
        if (m.size() < 6 || m[1] != 0x52 || m[3] != 0x6E)
            continue;
        const auto first = m[4];
        if (first == 0x60)
            continue;
        const bool twoBytes = first == 0x58 || first == 0x64;
        auto step = toHex (Bytes (m.begin() + 4, m.begin() + (twoBytes ? 6 : 5)));
        if (step == "64 18")
            step = toHex (Bytes (m.begin() + 4, m.end() - 1));
        if (step == "46")
        {
            if (!out.empty() && out.back() == "46*")
                continue;
            step = "46*";
        }
        out.push_back (step);
    }
    return out;
}

class AllInitializeTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        controller->fullConnect = true;
        auto& timing = Timing::get();
        timing.defaultRequestTimeoutMs = 1000;
        timing.allInitializeAckTimeoutMs = 2000;
        model.initializer().setDelayMs (20);
    }

    void useProfile (const Profile& profile)
    {
        DeviceProfiles::apply (profile, model, device);
        serveEveryProfile();
    }

    /** Connects, waits for the connect's follow-ups, and forgets what the device got so far. */
    void connectQuietly()
    {
        connectDevice();
        EXPECT_TRUE (delegate.waitFor ("editingPatchChanged", 1));
        EXPECT_TRUE (device.waitForIdle());
        drainBroadcasts();
        device.clearReceived();
        delegate.clear();
    }

    /** Runs All Initialize and waits until it has ended in Connected or Error: that state, with what
        the device had received by then in atEnd (a failed device is connected anew soon after). */
    DeviceState initializeAndWait()
    {
        const auto before = controller->statesSet().size();
        std::optional<DeviceState> end;
        controller->AllInitialize();
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                const auto states = controller->statesSet();
                const auto from = std::find (states.begin() + (long) std::min (before, states.size()),
                                             states.end(), DeviceState::AllInitializing);
                const auto last = std::find_if (
                    from, states.end(),
                    [] (DeviceState x) { return x == DeviceState::Error || x == DeviceState::Connected; });
                if (last == states.end())
                    return false;
                end = *last;
                atEnd = received();
                patchesAtEnd = patchCount();
                return true;
            }));
        EXPECT_TRUE (device.waitForIdle());
        drainBroadcasts();
        return end.value_or (DeviceState::Offline);
    }

    std::vector<Bytes> atEnd;
    size_t patchesAtEnd = 0;

    ScopedUserFolders folders;
    ScopedHostSettings hosts{ LoopbackHttpServer::refusedUrl(), LoopbackHttpServer::refusedUrl() };
};
} // namespace

TEST_F (AllInitializeTest, APlainDeviceIsInitializedThenConnectedAnew)
{
    useProfile (DeviceProfiles::plain());
    connectQuietly();

    const juce::MemoryBlock backup ("patches", 7);
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_Old", backup, Cache::ContentType::Library));
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_Old", backup, Cache::ContentType::PatchBackup));
    ASSERT_TRUE (Cache::Save ("Other", backup, Cache::ContentType::Library));

    ASSERT_EQ (initializeAndWait(), DeviceState::Connected);
    EXPECT_TRUE (delegate.waitFor ("editingPatchChanged", 1));
    ASSERT_TRUE (device.waitForIdle());

    const auto s = steps (received());
    ASSERT_FALSE (s.empty());
    EXPECT_EQ (s.front(), "5A");
    // The connect follows the acknowledgement: into async mode, then sync mode and the patches.
    const auto async = std::find (s.begin(), s.end(), "52");
    ASSERT_NE (async, s.end());
    EXPECT_EQ (std::count (s.begin(), s.end(), "5A"), 1);
    EXPECT_EQ (model.initializer().initializeCount(), 1);
    EXPECT_EQ (patchCount(), 3u);

    EXPECT_FALSE (Cache::Exists ("_Emulation_Backup_Old", Cache::ContentType::Library));
    EXPECT_TRUE (Cache::Exists ("_Emulation_Backup_Old", Cache::ContentType::PatchBackup));
    EXPECT_TRUE (Cache::Exists ("Other", Cache::ContentType::Library));
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (AllInitializeTest, AnEmbeddedDeviceReloadsInTheFixedOrderAndEndsConnected)
{
    useProfile (DeviceProfiles::embedded());
    connectQuietly();

    ASSERT_EQ (initializeAndWait(), DeviceState::Connected);
    const auto states = controller->statesSet();
    EXPECT_EQ (states.back(), DeviceState::Connected);

    // Once the selection has been read the device's current patch may be dumped at any point as its
    // follow-up: the dumps after it are counted apart (the reload's own and the editing patch's).
    auto s = steps (received());
    const auto selectionRead = std::find (s.begin(), s.end(), "33");
    ASSERT_NE (selectionRead, s.end());
    EXPECT_GE (std::count (selectionRead, s.end(), "64 13"), 2);
    s.erase (std::remove_if (selectionRead, s.end(),
                             [] (const std::string& x) { return x == "64 13" || x == "00"; }),
             s.end());

    const std::vector<std::string> expected{
        "64 0E", "56",    "5A",    "44",    "46*",   "64 0A", "33",   "64 1A", "64 18 00 00 64 00",
        "57",    "64 0F", "64 02", "B0 00", "B0 20", "C0",    "64 29"
    };
    EXPECT_EQ (s, expected);
    EXPECT_EQ (model.initializer().doneCount(), 1);
    EXPECT_EQ (patchCount(), 3u);
    EXPECT_TRUE (model.protocolErrors().empty());
}

// Without the device's acknowledgement: Error, the views told, and what was switched off back on.
class AllInitializeFailureTest : public AllInitializeTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (AllInitializeFailureTest, NoAcknowledgementEndsInErrorWithAudioAndPanelBackOn)
{
    const bool embedded = GetParam();
    useProfile (embedded ? DeviceProfiles::embedded() : DeviceProfiles::plain());
    Timing::get().allInitializeAckTimeoutMs = 200;
    model.initializer().setAcknowledges (false);
    connectQuietly();
    // The presence check would connect the failed device anew: keep it off while the test looks, once
    // the tick already armed has passed.
    const auto armed = Timing::get().presenceCheckMs.load();
    Timing::get().presenceCheckMs = 600000;
    pumpUntil ([] { return false; }, 3 * armed);

    ASSERT_EQ (initializeAndWait(), DeviceState::Error);
    EXPECT_TRUE (recorded ("All Initialize timed out!"));
    EXPECT_EQ (patchesAtEnd, 0u);

    // The delegates are on again before Error is set, so the views hear of it.
    EXPECT_TRUE (delegate.waitFor ("stateChanged", 1));

    const auto s = steps (atEnd);
    const auto init = std::find (s.begin(), s.end(), "5A");
    ASSERT_NE (init, s.end());
    const std::vector<std::string> after (init + 1, s.end());
    if (embedded)
        EXPECT_EQ (after, (std::vector<std::string>{ "57", "64 0F" }));
    else
        EXPECT_TRUE (after.empty());
}

INSTANTIATE_TEST_SUITE_P (Devices, AllInitializeFailureTest, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& info)
                          { return info.param ? std::string ("Embedded") : std::string ("Plain"); });

TEST_F (AllInitializeTest, ASecondRunWaitsForTheFirstToEnd)
{
    useProfile (DeviceProfiles::embedded());
    connectQuietly();

    controller->AllInitialize();
    controller->AllInitialize();
    ASSERT_TRUE (pumpUntil (
        [this]
        {
            const auto states = controller->statesSet();
            return std::count (states.begin(), states.end(), DeviceState::AllInitializing) == 2 &&
                   states.back() == DeviceState::Connected;
        }));
    ASSERT_TRUE (device.waitForIdle());
    drainBroadcasts();

    // Each run is whole before the next begins: its "All Init Done" comes before the next front-panel
    // switch, and the device saw two initializations of its own.
    const auto s = steps (received());
    const auto first = std::find (s.begin(), s.end(), "5A");
    ASSERT_NE (first, s.end());
    const auto second = std::find (first + 1, s.end(), "5A");
    ASSERT_NE (second, s.end());
    const auto done = std::find (first, s.end(), "64 29");
    EXPECT_LT (done, second);
    EXPECT_LT (std::find (done, s.end(), "64 0E"), second);
    EXPECT_EQ (model.initializer().initializeCount(), 2);
    EXPECT_EQ (model.initializer().doneCount(), 2);
}

TEST_F (AllInitializeTest, AnAcknowledgementFromBeforeDoesNotCount)
{
    useProfile (DeviceProfiles::plain());
    model.initializer().setAcknowledges (false);
    Timing::get().allInitializeAckTimeoutMs = 200;
    connectQuietly();
    const auto armed = Timing::get().presenceCheckMs.load();
    Timing::get().presenceCheckMs = 600000;
    pumpUntil ([] { return false; }, 3 * armed);

    // A late acknowledgement of something earlier, which nobody took.
    model.sendRespondence (0);
    ASSERT_TRUE (pumpUntil ([this] { return controller->deviceSignal().isRaised(); }));

    ASSERT_EQ (initializeAndWait(), DeviceState::Error);
    EXPECT_TRUE (recorded ("All Initialize timed out!"));
    EXPECT_EQ (model.initializer().initializeCount(), 1);
}
