#include "ControllerFixture.h"
#include "catalogue/server/Cache.h"
#include "controller/TWCommandIds.h"
#include "support/DeviceProfiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/ServerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The whole connect sequence against the simulated device's profiles: what it sends, and how it ends.

namespace
{
using Profile = DeviceProfiles::Profile;

/** An embedded device whose impulse responses are asked with the advanced request. */
constexpr uint32_t otherEmbeddedId = 0x6E001B00;

std::string hexOf (Bytes::const_iterator from, Bytes::const_iterator to)
{
    return toHex (Bytes (from, to));
}

/**
    The messages as steps of the sequence: the command bytes after F0 52 00 6E (one, or two for the
    families 58, 60 and 64), the identity request as "identity", an unlink with its name. The "next"
    requests of the file-system exchanges, and edit-buffer dumps (which may come at any point after the
    selection was read), are left out; a run of file-system requests from a find to its last close
    reads as "list read", "FX Param Info" and its record requests as "64 04/64 05".
*/
std::vector<std::string> steps (const std::vector<Bytes>& messages)
{
    std::vector<std::string> out;
    for (const auto& m : messages)
    {
        if (m == SimulatedDevice::hex ("F0 7E 00 06 01 F7"))
        {
            out.push_back ("identity");
            continue;
        }
        if (m.size() < 6 || m[1] != 0x52 || m[3] != 0x6E)
        {
            out.push_back ("? " + toHex (m));
            continue;
        }
        const auto first = m[4];
        const bool twoBytes = first == 0x58 || first == 0x60 || first == 0x64;
        auto step = hexOf (m.begin() + 4, m.begin() + (twoBytes ? 6 : 5));
        // "00" is the host's acknowledgement of a dump, "64 02" the display it asks for after it.
        if (step == "60 05" || step == "64 13" || step == "00" || step == "64 02")
            continue;
        if (step == "60 24")
            step += " " + std::string (m.begin() + 6, std::find (m.begin() + 6, m.end() - 1, (uint8_t) 0));
        if (step == "64 18")
            step = hexOf (m.begin() + 4, m.end() - 1);

        if (step == "64 05" && !out.empty() && out.back() == "64 04/64 05")
            continue;
        if (step == "64 05" && !out.empty() && out.back() == "64 04")
        {
            out.back() = "64 04/64 05";
            continue;
        }
        out.push_back (step);
    }

    // A find starts a read of a file; everything of the file system up to its last close belongs to it.
    std::vector<std::string> folded;
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (out[i] != "60 25")
        {
            folded.push_back (out[i]);
            continue;
        }
        size_t end = i;
        for (size_t j = i; j < out.size() && out[j].rfind ("60 ", 0) == 0; ++j)
            if (out[j] == "60 21")
                end = j;
        folded.push_back ("list read");
        i = end;
    }
    return folded;
}

/** The position of the step, or the end. */
size_t find (const std::vector<std::string>& in, const std::string& step)
{
    return (size_t) (std::find (in.begin(), in.end(), step) - in.begin());
}

std::vector<std::string> plainTranscript()
{
    return { "identity", "52",    "50", "44", "46",        "46",          "46",    "60 11", "60 02",
             "60 29",    "64 11", "55", "48", "list read", "64 04/64 05", "64 0A", "33",    "57" };
}

class ConnectSequenceTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        controller->fullConnect = true;
        Timing::get().defaultRequestTimeoutMs = 1000;
    }

    /** The device becomes the profile; the server lists every profile's model at version "1.10". */
    void useProfile (const Profile& profile, const std::string& serverVersion = "1.10", bool update = false)
    {
        DeviceProfiles::apply (profile, model, device);
        serveEveryProfile (serverVersion, update, { otherEmbeddedId });
    }

    /** Plugs the device in and waits until the connect has ended; everything the device got. */
    std::vector<Bytes> connectAndRecord()
    {
        ports.plug();
        controller->start();
        EXPECT_TRUE (pumpUntil (
            [this]
            {
                return !controller->isConnectRunning() && controller->getState() != DeviceState::Offline &&
                       controller->getState() != DeviceState::Loading;
            }));
        EXPECT_TRUE (device.waitForIdle());
        if (controller->getState() == DeviceState::Connected)
            settleAfterConnect();
        drainBroadcasts();
        return received();
    }

    /** Waits for the follow-up of the connect's selection read: the dump of the selected patch, told
        with patchEvent(7), and its acknowledgement. */
    void settleAfterConnect()
    {
        EXPECT_TRUE (delegate.waitFor ("patchEvent", 1));
        // The dump's own follow-up reads the display and ends by telling the views.
        EXPECT_TRUE (delegate.waitFor ("editingPatchChanged", 1));
        EXPECT_TRUE (device.waitForIdle());
        drainBroadcasts();
    }

    /** How often Error has been stored. */
    size_t errorStates() const
    {
        const auto states = controller->statesSet();
        return (size_t) std::count (states.begin(), states.end(), DeviceState::Error);
    }

    ScopedUserFolders folders;
    ScopedHostSettings hosts{ LoopbackHttpServer::refusedUrl(), LoopbackHttpServer::refusedUrl() };
};
} // namespace

