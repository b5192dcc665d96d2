#include "ControllerFixture.h"
#include "catalogue/server/Cache.h"
#include "support/DebugLogCapture.h"
#include "support/DeviceProfiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/ServerFixtures.h"
#include "support/VfxFileBuilder.h"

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
        serveEveryProfile();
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

    /** The profile's module made for the unit's generation, so that its list entry may be rewritten. */
    void makeModuleWritable()
    {
        model.flash().putFile (DeviceProfiles::moduleFileName, VfxFileBuilder()
                                                                   .effectId (DeviceProfiles::moduleEffectId)
                                                                   .names ("PROFILE", "PROFILE")
                                                                   .generationMask (1)
                                                                   .bytes());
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
        // Connected is set before the change's last steps: wait for the thread itself.
        settleFollowUps();
        return end.value_or (DeviceState::Offline);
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

namespace
{
/** A second model the unit can play, with its own identity file and initial patch set. */
constexpr uint32_t otherModelId = 0x6E003000;
const std::string otherIdentityKey = "IDENTITY2.VRB";
const std::string otherSetKey = "patches2.bin";

juce::MemoryBlock otherIdentityFile()
{
    const std::string text = "identity of the other model";
    return juce::MemoryBlock (text.data(), text.size());
}

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

std::string modelEntry (uint32_t id, const std::string& identityKey, const std::string& archive)
{
    const auto hex = juce::String::toHexString ((juce::int64) id).paddedLeft ('0', 8).toUpperCase();
    return R"({"modelId":")" + hex.toStdString() + R"(","modelName":")" + ServerFixtures::modelName (id) +
           R"(","jpegImage":"http://127.0.0.1/model.jpg","identityInfo":"http://127.0.0.1/)" + identityKey +
           R"(","allPatch":"http://127.0.0.1/)" + archive + R"("})";
}

/** The tests below reach a second model, the device's patch records and the module's list entry. */
class EmulationSwitchTest : public EmulationTest
{
protected:
    void SetUp() override
    {
        EmulationTest::SetUp();
        // The catalogue names both models; the cached list offers both to the unit.
        ServerFixtures::fill (server, { { DeviceProfiles::emulatingId, "1.10", false } },
                              { DeviceProfiles::plainId, DeviceProfiles::embeddedId,
                                DeviceProfiles::emulatingId, DeviceProfiles::emulatedModelId, otherModelId },
                              DeviceProfiles::emulatedModelId);
        ASSERT_TRUE (Cache::Save (
            "EmulatableModel7_1.lst",
            juce::String (R"({"models":[)" +
                          modelEntry (DeviceProfiles::emulatedModelId, ServerFixtures::identityFileName,
                                      "patches.zip") +
                          "," + modelEntry (otherModelId, otherIdentityKey, "patches2.zip") + "]}")));
        ASSERT_TRUE (Cache::Save (otherIdentityKey, otherIdentityFile()));
        model.initializer().setIdentityFiles (
            { { bytesOf (ServerFixtures::identityFile()), DeviceProfiles::emulatedModelId },
              { bytesOf (otherIdentityFile()), otherModelId } });
    }

    /** The device's patches as records of the patch data size, by index. */
    std::vector<juce::MemoryBlock> deviceRecords()
    {
        const auto set = devicePatchSet();
        const auto size = patchDataSize();
        std::vector<juce::MemoryBlock> records;
        for (size_t at = 0; at + size <= set.getSize(); at += size)
            records.emplace_back (static_cast<const uint8_t*> (set.getData()) + at, size);
        return records;
    }

    size_t patchDataSize()
    {
        return controller->withModel ([] (const ControllerModel& m)
                                      { return (size_t) m.patchBank.patchDataSize; });
    }

    std::vector<uint32_t> patchIndexes()
    {
        return controller->withModel (
            [] (const ControllerModel& m)
            {
                std::vector<uint32_t> indexes;
                for (const auto& patch : m.patchBank.patches)
                    indexes.push_back (patch.index);
                return indexes;
            });
    }

