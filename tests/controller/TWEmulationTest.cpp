#include "ControllerFixture.h"
#include "catalogue/server/Cache.h"
#include "support/DebugLogCapture.h"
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

// The emulation change against the emulating unit: what goes out, in which order, and how it ends.

namespace
{
/** The cache key of the initial patch set of the fixtures' emulatable model. */
const std::string initialSetKey = "patches.bin";

/**
    The messages as steps: the command bytes after F0 52 00 6E (two for the families 58 and 64). The
    file system's messages, the identity, the host's acknowledgements of dumps and the edit-buffer
    dumps are left out; the record requests of "FX Param Info" (64 05) too.
*/
std::vector<std::string> steps (const std::vector<Bytes>& messages)
{
    std::vector<std::string> out;
    for (const auto& m : messages)
    {
        if (m.size() < 6 || m[0] != 0xF0 || m[1] != 0x52 || m[3] != 0x6E)
            continue;
        const auto first = m[4];
        if (first == 0x60 || first == 0x00)
            continue;
        const bool twoBytes = first == 0x58 || first == 0x64;
        const auto step = toHex (Bytes (m.begin() + 4, m.begin() + (twoBytes ? 6 : 5)));
        if (step == "64 05" || step == "64 13" || step == "64 02")
            continue;
        out.push_back (step);
    }
    return out;
}

class EmulationTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        controller->fullConnect = true;
        auto& timing = Timing::get();
        timing.defaultRequestTimeoutMs = 1000;
        timing.emulationSendAckTimeoutMs = 2000;
        model.initializer().setDelayMs (20);

        DeviceProfiles::apply (DeviceProfiles::emulating(), model, device);
        std::vector<ServerFixtures::ModelVersion> versions;
        for (const auto id : DeviceProfiles::deviceIds())
            versions.push_back ({ id, "1.10", false });
        ServerFixtures::fill (server, versions,
                              { DeviceProfiles::plainId, DeviceProfiles::embeddedId,
                                DeviceProfiles::emulatingId, DeviceProfiles::emulatedModelId },
                              DeviceProfiles::emulatedModelId);
    }

    void connectQuietly()
    {
        connectDevice();
        EXPECT_TRUE (delegate.waitFor ("editingPatchChanged", 1));
        EXPECT_TRUE (device.waitForIdle());
        drainBroadcasts();
        // The presence check would connect a failed device anew: keep it off while the test looks,
        // once the tick already armed has passed.
        const auto armed = Timing::get().presenceCheckMs.load();
        Timing::get().presenceCheckMs = 600000;
        pumpUntil ([] { return false; }, 3 * armed);
        device.clearReceived();
        delegate.clear();
    }

    /** The listed patches' data back to back, each padded to the patch data size: a patch set. */
    juce::MemoryBlock devicePatchSet()
    {
        return controller->withModel (
            [] (const ControllerModel& m)
            {
                juce::MemoryBlock set;
                for (const auto& patch : m.patchBank.patches)
                {
                    auto data = patch.rawData != nullptr ? *patch.rawData : juce::MemoryBlock();
                    data.setSize (m.patchBank.patchDataSize, true);
                    set.append (data.getData(), data.getSize());
                }
                return set;
            });
    }

    /** Runs the change and waits until it has ended in Connected or Error; that state. */
    DeviceState changeAndWait (uint32_t modelId, bool makeBackup)
    {
        const auto before = controller->statesSet().size();
        std::optional<DeviceState> end;
        controller->changeEmulation (modelId, makeBackup);
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                const auto states = controller->statesSet();
                const auto from = std::find (states.begin() + (long) std::min (before, states.size()),
                                             states.end(), DeviceState::Unloading);
                const auto last = std::find_if (
                    from, states.end(),
                    [] (DeviceState x) { return x == DeviceState::Error || x == DeviceState::Connected; });
                if (last == states.end())
                    return false;
                end = *last;
                return true;
            }));
        EXPECT_TRUE (device.waitForIdle());
        drainBroadcasts();
        return end.value_or (DeviceState::Offline);
    }

    size_t patchCount() const
    {
        return controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches.size(); });
    }

    bool recorded (const std::string& text) const
    {
        const auto errors = controller->getErrors();
        return std::find (errors.begin(), errors.end(), text) != errors.end();
    }

    ScopedUserFolders folders;
    ScopedHostSettings hosts{ LoopbackHttpServer::refusedUrl(), LoopbackHttpServer::refusedUrl() };
};
} // namespace

TEST_F (EmulationTest, TheSameModelIsInstalledAgainSlotBySlot)
{
    connectQuietly();
    ASSERT_TRUE (Cache::Save (initialSetKey, devicePatchSet(), Cache::ContentType::Library));

    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, false), DeviceState::Connected);

    const std::vector<std::string> expected{ "58 04", "56",    "58 03", "44",    "55", "48", "45",    "45",
                                             "45",    "64 04", "64 11", "64 0A", "57", "59", "58 02", "33" };
    auto s = steps (received());
    // getFxParamInfo reads the list through the file system only: nothing of it is a step here.
    EXPECT_EQ (s, expected);
    EXPECT_EQ (model.initializer().emulationSendCount(), 1);
    EXPECT_EQ (patchCount(), 3u);
    EXPECT_TRUE (model.protocolErrors().empty());
}

struct FailureCase
{
    const char* name;
    bool patchSet;
    bool acknowledges;
    const char* message;
};