//==============================================================================
// One transcript per profile

TEST_F (ConnectSequenceTest, APlainDeviceIsBroughtIntoSyncInTheFixedOrder)
{
    useProfile (DeviceProfiles::plain());
    const auto messages = connectAndRecord();
    ASSERT_EQ (controller->getState(), DeviceState::Connected);

    EXPECT_EQ (steps (messages), plainTranscript());
    EXPECT_TRUE (model.protocolErrors().empty());
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches.size(); }),
               3u);
    EXPECT_TRUE (controller->withModel ([] (const ControllerModel& m) { return m.paramInfoLoaded; }));

    // Each figures request goes on with its "next".
    std::vector<std::string> raw;
    for (const auto& m : messages)
        raw.push_back (toHex (m));
    for (const auto* figures : { "F0 52 00 6E 60 11 F7", "F0 52 00 6E 60 02 F7", "F0 52 00 6E 60 29 F7" })
    {
        const auto at = std::find (raw.begin(), raw.end(), figures);
        ASSERT_NE (at, raw.end()) << figures;
        ASSERT_NE (at + 1, raw.end());
        EXPECT_EQ (*(at + 1), "F0 52 00 6E 60 05 00 F7") << figures;
    }
}

TEST_F (ConnectSequenceTest, TheEmulatingUnitIsGivenItsModelBeforeSyncAndCheckedAtTheEnd)
{
    useProfile (DeviceProfiles::emulating());
    connectAndRecord();
    ASSERT_EQ (controller->getState(), DeviceState::Connected);
    // The sub check is queued at the end, so it may reach the device after the connect has ended.
    ASSERT_TRUE (pumpUntil (
        [this]
        {
            const auto sent = steps (received());
            return std::find (sent.begin(), sent.end(), "58 05") != sent.end();
        }));
    ASSERT_TRUE (device.waitForIdle());
    const auto messages = received();

    auto expected = plainTranscript();
    const std::vector<std::string> emulation = { "58 02", "60 24 MODEL.VRB",    "60 20", "60 23", "60 21",
                                                 "59",    "60 24 FLST_SEQ.VN2", "60 09" };
    expected.insert (expected.begin() + 2, emulation.begin(), emulation.end());
    expected.push_back ("58 05");
    EXPECT_EQ (steps (messages), expected);

    juce::MemoryBlock written;
    const auto vrb = model.flash().file ("MODEL.VRB");
    ASSERT_TRUE (vrb.has_value());
    EXPECT_EQ (toBlock (*vrb), ServerFixtures::identityFile());
    EXPECT_EQ (controller->getEmulatedModel(), DeviceProfiles::emulatedModelId);
    EXPECT_TRUE (model.protocolErrors().empty());
}

TEST_F (ConnectSequenceTest, AnEmbeddedDeviceIsAskedItsSongListAndImpulseResponses)
{
    struct Case
    {
        uint32_t id;
        std::string irRequest;
    };
    for (const auto& c : { Case{ DeviceProfiles::embeddedId, "64 1A" }, Case{ otherEmbeddedId, "64 42" } })
    {
        SCOPED_TRACE (c.irRequest);
        auto profile = DeviceProfiles::embedded();
        profile.deviceId = c.id;
        useProfile (profile);
        const auto messages = connectAndRecord();
        ASSERT_EQ (controller->getState(), DeviceState::Connected);

        auto expected = plainTranscript();
        expected.insert (expected.end() - 1, { "64 18 00 00 64 00", c.irRequest });
        EXPECT_EQ (steps (messages), expected);

        controller->disconnect();
        ports.unplug();
        ASSERT_TRUE (pumpUntil ([this] { return controller->getState() == DeviceState::Offline; }));
        device.clearReceived();
        device.clearRules();
    }
}