    VfxEffect* moduleEffect()
    {
        return findEffectById (controller->getInstalledEffects(), DeviceProfiles::moduleEffectId);
    }
};
} // namespace

TEST_F (EmulationSwitchTest, AChangeToAnotherModelAndBackInstallsEachModelsSet)
{
    connectQuietly();
    const auto records = deviceRecords();
    ASSERT_EQ (records.size(), 3u);
    ASSERT_NE (records[0], records[2]);
    const std::vector<size_t> otherOrder{ 2, 0, 1 };
    juce::MemoryBlock otherSet;
    for (const auto k : otherOrder)
        otherSet.append (records[k].getData(), records[k].getSize());
    ASSERT_TRUE (Cache::Save (otherSetKey, otherSet, Cache::ContentType::Library));
    // The first model's own initial set: the backup written on the way out must win over it.
    juce::MemoryBlock firstInitial;
    for (int i = 0; i < 3; ++i)
        firstInitial.append (records[1].getData(), records[1].getSize());
    ASSERT_TRUE (Cache::Save (initialSetKey, firstInitial, Cache::ContentType::Library));

    const auto slots = [this, &records] (const std::vector<size_t>& order)
    {
        for (size_t k = 0; k < order.size(); ++k)
        {
            SCOPED_TRACE (k);
            auto slot = model.patches().patchAt ((uint32_t) k).value_or (Bytes());
            slot.resize (records[0].getSize(), 0);
            EXPECT_EQ (slot, bytesOf (records[order[k]]));
        }
    };

    ASSERT_EQ (changeAndWait (otherModelId, true), DeviceState::Connected);
    EXPECT_EQ (model.identity().emulatedModel(), otherModelId);
    EXPECT_EQ (controller->getEmulatedModel(), otherModelId);
    ASSERT_NE (controller->getCurrentModel(), nullptr);
    EXPECT_EQ (controller->getCurrentModel()->modelName, ServerFixtures::modelName (otherModelId));
    EXPECT_EQ (model.flash().file ("MODEL.VRB"), bytesOf (otherIdentityFile()));
    EXPECT_EQ (patchCount(), 3u);
    slots (otherOrder);

    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, true), DeviceState::Connected);
    EXPECT_EQ (model.identity().emulatedModel(), DeviceProfiles::emulatedModelId);
    EXPECT_EQ (controller->getEmulatedModel(), DeviceProfiles::emulatedModelId);
    EXPECT_EQ (model.flash().file ("MODEL.VRB"), bytesOf (ServerFixtures::identityFile()));
    slots ({ 0, 1, 2 });
    // The way back left a backup of the other model too.
    EXPECT_TRUE (Cache::Exists ("_Emulation_Backup_" + ServerFixtures::modelName (otherModelId),
                                Cache::ContentType::PatchBackup));
    EXPECT_EQ (model.initializer().emulationSendCount(), 2);
    EXPECT_TRUE (model.protocolErrors().empty());
}

// A late acknowledgement of an earlier command, arriving with the last reply before the send.
class EmulationStrayAcknowledgementTest : public EmulationTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (EmulationStrayAcknowledgementTest, DoesNotCountForTheSend)
{
    const bool acknowledges = GetParam();
    connectQuietly();
    ASSERT_TRUE (Cache::Save (initialSetKey, devicePatchSet(), Cache::ContentType::Library));
    Timing::get().emulationSendAckTimeoutMs = 300;
    model.initializer().setAcknowledges (acknowledges);
    // The identity's close is the last message before the send.
    model.faults().strayAcknowledgementBefore ({ 0xF0, 0x52, 0x00, 0x6E, 0x60, 0x21 });
    const auto raisedBefore = controller->deviceSignal().raisedCount();

    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, false),
               acknowledges ? DeviceState::Connected : DeviceState::Error);
    // The stray went out before the close was answered, so the controller had it before the re-arm.
    EXPECT_EQ (controller->deviceSignal().raisedCount() - raisedBefore, acknowledges ? 2u : 1u);
    EXPECT_EQ (recorded ("Emulation Model Send timed out!"), !acknowledges);
    EXPECT_EQ (patchCount(), acknowledges ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P (Device, EmulationStrayAcknowledgementTest, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& info) {
                              return info.param ? std::string ("Acknowledges") : std::string ("StaysSilent");
                          });

