/*
 * Serves a zip archive over local HTTP, runs updateFirmware(), then compares the device model's
 * flash, the messages it received and the progress events the delegate recorded. SetUp connects
 * the device and passes the two server replies in as JSON text, so no request reaches the HTTP
 * server before the update. A test that expects a transfer sets the archive's route first. Events
 * are read through progress(), which drains queued broadcasts so that late ones are counted too.
 */
#include "ControllerFixture.h"
#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/server/Cache.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The firmware update against the loopback server and the device model's flash.

namespace
{
const std::string archivePath = "archive/TONE_WRIGHT/FirmwareUpdate/RKV-9.zip";
const std::string imageName = "RKV-9.VFW";

// Byte i is i * 7 + 1 modulo 256, so a length of 3 gives 01 08 0F. The first 760-byte chunks start
// with the values 1, 201, 145 and 89, so a repeated or swapped chunk shows up in a comparison.
std::string image (size_t length)
{
    std::string bytes (length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = (char) (i * 7 + 1);
    return bytes;
}

class FirmwareTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        connectDevice();
        // This entry, with update set, is what gives updateFirmware() something to do. The
        // modelName in the next call is the same RKV-9 that appears in archivePath and imageName.
        server.processModelVersion (
            R"({"models":[{"modelId":"6E001000","modelVersion":"2.00","update":true}]})", false, true);
        server.processServerInfo (R"({"models":[{"modelId":"6E001000","modelName":"RKV-9","effects":[]}]})",
                                  false);
    }

    std::vector<RecordingDeviceDelegate::Event> progress()
    {
        drainBroadcasts();
        return delegate.events ("progressChanged");
    }

    size_t countSent (const Bytes& message)
    {
        const auto sent = received();
        return (size_t) std::count (sent.begin(), sent.end(), message);
    }

    // Must stay declared before hosts, whose initializer calls baseUrl(): members are built in
    // declaration order and destroyed in reverse, so the server outlives the settings that point
    // to it.
    LoopbackHttpServer http;
    ScopedHostSettings hosts{ http.baseUrl(), http.baseUrl() };
};
} // namespace

TEST_F (FirmwareTest, TheOneImageOfTheArchiveGoesToTheDeviceWithItsProgress)
{
    const auto firmware = image (3000);
    // The entry's name has nothing in common with imageName, so finding the file under imageName
    // below shows that the name on the device does not come from the archive.
    http.setRoute (archivePath,
                   LoopbackHttpServer::Response::ok (ZipFixture::build ({ { "any name.bin", firmware } })));

    controller->updateFirmware();

    EXPECT_EQ (controller->getState(), DeviceState::UpdatingFirmware);
    const auto stored = model.flash().file (imageName);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (std::string (stored->begin(), stored->end()), firmware);
    EXPECT_EQ (model.installer().acceptedImages(), (std::vector<std::string>{ imageName }))
        << "the device takes it and reports Updater Done";
    EXPECT_EQ (countSent (hexBytes ("F0 52 00 6E 56 F7")), 1u) << "audio off for the transfer";

    // Stage 0 first; the written fractions, however their threads arrive, rise to 1.0; no failure.
    const auto events = progress();
    ASSERT_FALSE (events.empty());
    std::vector<float> written;
    for (const auto& e : events)
    {
        EXPECT_NE (e.code, TonewrightDeviceDelegate::Progress::failed);
        if (e.code == TonewrightDeviceDelegate::Progress::written)
            written.push_back (e.fraction);
    }
    EXPECT_EQ (std::count_if (events.begin(), events.end(),
                              [] (const RecordingDeviceDelegate::Event& e)
                              { return e.code == TonewrightDeviceDelegate::Progress::started; }),
               1);
    // The 3000 bytes go as 760 + 760 + 760 + 720, giving about 0.253, 0.507, 0.76 and 1.0, and the
    // close reports once more. Sorting makes front() the first chunk's fraction whatever order the
    // events came in.
    std::sort (written.begin(), written.end());
    ASSERT_EQ (written.size(), 5u) << "four chunks and the close";
    EXPECT_FLOAT_EQ (written.front(), 760.0f / 3000.0f);
    EXPECT_FLOAT_EQ (written.back(), 1.0f);
    // front() is evaluated only if the check fails, because the macro skips its message on
    // success; on an empty list the call would be undefined.
    EXPECT_TRUE (model.protocolErrors().empty()) << model.protocolErrors().front();
}

