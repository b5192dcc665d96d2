/*
 * Runs single commands against the device model, or lets it send messages unasked, and checks what
 * the controller stores and tells the delegate. The model's identity block decides the answer to a
 * command unless a replyTo() rule overrides it. Results are copies, so a test fetches them again
 * after a further run. After unsolicited messages, some tests run the identity command as a fence:
 * once it has finished, the earlier messages have been handled.
 */
#include "ControllerFixture.h"
#include "controller/TWCommandIds.h"
#include "support/DebugLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Who the device says it is, what it supports, its emulated model, the tuner and its unsolicited
// acknowledgements, as the controller stores and broadcasts them.

namespace
{
namespace Id = TWCommandIds;
using Mode = TonewrightDeviceDelegate::DeviceMode;
using IdentityTest = ControllerTest;

// The MIDI identity request, with the channel byte left open so that the rule matches whichever
// one is sent.
const std::string identityRequest = "F0 7E ?? 06 01 F7";
} // namespace

TEST_F (IdentityTest, ConnectingReadsTheIdentityAndTellsTheViews)
{
    connectDevice();
    const auto identity = controller->getDeviceIdentity();
    EXPECT_EQ (identity.deviceId, 0x6E001000u);
    EXPECT_EQ (identity.systemVersion, "1.10");
    EXPECT_TRUE (delegate.waitFor ("deviceInfoReceived", 1));
}