namespace
{
/**
    Where the change takes the patch set from. Each source is written as records: a digit is the device's
    patch of that number, "x" a record that does not parse, "s" ten bytes that do not, "t" patch 2 with its
   trailing zeros cut (the set then ends short of a whole record), "e" alone an empty file; nothing, no file
   at all. expected lists the patches installed, by number; empty: the change fails for want of a set.
*/
struct SourceCase
{
    const char* name;
    const char* backup;
    const char* library3;
    const char* localFile;
    const char* expected;
    const char* logLine;
};

class EmulationSourceTest : public EmulationSwitchTest, public ::testing::WithParamInterface<SourceCase>
{
protected:
    /** Writes the source under key; false when the test cannot go on. */
    void put (const std::string& key, Cache::ContentType type, const std::string& spec)
    {
        if (spec.empty())
            return;
        if (spec == "e")
        {
            ASSERT_TRUE (Cache::GetFile (key, type).create().wasOk());
            return;
        }
        const auto records = deviceRecords();
        ASSERT_EQ (records.size(), 3u);
        juce::MemoryBlock set;
        for (const auto c : spec)
        {
            if (c == 'x')
            {
                const juce::MemoryBlock junk (patchDataSize(), true);
                set.append (junk.getData(), junk.getSize());
            }
            else if (c == 's')
            {
                juce::MemoryBlock junk (10);
                junk.fillWith (0x55);
                set.append (junk.getData(), junk.getSize());
            }
            else if (c == 't')
            {
                const auto* bytes = static_cast<const uint8_t*> (records[2].getData());
                auto length = records[2].getSize();
                while (length > 0 && bytes[length - 1] == 0)
                    --length;
                ASSERT_LT (length, patchDataSize()) << "the record has no zeros to cut";
                set.append (bytes, length);
            }
            else
                set.append (records[(size_t) (c - '0')].getData(), patchDataSize());
        }
        ASSERT_TRUE (Cache::Save (key, set, type));
    }

    /** The bytes cut or zero-filled to the patch data size: a slot holds a record up to its padding. */
    Bytes padded (Bytes bytes)
    {
        bytes.resize (patchDataSize(), 0);
        return bytes;
    }
};
} // namespace

TEST_P (EmulationSourceTest, TakesTheFirstSetThatExistsAndInstallsTheRecordsThatParse)
{
    const auto& c = GetParam();
    connectQuietly();
    const auto records = deviceRecords();
    ASSERT_EQ (records.size(), 3u);
    ASSERT_NE (records[0], records[1]);
    ASSERT_NE (records[1], records[2]);

    const auto backupKey = "_Emulation_Backup_" + ServerFixtures::modelName (DeviceProfiles::emulatedModelId);
    put (backupKey, Cache::ContentType::PatchBackup, c.backup);
    put (backupKey, Cache::ContentType::Library3, c.library3);
    put (initialSetKey, Cache::ContentType::Library, c.localFile);
    if (HasFatalFailure())
        return;

    DebugLogCapture log;
    const std::string expected = c.expected;
    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, false),
               expected.empty() ? DeviceState::Error : DeviceState::Connected);

    std::vector<uint32_t> consecutive;
    for (size_t k = 0; k < expected.size(); ++k)
        consecutive.push_back ((uint32_t) k);
    EXPECT_EQ (patchCount(), expected.size());
    EXPECT_EQ (patchIndexes(), consecutive);
    // Each installed patch went to the slot of its new index.
    EXPECT_EQ (model.patches().writtenSlots(), consecutive);
    for (size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE (k);
        const auto slot = model.patches().patchAt ((uint32_t) k);
        ASSERT_TRUE (slot.has_value());
        EXPECT_EQ (padded (*slot), padded (bytesOf (records[(size_t) (expected[k] - '0')])));
    }
    if (expected.empty())
    {
        EXPECT_TRUE (recorded ("ERROR getting initial patches file: " + initialSetKey));
    }
    if (c.logLine != nullptr)
    {
        EXPECT_TRUE (log.contains (c.logLine));
    }
}