TEST_F (ConnectSequenceTest, TheEditBufferDumpFollowsTheSelectionRead)
{
    useProfile (DeviceProfiles::plain());
    const auto messages = connectAndRecord();
    ASSERT_EQ (controller->getState(), DeviceState::Connected);

    std::vector<std::string> commands;
    for (const auto& m : messages)
        commands.push_back (m.size() >= 6 ? hexOf (m.begin() + 4, m.begin() + (m[4] == 0x64 ? 6 : 5)) : "");
    const auto selection = find (commands, "33");
    const auto dump = find (commands, "64 13");
    ASSERT_LT (selection, commands.size());
    if (dump < commands.size())
    {
        EXPECT_GT (dump, selection);
    }
}

//==============================================================================
// Endings

TEST_F (ConnectSequenceTest, FailuresEndInTheirOwnState)
{
    // Long enough for every answer on a loaded machine under the sanitizers; only the silent case waits it
    // out.
    auto& timing = Timing::get();
    timing.defaultRequestTimeoutMs = 1000;

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::string text;
    };
    const Case cases[] = {
        { "ack code 5 on Enter Sync mode", [this] { model.faults().answerWithCode (3, 5); },
          "ERROR in command response : Enter Sync mode - Error: Timeout" },
        { "a device silent after message 6", [this] { model.faults().stopAnsweringAfter (6); }, "" },
        { "a missing identity file", [] { Cache::GetFile (ServerFixtures::identityFileName).deleteFile(); },
          "ERROR loading identity data! From: " + ServerFixtures::identityFileName },
        { "a failing list read", [this] { model.flash().removeFile ("FLST_SEQ.VN2"); }, "" },
    };
    timing.presenceCheckMs = 24 * 60 * 60 * 1000;
    controller->start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool emulating = std::string (c.what) == "a missing identity file";
        useProfile (emulating ? DeviceProfiles::emulating() : DeviceProfiles::plain());
        c.arrange();

        // One presence tick, one connect: the next tick, which would try again, is far away.
        const auto errorsBefore = errorStates();
        ports.plug();
        controller->timerCallback();
        ASSERT_TRUE (pumpUntil ([&] { return errorStates() > errorsBefore; }));
        if (!c.text.empty())
        {
            EXPECT_TRUE (recorded (c.text)) << ::testing::PrintToString (controller->getErrors());
        }

        ports.unplug();
        ASSERT_TRUE (pumpUntil ([this] { return !controller->isConnectRunning(); }));
        model.faults().clear();
        device.clearRules();
        device.clearReceived();
        controller->resetConnection();
    }
}

TEST_F (ConnectSequenceTest, AnUnknownModelIsIdentifiedThenLeftAloneUntilUnplugged)
{
    auto profile = DeviceProfiles::plain();
    profile.deviceId = 0x6E007000;
    useProfile (profile);
    const auto messages = connectAndRecord();

    EXPECT_EQ (controller->getState(), DeviceState::Disconnected);
    EXPECT_EQ (messages, std::vector<Bytes>{ SimulatedDevice::hex ("F0 7E 00 06 01 F7") });
    const auto states = controller->statesSet();
    EXPECT_EQ (std::count (states.begin(), states.end(), DeviceState::Connected), 0);
    EXPECT_EQ (std::count (states.begin(), states.end(), DeviceState::Error), 0) << "no completion";

    // Ticks go on, and none of them connects the device while it stays.
    const auto ticksLater = [this] { return controller->getState() != DeviceState::Disconnected; };
    EXPECT_FALSE (pumpUntil (ticksLater, 10 * Timing::get().presenceCheckMs));
    EXPECT_EQ (device.receivedCount(), 1u);

    ports.unplug();
    EXPECT_TRUE (pumpUntil ([this] { return controller->getState() == DeviceState::Offline; }));
}

