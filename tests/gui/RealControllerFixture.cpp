/*
 * Sets up a controller with a simulated device and a loopback archive server for one test, and
 * waits for both on the message loop. SetUp shortens the shared timings, starts with the device
 * unplugged, fills the server's routes and the icon cache, and makes the controller last.
 * startServer and connectDevice then start their side and pump until it is ready. The served lists
 * are text built from the fixture's members when serveLists runs, so a member changed later
 * reaches the server only through another call. TearDown stops both sides before the controller is
 * destroyed.
 */
#include "RealControllerFixture.h"

#include "catalogue/server/Cache.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "support/EmulationServerFixture.h"
#include "support/ServerFixtures.h"
#include "support/ZipFixture.h"

#include <algorithm>

namespace
{
using Response = LoopbackHttpServer::Response;

const std::string archive = "/archive/TONE_WRIGHT/";

// Takes the size from the block, so zero bytes inside a PNG or an archive do not end the string
// early.
std::string asText (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace

const juce::Colour RealControllerTest::pictureColour (200, 60, 60);

juce::MemoryBlock RealControllerTest::pngOf (int width, int height, juce::Colour colour)
{
    return EmulationServerFixture::pngOf (width, height, colour);
}

juce::MemoryBlock RealControllerTest::picturePng()
{
    return pngOf (510, 174, pictureColour);
}

std::vector<uint32_t> RealControllerTest::emulatableModelIds()
{
    return EmulationServerFixture::emulatableModelIds();
}

std::string RealControllerTest::emulationIconUrl (size_t index) const
{
    return EmulationServerFixture::emulationIconUrl (http, index);
}

juce::Colour RealControllerTest::emulationIconColour (size_t index)
{
    return EmulationServerFixture::emulationIconColour (index);
}

void RealControllerTest::SetUp()
{
    MessageThreadTest::SetUp();
    auto& timing = Timing::get();
    timing.presenceCheckMs = 20;
    timing.connectSettleMs = 0;
    timing.disconnectDrainPollMs = 1;
    timing.disconnectSettleMs = 0;
    timing.defaultRequestTimeoutMs = 1000;
    timing.serverProbeTimeoutMs = 3000;
    timing.httpConnectTimeoutMs = 3000;
    timing.httpStallLimitMs = 3000;

    model.unplugWith (ports);

    serveLists();
    http.setRoute ("/web/", Response::ok ("<html/>"));
    http.setRoute (archive + "TonewrightMIDIPortName7.json",
                   Response::ok (std::string ("[\"") + SimulatedDevicePorts::defaultName + "\"]"));
    http.setRoute (archive + "news/TW3Newsnav_e.txt", Response::ok (R"({"models":[]})"));
    http.setRoute (archive + "news/TW3Newsnav_j.txt", Response::ok (R"({"models":[]})"));

    http.setRoute ("/pictures/rkv9.png", Response::ok (asText (picturePng())));
    http.setRoute ("/pictures/missing.png", Response::notFound());
    for (int hop = 0; hop < 6; ++hop)
        http.setRoute (
            "/pictures/hop" + std::to_string (hop) + ".png",
            Response::redirect (hop == 5 ? pictureUrl()
                                         : http.url ("/pictures/hop" + std::to_string (hop + 1) + ".png")));

    // The emulatable models with their files; their icons are cached already.
    http.setRoute (archive + "RKV/EmulatableModel7_1.lst", Response::ok (emulatableModelList()));
    // File names count from 1 and indexes from 0: model 0 has icon1.png, identity1.id and
    // Model1Patches.zip. The cache entry is keyed by the file name of the icon's address and holds
    // the same bytes the server would send.
    for (size_t i = 0; i < emulatableModelIds().size(); ++i)
    {
        const auto icon = pngOf (120, 48, emulationIconColour (i));
        http.setRoute ("/emu/icon" + std::to_string (i + 1) + ".png", Response::ok (asText (icon)));
        Cache::Save (fileNameFromPath (emulationIconUrl (i)), icon);
        const auto n = std::to_string (i + 1);
        http.setRoute ("/emu/identity" + n + ".id", Response::ok (asText (ServerFixtures::identityFile())));
        http.setRoute ("/emu/Model" + n + "Patches.zip",
                       Response::ok (ZipFixture::build ({ { "patches/all.bin", "patch set " + n } })));
    }

    controller = std::make_unique<TW> (backend, server);
    controller->setPortNames ({ SimulatedDevicePorts::defaultName });
}

// The null check covers a SetUp that failed before the controller was made, since GoogleTest calls
// TearDown even then.
void RealControllerTest::TearDown()
{
    // The link's and the server's threads may still call into the objects: stop them first.
    if (controller != nullptr)
        controller->shutdown();
    server.stop();
    controller.reset();
    MessageThreadTest::TearDown();
}

// Only stores the profile. The first connectDevice applies it, so a call after that has no effect
// on the device.
void RealControllerTest::useProfile (const DeviceProfiles::Profile& newProfile)
{
    profile = newProfile;
}

// Lists the device ids first, then those emulatable ids not already among them, so no emulatable
// model is entered twice.
std::string RealControllerTest::catalogue() const
{
    std::vector<uint32_t> ids = DeviceProfiles::deviceIds();
    for (const auto id : emulatableModelIds())
        if (std::find (ids.begin(), ids.end(), id) == ids.end())
            ids.push_back (id);

    const auto emulatable = emulatableModelIds();
    std::string text = R"({"models":[)";
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // An emulated model shows the picture its emulation entry had cached.
        const auto at = std::find (emulatable.begin(), emulatable.end(), ids[i]);
        // The emulation icon wins even when pictureAddress is set; only the other models use that
        // address, or pictureUrl when it is empty.
        const auto picture = at != emulatable.end()   ? emulationIconUrl ((size_t) (at - emulatable.begin()))
                             : pictureAddress.empty() ? pictureUrl()
                                                      : pictureAddress;
        // Values are pasted in unescaped, so names and addresses must hold no quotes or
        // backslashes. The comma goes before each entry but the first.
        text += std::string (i > 0 ? "," : "") + R"({"modelId":")" + EmulationServerFixture::hexId (ids[i]) +
                R"(","modelName":")" + ServerFixtures::modelName (ids[i]) + R"(","jpegImage":")" + picture +
                R"(","editor":)" + (editorFlag ? "true" : "false") + R"(,"patch":)" +
                (patchFlag ? "true" : "false") + R"(,"effects":[]})";
    }
    return text + "]}";
}