TEST_F (IdentityTest, IdentityReplyGivesTheIdAndAVersionUpToItsFirstZero)
{
    connectDevice();
    struct Case
    {
        const char* reply;
        uint32_t id;
        std::string version;
    };
    // The four bytes after 52 form the id, highest first: 6E 00 0F 01 becomes 0x6E000F01. The last
    // four are ASCII: 31 2E 31 30 reads "1.10", while 31 2E 31 00 stops at the zero and gives
    // "1.1" with a length of 3.
    const Case cases[] = {
        { "F0 7E 00 06 02 52 6E 00 10 00 31 2E 31 30 F7", 0x6E001000, "1.10" },
        { "F0 7E 00 06 02 52 6E 00 0F 01 31 2E 31 00 F7", 0x6E000F01, "1.1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        const auto rule = device.replyTo (identityRequest, { hexBytes (c.reply) });
        run (Id::identity);
        // The rule must go before the next case adds its own for the same request.
        device.removeRule (rule);

        const auto identity = controller->getDeviceIdentity();
        EXPECT_EQ (identity.deviceId, c.id);
        EXPECT_EQ (identity.systemVersion, c.version);
        EXPECT_EQ (identity.systemVersion.size(), c.version.size());
    }
    // One event from connecting and one from each of the two cases.
    EXPECT_TRUE (delegate.waitFor ("deviceInfoReceived", 3));
}

TEST_F (IdentityTest, VersionRequestGivesTheThreeVersions)
{
    model.identity().setSystemVersion ("2.00");
    model.identity().setPresetVersion ("0.9");
    model.identity().setPanelVersion ("3.02");
    connectDevice();
    // Connecting has already reported device info, so without this the wait at the end could be
    // met by the older event.
    delegate.clear();

    run (Id::versionRequest);
    const auto identity = controller->getDeviceIdentity();
    EXPECT_EQ (identity.systemVersion, "2.00");
    EXPECT_EQ (identity.presetVersion, "0.9");
    EXPECT_EQ (identity.panelVersion, "3.02");
    EXPECT_TRUE (delegate.waitFor ("deviceInfoReceived", 1));
}

TEST_F (IdentityTest, SupportRecordsReplaceTheDevicesCompatibility)
{
    connectDevice();

    DeviceIdentityBlock::Support vfx;
    vfx.generationMask = 0x12345678;
    // Bits 63, 7 and 0 are set: both ends of the mask and the first bit that no longer fits in the
    // first 7-bit byte, where a shift error would show.
    vfx.modelMask = 0x8000000000000081ull;
    vfx.levels[0] = 0xFF; // stream bytes 7F 01
    vfx.version = 3;
    model.identity().setSupportVfx (vfx);
    run (Id::supportVfx);

    auto effects = controller->getGlobalParams().effectCompatibility;
    EXPECT_EQ (effects.generationMask, 0x12345678u);
    EXPECT_EQ (effects.modelMask, 0x8000000000000081ull);
    EXPECT_EQ (effects.modelLevels[0], 0xFF);
    EXPECT_EQ (effects.modelLevels[1], 0x00);
    EXPECT_EQ (effects.version, 3);

    // A later reply of zero levels clears them, the last one included.
    DeviceIdentityBlock::Support cleared;
    cleared.levels.fill (0);
    model.identity().setSupportVfx (cleared);
    run (Id::supportVfx);
    effects = controller->getGlobalParams().effectCompatibility;
    for (size_t i = 0; i < effects.modelLevels.size(); ++i)
        EXPECT_EQ (effects.modelLevels[i], 0) << i;

    DeviceIdentityBlock::Support patches;
    patches.generationMask = 2;
    patches.modelMask = 0x40;
    patches.version = 9;
    model.identity().setSupportPatch (patches);
    run (Id::supportPatch);
    const auto patchRecord = controller->getGlobalParams().patchCompatibility;
    EXPECT_EQ (patchRecord.generationMask, 2u);
    EXPECT_EQ (patchRecord.modelMask, 0x40u);
    EXPECT_EQ (patchRecord.version, 9);
    EXPECT_TRUE (controller->isEmbedded());
    EXPECT_EQ (controller->getMaxEffectUnits(), 11u);
}

TEST_F (IdentityTest, TheLastLevelOfTheStreamIsItsLastBit)
{
    connectDevice();
    DeviceIdentityBlock::Support vfx;
    // The 64 levels are 512 bits, sent seven to a byte with the lowest first. 73 bytes hold 511 of
    // them, so the top bit of level 63 travels alone in a 74th byte, and a reader that stops one
    // byte early loses just this bit.
    vfx.levels[63] = 0x80;
    vfx.levels[62] = 0x01;
    model.identity().setSupportVfx (vfx);
    run (Id::supportVfx);

    const auto effects = controller->getGlobalParams().effectCompatibility;
    EXPECT_EQ (effects.modelLevels[63], 0x80);
    EXPECT_EQ (effects.modelLevels[62], 0x01);
    // The test never sets a version, so this is the one a fresh Support record carries.
    EXPECT_EQ (effects.version, 1);
}

TEST_F (IdentityTest, AReplyTooShortForItsFieldsFailsTheRun)
{
    connectDevice();
    struct Case
    {
        const char* what;
        uint64_t command;
        const char* pattern;
        const char* reply;
    };
    // In 7-bit bytes a 32-bit mask takes five and a 64-bit mask ten. The first reply has only two
    // bytes of its masks; the second has all fifteen but a single level byte; the third has the
    // four characters of one version where three versions are expected.
    const Case cases[] = {
        { "support patch without its masks", Id::supportPatch, "F0 52 00 6E 48 F7",
          "F0 52 00 6E 47 01 02 F7" },
        { "support VFX without its levels", Id::supportVfx, "F0 52 00 6E 55 F7",
          "F0 52 00 6E 54 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00 7F F7" },
        { "version request with one version", Id::versionRequest, "F0 52 00 6E 64 14 F7",
          "F0 52 00 6E 64 15 31 2E 30 30 F7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto rule = device.replyTo (c.pattern, { hexBytes (c.reply) });
        EXPECT_THROW (run (c.command), std::runtime_error);
        device.removeRule (rule);
    }
}

TEST_F (IdentityTest, EmulationModelAndItsSubCheck)
{
    model.identity().setEmulatedModel (0x6E000C02);
    connectDevice();
    // Connecting does not ask for the emulated model, so the value stays 255 until the command
    // below has run.
    EXPECT_EQ (controller->getEmulatedModel(), 255u);

    run (Id::emulationModel);
    EXPECT_EQ (controller->getEmulatedModel(), 0x6E000C02u);

    struct Case
    {
        uint8_t subCheck;
        bool changes;
    };
    for (const auto c : { Case{ 0, false }, Case{ 1, true }, Case{ 2, false } })
    {
        SCOPED_TRACE ((int) c.subCheck);
        // Created anew in each pass, so a line logged for an earlier sub-check cannot satisfy this
        // one.
        DebugLogCapture log;
        model.identity().setSubCheck (c.subCheck);
        run (Id::emulationModelSubCheck);
        EXPECT_EQ (log.contains ("Emulation change to 0x6E000C02 requested"), c.changes);
        EXPECT_EQ (log.contains ("Current emulation is correctly set"), !c.changes);
    }
}

TEST_F (IdentityTest, TunerReadingsAndModes)
{
    connectDevice();
    delegate.clear();

    // The LSB alone is stored and tells nobody; the identity run after it shows it has been handled.
    device.sendUnsolicited ({ 0xB0, 0x62, 0x05 });
    run (Id::identity);
    drainBroadcasts();
    EXPECT_EQ (controller->getGlobalParams().tunerDataLsb, 0x05);
    EXPECT_EQ (delegate.count ("deviceModeChanged"), 0u);

    model.sendTunerReading (0x12, 0x34);
    ASSERT_TRUE (delegate.waitFor ("deviceModeChanged", 1));
    auto params = controller->getGlobalParams();
    EXPECT_EQ (params.tunerDataLsb, 0x12);
    EXPECT_EQ (params.tunerDataMsb, 0x34);

    // Each message is sent only after the event of the one before has arrived, which fixes the
    // order of the codes compared below.
    device.sendUnsolicited (hexBytes ("F0 52 00 6E 64 0B F7"));
    ASSERT_TRUE (delegate.waitFor ("deviceModeChanged", 2));
    device.sendUnsolicited (hexBytes ("F0 52 00 6E 64 0C F7"));
    ASSERT_TRUE (delegate.waitFor ("deviceModeChanged", 3));
    drainBroadcasts();

    std::vector<int> codes;
    for (const auto& event : delegate.events ("deviceModeChanged"))
        codes.push_back (event.code);
    EXPECT_EQ (codes, (std::vector<int>{ Mode::tunerData, Mode::tunerEntered, Mode::tunerLeft }));
}

TEST_F (IdentityTest, RespondenceRaisesTheDeviceSignalOnceUntilConsumed)
{
    connectDevice();
    // A reference, unlike the copies taken elsewhere, so the later checks see the signal's current
    // state.
    auto& signal = controller->deviceSignal();
    EXPECT_FALSE (signal.isRaised());

    // Before anyone waits: the signal is there from the start, so the acknowledgement is not lost.
    model.sendRespondence (0);
    model.sendRespondence (3);
    run (Id::identity);
    // Two acknowledgements arrived with nobody consuming, yet the signal was raised once.
    // Consuming it below lowers it, so the next acknowledgement counts as a second raise.
    EXPECT_EQ (signal.raisedCount(), 1u);
    EXPECT_TRUE (signal.waitAndConsume (0));

    model.sendRespondence (0);
    run (Id::identity);
    EXPECT_EQ (signal.raisedCount(), 2u);

    // One that a running command takes is that command's answer, not a device signal.
    signal.clear();
    run (Id::enterSyncMode);
    EXPECT_FALSE (signal.isRaised());
}