TEST_F (ConnectSequenceTest, AnUnplugMidSequenceEndsDisconnectedWithTheThreadJoined)
{
    useProfile (DeviceProfiles::plain());
    model.faults().unplugAt (8);
    ports.plug();
    controller->start();
    ASSERT_TRUE (pumpUntil (
        [this]
        {
            const auto s = controller->getState();
            return !controller->isConnectRunning() && s != DeviceState::Loading && s != DeviceState::Offline;
        }));
    EXPECT_EQ (controller->getState(), DeviceState::Disconnected);
    EXPECT_FALSE (controller->isConnectRunning());
    EXPECT_FALSE (controller->getMidiManager().isOpen());

    // Back again, it connects.
    model.faults().clear();
    ports.plug();
    EXPECT_TRUE (pumpUntil ([this] { return controller->getState() == DeviceState::Connected; }));
}

TEST_F (ConnectSequenceTest, FirmwareIsComparedPartByPart)
{
    struct Case
    {
        const char* device;
        const char* server;
        bool older;
    };
    const Case cases[] = {
        { "1.10", "1.9", false },   // the tenth minor release is newer than the ninth
        { "1.10", "0.200", false }, // a part of 200 does not spill into the major version
        { "1.9", "1.10", true },    // last: the update keeps the device
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.device) + " against " + c.server);
        auto profile = DeviceProfiles::plain();
        profile.systemVersion = c.device;
        useProfile (profile, c.server, true);
        const auto messages = connectAndRecord();
        if (c.older)
        {
            // Straight into the firmware update, which it never leaves: nothing of the sync is sent.
            const auto sent = steps (messages);
            ASSERT_GE (sent.size(), 2u);
            EXPECT_EQ (std::vector<std::string> (sent.begin(), sent.begin() + 2),
                       (std::vector<std::string>{ "identity", "52" }));
            EXPECT_EQ (find (sent, "50"), sent.size());
            EXPECT_EQ (controller->getState(), DeviceState::UpdatingFirmware);
            break;
        }
        else
        {
            EXPECT_EQ (controller->getState(), DeviceState::Connected);
            EXPECT_EQ (steps (messages), plainTranscript());
        }

        controller->disconnect();
        ports.unplug();
        ASSERT_TRUE (pumpUntil ([this] { return controller->getState() == DeviceState::Offline; }));
        device.clearReceived();
        device.clearRules();
    }
}

//==============================================================================
// The editor page