std::string RealControllerTest::emulatableModelList() const
{
    return EmulationServerFixture::emulatableModelList (http);
}

void RealControllerTest::serveLists()
{
    http.setRoute (archive + "AppVersion.lst",
                   Response::ok (R"({"apps":[{"appName":"Rigkeeper","appVersionMac":")" + appVersionMac +
                                 R"(","appVersionWin":"0.0.0.1"}]})"));

    std::vector<ServerFixtures::ModelVersion> versions;
    for (const auto id : DeviceProfiles::deviceIds())
        versions.push_back ({ id, firmwareVersion, firmwareUpdate });
    http.setRoute (archive + "ModelVersion7_2.lst",
                   Response::ok (ServerFixtures::modelVersionList (versions)));
    http.setRoute (archive + "AllVFX7_2.lst", Response::ok (catalogue()));
}

void RealControllerTest::startServer()
{
    server.start();
    // On time-out the ASSERT leaves only this function; the test body goes on.
    ASSERT_TRUE (pumpUntil ([this] { return server.getStatus() == ServerStatus::Ready; }, 20000))
        << "status " << (int) server.getStatus();
}

void RealControllerTest::connectDevice()
{
    // The profile and afterProfile are applied once, so a second connect after an unplug meets the
    // device as the test left it.
    if (!profileApplied)
    {
        DeviceProfiles::apply (profile, model, device);
        if (afterProfile)
            afterProfile();
    }
    profileApplied = true;
    ports.plug();
    controller->start();
    // The state can be Connected while the connect sequence still runs, so both conditions are
    // waited for.
    ASSERT_TRUE (pumpUntil (
        [this]
        { return controller->getState() == DeviceState::Connected && !controller->isConnectRunning(); },
        20000))
        << "state " << (int) controller->getState();
    // Lets the device finish what it was sent before the test looks at it.
    ASSERT_TRUE (device.waitForIdle());
}

void RealControllerTest::unplugDevice()
{
    ports.unplug();
}

bool RealControllerTest::waitForState (DeviceState state)
{
    return pumpUntil ([this, state] { return controller->getState() == state; }, 20000);
}