INSTANTIATE_TEST_SUITE_P (
    Sources, EmulationSourceTest,
    ::testing::Values (SourceCase{ "BackupFirst", "0", "1", "2", "0", nullptr },
                       SourceCase{ "Library3WithoutABackup", "", "12", "2", "12", nullptr },
                       SourceCase{ "TheLocalFileLast", "", "", "21", "21", nullptr },
                       SourceCase{ "AnEmptyLocalFileIsNone", "", "", "e", "", nullptr },
                       SourceCase{ "APaddedLastRecordIsInstalled", "", "", "01t", "012", nullptr },
                       SourceCase{ "UnparsableRecordsAreSkipped", "x0x2", "1", "", "02",
                                   "ERROR parsing patch data 2 (out of 4)" },
                       SourceCase{ "AShortUnparsableTailIsSkipped", "", "10s", "", "10",
                                   "ERROR parsing patch data 2 (out of 2)" }),
    [] (const ::testing::TestParamInfo<SourceCase>& info) { return std::string (info.param.name); });

namespace
{
/** The favourite that "_Metadata_Backup_" holds for an effect, against the one the device lists. */
struct FavouriteCase
{
    const char* name;
    bool installedEffect;
    bool storedDiffers;
    bool listWritten;
};

class EmulationFavouritesTest : public EmulationSwitchTest,
                                public ::testing::WithParamInterface<FavouriteCase>
{
protected:
    size_t listUnlinks() const
    {
        const auto name = std::string ("FLST_SEQ.VN2");
        size_t n = 0;
        for (const auto& m : received())
            if (m.size() > 6 + name.size() && m[4] == 0x60 && m[5] == 0x24 &&
                std::equal (name.begin(), name.end(), m.begin() + 6))
                ++n;
        return n;
    }
};
} // namespace

TEST_P (EmulationFavouritesTest, TheListIsWrittenOnlyWhenTheBackupDiffers)
{
    const auto& c = GetParam();
    makeModuleWritable();
    connectQuietly();
    ASSERT_TRUE (Cache::Save (initialSetKey, devicePatchSet(), Cache::ContentType::Library));
    ASSERT_NE (moduleEffect(), nullptr);
    const uint8_t listed = moduleEffect()->favourite != 0 ? 1 : 0;
    const uint8_t stored = c.storedDiffers ? (uint8_t) (1 - listed) : listed;
    const uint32_t id = c.installedEffect ? DeviceProfiles::moduleEffectId : 0x0100FFFF;
    const uint8_t record[8] = {
        (uint8_t) id, (uint8_t) (id >> 8), (uint8_t) (id >> 16), (uint8_t) (id >> 24), stored, 0, 0, 0
    };
    ASSERT_TRUE (
        Cache::Save ("_Metadata_Backup_" + ServerFixtures::modelName (DeviceProfiles::emulatedModelId),
                     juce::MemoryBlock (record, sizeof (record)), Cache::ContentType::PatchBackup));
    const auto listBefore = model.flash().file ("FLST_SEQ.VN2");

    ASSERT_EQ (changeAndWait (DeviceProfiles::emulatedModelId, false), DeviceState::Connected);
    // The favourites go out on a thread of their own once the change is done.
    settleFollowUps();

    ASSERT_NE (moduleEffect(), nullptr);
    EXPECT_EQ (moduleEffect()->favourite != 0, c.listWritten ? stored != 0 : listed != 0);
    EXPECT_EQ (listUnlinks(), c.listWritten ? 1u : 0u);
    EXPECT_EQ (model.flash().file ("FLST_SEQ.VN2") != listBefore, c.listWritten);
    EXPECT_EQ (controller->getPendingEffectListWrites(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Backups, EmulationFavouritesTest,
                          ::testing::Values (FavouriteCase{ "Differs", true, true, true },
                                             FavouriteCase{ "IsTheSame", true, false, false },
                                             FavouriteCase{ "NamesAnEffectNotInstalled", false, true,
                                                            false }),
                          [] (const ::testing::TestParamInfo<FavouriteCase>& info)
                          { return std::string (info.param.name); });

TEST_F (EmulationTest, AllInitializeAskedForDuringAChangeWaitsForItsEnd)
{
    connectQuietly();
    ASSERT_TRUE (Cache::Save (initialSetKey, devicePatchSet(), Cache::ContentType::Library));
    const auto before = controller->statesSet().size();

    controller->changeEmulation (DeviceProfiles::emulatedModelId, false);
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto states = controller->statesSet();
            return std::find (states.begin() + (long) before, states.end(), DeviceState::Unloading) !=
                   states.end();
        }));
    controller->AllInitialize();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto states = controller->statesSet();
            const auto init =
                std::find (states.begin() + (long) before, states.end(), DeviceState::AllInitializing);
            return init != states.end() &&
                   std::find (init, states.end(), DeviceState::Connected) != states.end() &&
                   !controller->isConnectRunning();
        }));
    settleFollowUps();

    // The change is whole before All Initialize sends anything.
    const std::vector<std::string> change{ "58 04", "56",    "58 03", "44",    "55", "48", "45",    "45",
                                           "45",    "64 04", "64 11", "64 0A", "57", "59", "58 02", "33" };
    const auto s = steps (received());
    const auto init = std::find (s.begin(), s.end(), "5A");
    ASSERT_NE (init, s.end());
    EXPECT_EQ (std::vector<std::string> (s.begin(), init), change);
    EXPECT_EQ (std::count (init, s.end(), "58 03"), 0);
    EXPECT_EQ (model.initializer().initializeCount(), 1);
    EXPECT_EQ (model.initializer().emulationSendCount(), 1);
    EXPECT_EQ (controller->getState(), DeviceState::Connected);
}