TEST_F (FirmwareTest, AnythingButOneUsableImageFailsAndLeavesTheDeviceClean)
{
    using Response = LoopbackHttpServer::Response;
    const auto one = ZipFixture::build ({ { "fw.bin", image (3000) } });
    struct Case
    {
        const char* what;
        Response response;
        bool fullDevice;
        std::string error;
    };
    const Case cases[] = {
        { "two entries",
          Response::ok (ZipFixture::build ({ { "a.bin", image (10) }, { "b.bin", image (10) } })), false,
          "" },
        { "no entry", Response::ok (ZipFixture::build ({})), false, "" },
        { "a folder only", Response::ok (ZipFixture::build ({ { "folder/", "" } })), false,
          "WARNING: no update files found in: RKV-9.zip" },
        { "cut short", Response::cutShort (one, one.size() / 2), false, "" },
        { "a full device", Response::ok (one), true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        http.setRoute (archivePath, c.response);
        auto& flash = model.flash();
        // One fixture serves all cases, so the capacity is set anew and both recordings are
        // emptied each time; otherwise the counts of 1 below would include earlier cases. The full
        // device has 1000 bytes free for a 3000-byte image.
        flash.setCapacity (c.fullDevice ? flash.used() + 1000 : DeviceFlash::defaultCapacity);
        device.clearReceived();
        delegate.clear();

        controller->updateFirmware();

        // A failed update does not restore the former state, so from the second case on
        // updateFirmware() is called while already in UpdatingFirmware.
        EXPECT_EQ (controller->getState(), DeviceState::UpdatingFirmware);
        const auto events = progress();
        const auto stage = [&] (int code)
        {
            return std::count_if (events.begin(), events.end(),
                                  [code] (const RecordingDeviceDelegate::Event& e)
                                  { return e.code == code; });
        };
        EXPECT_EQ (stage (TonewrightDeviceDelegate::Progress::started), 1);
        EXPECT_EQ (stage (TonewrightDeviceDelegate::Progress::failed), 1);
        EXPECT_FALSE (flash.exists (imageName));
        EXPECT_EQ (countSent (hexBytes ("F0 52 00 6E 57 F7")), 1u) << "audio on again";
        if (!c.error.empty())
        {
            EXPECT_EQ (controller->getLastError(), c.error);
        }
    }
}

TEST_F (FirmwareTest, WithoutAFirmwareEntryNothingHappens)
{
    // Replaces the list that SetUp loaded, and with it the update announced there.
    server.processModelVersion (R"({"models":[]})", false, true);
    const auto before = controller->getState();
    delegate.clear();

    controller->updateFirmware();

    EXPECT_EQ (controller->getState(), before);
    EXPECT_TRUE (progress().empty());
    EXPECT_TRUE (received().empty());
    EXPECT_TRUE (http.servedPaths().empty());
}

TEST_F (FirmwareTest, TwoImagesAreNeverFlashedEvenWhereTheyCouldBeUnpacked)
{
    // A folder where the image would go lets the archive's two entries unpack into it.
    const juce::File local (juce::String (getDataFolder (Cache::ContentType::Library) + imageName));
    local.deleteRecursively();
    ASSERT_TRUE (local.createDirectory());
    http.setRoute (archivePath, LoopbackHttpServer::Response::ok (ZipFixture::build (
                                    { { "a.bin", image (100) }, { "b.bin", image (200) } })));

    controller->updateFirmware();

    // These checks are EXPECT, not ASSERT, so a failure still reaches the clean-up below and the
    // folder does not block another test's image.
    EXPECT_FALSE (model.flash().exists (imageName));
    const auto events = progress();
    EXPECT_EQ (std::count_if (events.begin(), events.end(),
                              [] (const RecordingDeviceDelegate::Event& e)
                              { return e.code == TonewrightDeviceDelegate::Progress::failed; }),
               1);
    local.deleteRecursively();
}

TEST_F (FirmwareTest, EffectRecordsThatNeverFinishLoadingDoNotHoldTheUpdate)
{
    // Bounds the wait for effect records to 200 ms, since neither record below finishes loading
    // while the update runs.
    Timing::get().effectLoadWaitMs = 200;
    VfxEffectList records;
    auto* stuck = records.getOrCreate ("STUCK.vf2", 100);
    stuck->effectId = 0x02000077;
    stuck->loadState = VfxEffect::loading;
    auto* unstarted = records.getOrCreate ("UNSTARTED.vf2", 100);
    unstarted->effectId = 0x02000078;
    controller->withModel (
        [] (ControllerModel& m)
        {
            m.engine.installedEffects.findById (0x02000077, 0, true);
            m.engine.installedEffects.findById (0x02000078, 0, true);
        });
    http.setRoute (archivePath,
                   LoopbackHttpServer::Response::ok (ZipFixture::build ({ { "fw.bin", image (900) } })));

    controller->updateFirmware();

    EXPECT_TRUE (model.flash().exists (imageName));
    // Takes the record out of the loading state before its list is destroyed at the end of the
    // test.
    stuck->loadState = VfxEffect::failed;
}