TEST_F (ConnectSequenceTest, EnteringTheEditorPageTakesTheDeviceUnderTheEditorsControl)
{
    useProfile (DeviceProfiles::plain());
    connectAndRecord();
    ASSERT_EQ (controller->getState(), DeviceState::Connected);
    ASSERT_TRUE (controller->getEditingPatch().has_value());

    struct Case
    {
        const char* what;
        bool paramInfoLoaded;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        { "parameter info loaded", true, { "53", "64 13", "00" } },
        { "after an effect change", false, { "64 04", "53", "64 13", "00" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        controller->withModel (
            [&] (ControllerModel& m)
            {
                m.paramInfoLoaded = c.paramInfoLoaded;
                m.unedited = DevicePatch();
                m.editorPageActive = false;
            });
        device.clearReceived();
        const auto changesBefore = delegate.count ("editingPatchChanged");

        controller->EnterEditorPage();
        // The dump's follow-up reads the display again and tells the views; then all is in.
        ASSERT_TRUE (delegate.waitFor ("editingPatchChanged", changesBefore + 1));
        ASSERT_TRUE (device.waitForIdle());

        // The display requests (its own and the dump's follow-up) are looked at apart.
        std::vector<std::string> sent;
        size_t displayRequests = 0;
        for (const auto& m : received())
        {
            const bool two = m[4] == 0x64;
            const auto step = toHex (Bytes (m.begin() + 4, m.begin() + (two ? 6 : 5)));
            if (step == "64 02")
                ++displayRequests;
            else if (step != "64 05")
                sent.push_back (step);
        }
        EXPECT_EQ (sent, c.sent);
        EXPECT_GE (displayRequests, 1u);
        const auto last = received().back();
        EXPECT_EQ (toHex (Bytes (last.begin() + 4, last.begin() + 6)), "64 02")
            << "the display is read after the dump";
        controller->withModel (
            [] (const ControllerModel& m)
            {
                EXPECT_TRUE (m.editorPageActive);
                EXPECT_TRUE (m.paramInfoLoaded);
                EXPECT_FALSE (m.unedited.name.empty()) << "the editing patch was copied";
            });
    }
}

TEST_F (ConnectSequenceTest, LeavingTheEditorPageClearsTheFlagEvenWhenTheDeviceRefuses)
{
    useProfile (DeviceProfiles::plain());
    connectAndRecord();
    ASSERT_EQ (controller->getState(), DeviceState::Connected);

    for (const bool refused : { false, true })
    {
        SCOPED_TRACE (refused ? "refused" : "accepted");
        controller->withModel ([] (ControllerModel& m) { m.editorPageActive = true; });
        if (refused)
            model.faults().answerWithCode (1, 5);
        delegate.clear();
        device.clearReceived();

        controller->LeaveEditorPage();
        ASSERT_TRUE (delegate.waitFor ("editorPageLeft", 1));
        EXPECT_EQ (received(), std::vector<Bytes>{ SimulatedDevice::hex ("F0 52 00 6E 52 F7") });
        EXPECT_FALSE (controller->withModel ([] (const ControllerModel& m) { return m.editorPageActive; }));
        model.faults().clear();
    }
}

//==============================================================================
// Reconnecting

TEST_F (ConnectSequenceTest, AReconnectsFirstSelectionDoesNotBringBackTheOldCopy)
{
    useProfile (DeviceProfiles::plain());
    connectAndRecord();
    ASSERT_EQ (controller->getState(), DeviceState::Connected);

    // Edits of the last connection, with auto-save off: leaving that patch would drop them.
    controller->withModel (
        [] (ControllerModel& m)
        {
            m.globals.autoSave = false;
            m.patchBank.editingIndex = 2;
            m.unedited = m.patchBank.patches[2];
            m.unedited.name = "OLD PATCH ";
        });

    controller->disconnect();
    EXPECT_FALSE (controller->getEditingPatch().has_value());
    ports.unplug();
    ASSERT_TRUE (pumpUntil ([this] { return controller->getState() == DeviceState::Offline; }));

    device.clearReceived();
    connectAndRecord();
    ASSERT_EQ (controller->getState(), DeviceState::Connected);
    controller->withModel (
        [] (const ControllerModel& m)
        {
            for (const auto& patch : m.patchBank.patches)
                EXPECT_NE (patch.name, "OLD PATCH ");
            EXPECT_NE (m.unedited.name, "OLD PATCH ");
        });
}

TEST_F (ConnectSequenceTest, ModulesThatNeverFinishLoadingDoNotHoldUpTheConnect)
{
    useProfile (DeviceProfiles::plain());
    Timing::get().connectEffectLoadWaitMs = 50;

    // One record never queued for loading, one whose loader never ends.
    controller->withModel (
        [] (ControllerModel& m)
        {
            m.engine.installedEffects.getOrCreate ("NEVER.VF2", 100)->loadState = VfxEffect::notLoaded;
            m.engine.installedEffects.getOrCreate ("STUCK.VF2", 100)->loadState = VfxEffect::loading;
        });
    connectAndRecord();
    EXPECT_EQ (controller->getState(), DeviceState::Connected);
}

TEST_F (ConnectSequenceTest, AnEmulationDownloadThatDoesNotEndFailsTheConnect)
{
    // The server's web root never answers, so the download run hangs in its reachability probe.
    LoopbackHttpServer web;
    web.setRoute ("/web/", LoopbackHttpServer::Response::stallBeforeAnswer());
    ScopedHostSettings stalled (web.url ("/web/"), web.baseUrl());
    auto& timing = Timing::get();
    timing.serverProbeTimeoutMs = 24 * 60 * 60 * 1000;
    timing.emulationDownloadWaitMs = 50;

    useProfile (DeviceProfiles::emulating());
    connectAndRecord();
    EXPECT_EQ (controller->getState(), DeviceState::Error);
    EXPECT_TRUE (recorded ("ERROR waiting for the emulation downloads"));
    EXPECT_FALSE (model.flash().exists ("MODEL.VRB"));
    web.stop();
}