TEST_F (EmulationTest, AStuckListWriteCountEndsTheWaitInErrorBeforeTheDeviceIsTouched)
{
    makeModuleWritable();
    connectQuietly();
    ASSERT_TRUE (Cache::Save (initialSetKey, devicePatchSet(), Cache::ContentType::Library));
    auto& timing = Timing::get();
    timing.emulationListWriteWaitMs = 100;
    // The held write must not end by its own time-out while the change waits; the requests made later
    // keep the short one.
    const auto requestTimeout = timing.defaultRequestTimeoutMs.load();
    timing.defaultRequestTimeoutMs = 600000;

    // A list write that the device leaves hanging at its first message, until the test lets it go (on
    // every way out, so that a change that waits for ever ends with it).
    device.holdRepliesTo ("F0 52 00 6E 60 24 ... F7", { DeviceModel::fsStatus (0) }, 1);
    struct Release
    {
        SimulatedDevice& device;
        ~Release() { device.releaseHeld(); }
    } release{ device };
    auto* effect = findEffectById (controller->getInstalledEffects(), DeviceProfiles::moduleEffectId);
    ASSERT_NE (effect, nullptr);
    effect->favourite = effect->favourite != 0 ? 0 : 1;
    controller->writeVfxList ({ effect }, TW::FxCmd::modify, false);
    ASSERT_TRUE (device.waitForHeld (1));
    timing.defaultRequestTimeoutMs = requestTimeout;
    ASSERT_EQ (controller->getPendingEffectListWrites(), 1u);

    // The held write is a follow-up thread too: wait for the state alone.
    controller->changeEmulation (DeviceProfiles::emulatedModelId, false);
    ASSERT_TRUE (pumpUntil ([this] { return recorded ("ERROR waiting for effect list writes"); }));
    ASSERT_TRUE (pumpUntil ([this] { return controller->statesSet().back() == DeviceState::Error; }));
    const auto messages = received();
    EXPECT_EQ (std::count_if (messages.begin(), messages.end(),
                              [] (const Bytes& m) { return m.size() > 5 && m[4] == 0x58; }),
               0);
    EXPECT_EQ (patchCount(), 3u);

    device.releaseHeld();
    settleFollowUps();
    EXPECT_EQ (controller->getPendingEffectListWrites(), 0u);
}