class EmulationFailureTest : public EmulationTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P (EmulationFailureTest, EndsInErrorWithTheMessageTheDelegatesOnAndAudioBack)
{
    const auto& c = GetParam();
    connectQuietly();
    if (c.patchSet)
    {
        ASSERT_TRUE (Cache::Save (initialSetKey, devicePatchSet(), Cache::ContentType::Library));
    }
    Timing::get().emulationSendAckTimeoutMs = 200;
    model.initializer().setAcknowledges (c.acknowledges);

    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, false), DeviceState::Error);
    EXPECT_TRUE (recorded (c.message));
    EXPECT_EQ (patchCount(), 0u);
    // The delegates are on again before Error is set, so the views hear of it.
    EXPECT_TRUE (delegate.waitFor ("stateChanged", 1));

    const auto s = steps (received());
    const auto send = std::find (s.begin(), s.end(), "58 03");
    ASSERT_NE (send, s.end());
    EXPECT_EQ (std::vector<std::string> (send + 1, s.end()), std::vector<std::string>{ "57" });
}

INSTANTIATE_TEST_SUITE_P (Cases, EmulationFailureTest,
                          ::testing::Values (FailureCase{ "NoPatchSet", false, true,
                                                          "ERROR getting initial patches file: patches.bin" },
                                             FailureCase{ "NoAcknowledgement", true, false,
                                                          "Emulation Model Send timed out!" }),
                          [] (const ::testing::TestParamInfo<FailureCase>& info)
                          { return std::string (info.param.name); });

TEST_F (EmulationTest, AnUnwritableBackupEndsInErrorBeforeTheDeviceIsTouched)
{
    connectQuietly();
    ASSERT_TRUE (Cache::Save (initialSetKey, devicePatchSet(), Cache::ContentType::Library));
    // The backup folder is a plain file: nothing can be written into it.
    const juce::File folder (juce::String (getDataFolder (Cache::ContentType::PatchBackup)));
    folder.deleteRecursively();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, true), DeviceState::Error);
    EXPECT_EQ (steps (received()), std::vector<std::string>{});
    EXPECT_EQ (patchCount(), 3u);
}

TEST_F (EmulationTest, AModelNotFoundIsOnlyLogged)
{
    connectQuietly();
    DebugLogCapture log;
    controller->changeEmulation (0x6E00FF00, true);
    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("ERROR: emulation not found!"); }));
    EXPECT_EQ (controller->getState(), DeviceState::Connected);
    EXPECT_TRUE (received().empty());
    EXPECT_EQ (patchCount(), 3u);
}

TEST_F (EmulationTest, BackupsHoldThePatchesPaddedAndTheFavourites)
{
    connectQuietly();
    const auto expectedPatches = devicePatchSet();
    juce::MemoryBlock expectedMetadata;
    for (auto* effect : controller->getInstalledEffects())
    {
        const uint32_t id = effect->effectId;
        const uint8_t record[8] = { (uint8_t) id,
                                    (uint8_t) (id >> 8),
                                    (uint8_t) (id >> 16),
                                    (uint8_t) (id >> 24),
                                    effect->favourite ? (uint8_t) 1 : (uint8_t) 0,
                                    0,
                                    0,
                                    0 };
        expectedMetadata.append (record, 8);
    }
    ASSERT_GT (expectedMetadata.getSize(), 0u);

    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, true), DeviceState::Connected);

    const auto name = ServerFixtures::modelName (DeviceProfiles::emulatedModelId);
    juce::MemoryBlock patches, metadata;
    ASSERT_TRUE (Cache::LoadData ("_Emulation_Backup_" + name, patches, Cache::ContentType::PatchBackup));
    ASSERT_TRUE (Cache::LoadData ("_Metadata_Backup_" + name, metadata, Cache::ContentType::PatchBackup));
    EXPECT_EQ (patches, expectedPatches);
    EXPECT_EQ (metadata, expectedMetadata);
    // The backup just written is the set installed again.
    EXPECT_EQ (patchCount(), 3u);
}

TEST_F (EmulationTest, ThePatchesGoToTheirSlotsEvenFromTheEditorPage)
{
    connectQuietly();
    ASSERT_TRUE (Cache::Save (initialSetKey, devicePatchSet(), Cache::ContentType::Library));
    controller->withModel ([] (ControllerModel& m) { m.editorPageActive = true; });

    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, false), DeviceState::Connected);
    const auto s = steps (received());
    EXPECT_EQ (std::count (s.begin(), s.end(), "45"), 3);
    EXPECT_EQ (model.patches().imports().size(), 0u);
}

TEST_F (EmulationTest, ASubCheckDuringTheConnectChangesOnceConnectedWithoutBackups)
{
    // Without a patch set in the cache the change ends in Error, after the connect; that is enough here.
    model.identity().setSubCheck (1);
    ports.plug();
    controller->start();
    ASSERT_TRUE (pumpUntil (
        [this]
        {
            const auto states = controller->statesSet();
            const auto unloading = std::find (states.begin(), states.end(), DeviceState::Unloading);
            return unloading != states.end() && std::find_if (unloading, states.end(),
                                                              [] (DeviceState x) {
                                                                  return x == DeviceState::Error ||
                                                                         x == DeviceState::Connected;
                                                              }) != states.end();
        }));
    ASSERT_TRUE (device.waitForIdle());
    drainBroadcasts();

    // The change began only after the connect had ended Connected.
    const auto states = controller->statesSet();
    const auto unloading = std::find (states.begin(), states.end(), DeviceState::Unloading);
    EXPECT_NE (std::find (states.begin(), unloading, DeviceState::Connected), unloading);
    // No backups: the patch list of the connect is not stored.
    const auto name = ServerFixtures::modelName (DeviceProfiles::emulatedModelId);
    EXPECT_FALSE (Cache::Exists ("_Emulation_Backup_" + name, Cache::ContentType::PatchBackup));
    EXPECT_FALSE (Cache::Exists ("_Metadata_Backup_" + name, Cache::ContentType::PatchBackup));
    EXPECT_GE (model.initializer().emulationSendCount(), 1);
}
