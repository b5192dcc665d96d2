/*
 * Builds the surroundings of one launch: a simulated device on simulated ports, a loopback HTTP
 * server, cached files and a settings file. The test name is turned into a Setup, and the
 * constructor carries it out before the application starts, so that the application meets a
 * finished world. Scenarios then reach the same object through get() to plug or unplug the device.
 * List contents come from shared builder functions, so what is served and what is cached agree.
 * Only one world may exist at a time.
 */
#include "AppWorld.h"

#include "app/AppStartup.h"
#include "catalogue/server/Cache.h"
#include "constants/ServerLocations.h"
#include "constants/SettingsKeys.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "platform/MidiBackend.h"
#include "support/EmulationServerFixture.h"
#include "support/ServerFixtures.h"
#include "support/VfxFileBuilder.h"
#include "support/ZipFixture.h"

#include <algorithm>
#include <stdexcept>

namespace
{
using Response = LoopbackHttpServer::Response;

const std::string archive = "/archive/TONE_WRIGHT/";

// Does not own the world: the constructor sets it and the destructor clears it.
AppWorld* currentWorld = nullptr;

// Passes the size explicitly, so PNG and zip data keep their zero bytes.
std::string asText (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// The plain device's model under its real short name: the firmware image is named after it on the
// device, whose file names have 12 characters at most.
std::string modelNameOf (uint32_t id)
{
    return id == DeviceProfiles::plainId ? std::string ("RKV-9") : ServerFixtures::modelName (id);
}

// A port that nothing listens on: every connection is refused at once.
constexpr const char* refusingRoot = "http://127.0.0.1:9/";
} // namespace

// Colour of the picture served for catalogue models that have no emulation icon.
const juce::Colour AppWorld::pictureColour (200, 60, 60);

// Words in the part after the dot switch options on, and they combine: "Launch.OfflineJapanese"
// gives an unreachable server, a filled cache, a plugged device and the language "ja". Where two
// words set the profile, the later test below wins. A name without a dot leaves the defaults.
AppWorld::Setup AppWorld::setupFor (const std::string& testName)
{
    Setup s;
    const auto name = juce::String (testName).fromFirstOccurrenceOf (".", false, false);

    if (name.contains ("Emulation"))
        s.profile = DeviceProfiles::emulating();
    if (name.contains ("Effects"))
        s.profile = DeviceProfiles::effectPage();
    // The default patches are of the embedded generation: the pages that edit them need its device.
    if (name.contains ("Embedded"))
        s.profile = DeviceProfiles::embedded();
    // The match is case-sensitive, so the "ir" in "Firmware" does not select this.
    if (name.contains ("IR"))
    {
        // Embedded, of the generation that has IR slots (the IR page shows from that generation on).
        s.profile = DeviceProfiles::embedded();
        s.profile.generationMask = 2u | 4u;
        s.irSlots = true;
    }
    if (name.contains ("Firmware"))
        s.firmwareUpdate = true;
    if (name.contains ("Offline"))
    {
        // The three belong together: with every connection refused, the lists can only come from
        // the cache, and the device is there from the start.
        s.serverReachable = false;
        s.seededCache = true;
        s.pluggedAtStart = true;
    }
    if (name.contains ("Japanese"))
        s.language = "ja";
    // An empty language makes writeSettings leave without creating a file, as on a machine where
    // the application never ran.
    if (name.contains ("FirstStart"))
        s.language.clear();
    return s;
}

AppWorld::AppWorld (const Setup& launchSetup)
    : setup (launchSetup)
{
    // Throws before the pointer is touched. The destructor does not run for an object whose
    // constructor threw, so the first world stays registered.
    if (currentWorld != nullptr)
        throw std::logic_error ("one world at a time");
    currentWorld = this;

    // These values are shared by the whole process and the destructor leaves them changed;
    // runOneLaunch resets them once the world is gone.
    auto& timing = Timing::get();
    timing.presenceCheckMs = 20;
    timing.connectSettleMs = 0;
    timing.disconnectDrainPollMs = 1;
    timing.disconnectSettleMs = 0;
    timing.defaultRequestTimeoutMs = 2000;
    timing.serverProbeTimeoutMs = 3000;
    timing.httpConnectTimeoutMs = 3000;
    timing.httpStallLimitMs = 3000;
    timing.settingsSaveDelayMs = 100;
    timing.serverMonitorIntervalMs = 200;

    // The application's controller makes its ports through the default backend: ours.
    auto ownBackend = backend;
    // The lambda holds its own shared pointer and not this object, so the backend lives as long as
    // the factory does. Each call hands out the same backend, which ties the application's ports
    // to this world's device.
    MidiBackend::setDefaultFactory ([ownBackend]
                                    { return std::static_pointer_cast<MidiBackend> (ownBackend); });

    model.unplugWith (ports);
    DeviceProfiles::apply (setup.profile, model, device);
    // The application reads a module's texts in the user's language; a Japanese user's device
    // carries the Japanese chunks.
    if (setup.language == "ja")
        model.flash().putFile (DeviceProfiles::moduleFileName, VfxFileBuilder()
                                                                   .effectId (DeviceProfiles::moduleEffectId)
                                                                   .names ("PROFILE", "PROFILE")
                                                                   .japanese()
                                                                   .bytes());

    if (setup.profile.kind == DeviceProfiles::Kind::Embedded)
        model.patches().setRequestedDumpFlag (1);
    if (setup.irSlots)
    {
        // Each slot is an installed record of the IR category; the first ones FACTORY, the rest USER.
        std::vector<DeviceEffectEngine::ParamRecord> records;
        // The module takes record 0, so IR slot i is record i + 1. The names in info have no such
        // offset: they start at slot 0.
        records.push_back ({ DeviceProfiles::moduleFileName, 0, {} });
        DeviceEffectEngine::IrInfo info;
        info.slotCount = irSlotCount;
        info.flags = irFactoryCount;
        info.words.assign (4, 0xFFFFFFFFu);
        for (uint32_t i = 0; i < irSlotCount; ++i)
        {
            records.push_back ({ "IR_" + std::to_string (i), 0, {} });
            // Each slot needs an entry to keep the positions aligned. With two factory slots, 0
            // and 1 become "Factory 0" and "Factory 1", and the rest get empty names.
            info.names.push_back (i < irFactoryCount ? "Factory " + std::to_string (i) : std::string());
        }
        model.effects().setParamRecords (records);
        model.effects().setIrInfo (info);
    }

    if (setup.serverReachable)
        hosts = std::make_unique<ScopedHostSettings> (http.url ("/web/"), http.baseUrl());
    else
        hosts = std::make_unique<ScopedHostSettings> (refusingRoot, refusingRoot);

    // Runs for an unreachable server too, because it also puts the emulation icons in the cache.
    // The routes then exist, but the host roots set above point to the refusing port.
    serveEverything();
    if (setup.seededCache)
        seedCache();
    writeSettings();

    // Comes last, so the device's files, effects and patches are complete before it can be seen on
    // the ports.
    if (setup.pluggedAtStart)
        plug();
}

AppWorld::~AppWorld()
{
    // The device goes first, then the factory that leads to its backend; clearing the pointer lets
    // another world be built.
    ports.unplug();
    MidiBackend::setDefaultFactory ({});
    currentWorld = nullptr;
}

AppWorld& AppWorld::get()
{
    if (currentWorld == nullptr)
        throw std::logic_error ("no world");
    return *currentWorld;
}

void AppWorld::plug()
{
    ports.plug();
}

void AppWorld::unplug()
{
    ports.unplug();
}

std::string AppWorld::firmwareImage()
{
    std::string image (3000, '\0');
    // A fixed pattern, so a scenario can compare what the device received byte by byte. Values
    // wrap at 256: byte 0 is 1, byte 1 is 8, byte 36 is 253 and byte 37 is 260 - 256 = 4.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (char) (i * 7 + 1);
    return image;
}

std::vector<uint32_t> AppWorld::emulatableModelIds()
{
    return EmulationServerFixture::emulatableModelIds();
}

std::string AppWorld::emulationIconUrl (size_t index) const
{
    return EmulationServerFixture::emulationIconUrl (http, index);
}

juce::Colour AppWorld::emulationIconColour (size_t index)
{
    return EmulationServerFixture::emulationIconColour (index);
}

std::string AppWorld::modelVersionList() const
{
    std::vector<ServerFixtures::ModelVersion> versions;
    // Every device model gets the same entry, so an update is offered to all of them or to none.
    for (const auto id : DeviceProfiles::deviceIds())
        versions.push_back ({ id, setup.firmwareUpdate ? offeredFirmware : "1.10", setup.firmwareUpdate });
    return ServerFixtures::modelVersionList (versions);
}

std::string AppWorld::catalogue() const
{
    // Device models come first, then the emulatable ones not yet listed, so no id appears twice:
    // A, B joined with B, C gives A, B, C.
    std::vector<uint32_t> ids = DeviceProfiles::deviceIds();
    for (const auto id : emulatableModelIds())
        if (std::find (ids.begin(), ids.end(), id) == ids.end())
            ids.push_back (id);

    const auto emulatable = emulatableModelIds();
    std::string text = R"({"models":[)";
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // The position in the emulatable list doubles as the icon index. A model outside that list
        // gets the shared picture.
        const auto at = std::find (emulatable.begin(), emulatable.end(), ids[i]);
        const auto picture = at != emulatable.end() ? emulationIconUrl ((size_t) (at - emulatable.begin()))
                                                    : http.url ("/pictures/rkv9.png");
        // The JSON is joined by hand without escaping, so names and addresses must not contain
        // quotes or backslashes. The comma goes before each entry but the first.
        text += std::string (i > 0 ? "," : "") + R"({"modelId":")" + EmulationServerFixture::hexId (ids[i]) +
                R"(","modelName":")" + modelNameOf (ids[i]) + R"(","jpegImage":")" + picture +
                R"(","editor":true,"patch":true,"effects":[]})";
    }
    return text + "]}";
}

std::string AppWorld::emulatableModelList() const
{
    return EmulationServerFixture::emulatableModelList (http);
}

void AppWorld::serveEverything()
{
    http.setRoute ("/web/", Response::ok ("<html/>"));
    http.setRoute (
        archive + appVersionListName,
        Response::ok (
            R"({"apps":[{"appName":"Rigkeeper","appVersionMac":"7.2.0.124","appVersionWin":"0.0.0.1"}]})"));
    // The lists are built once, here; changing the setup afterwards would not alter what is
    // served.
    http.setRoute (archive + modelVersionListName, Response::ok (modelVersionList()));
    http.setRoute (archive + effectCatalogListName, Response::ok (catalogue()));
    http.setRoute (archive + midiPortNameListName,
                   Response::ok (std::string ("[\"") + SimulatedDevicePorts::defaultName + "\"]"));
    http.setRoute (archive + englishNewsListName, Response::ok (R"({"models":[]})"));
    http.setRoute (archive + japaneseNewsListName, Response::ok (R"({"models":[]})"));
    http.setRoute ("/pictures/rkv9.png",
                   Response::ok (asText (EmulationServerFixture::pngOf (510, 174, pictureColour))));

    http.setRoute (archive + "RKV/" + emulatableModelListName, Response::ok (emulatableModelList()));
    // Indices start at 0 but the served names at 1: model 0 has icon1.png, identity1.id and
    // Model1Patches.zip. These paths have to equal the addresses given in the fixture's model
    // list.
    for (size_t i = 0; i < emulatableModelIds().size(); ++i)
    {
        const auto icon = EmulationServerFixture::pngOf (120, 48, emulationIconColour (i));
        http.setRoute ("/emu/icon" + std::to_string (i + 1) + ".png", Response::ok (asText (icon)));
        // The menu lists only models whose icons are cached.
        Cache::Save (fileNameFromPath (emulationIconUrl (i)), icon);
        const auto n = std::to_string (i + 1);
        http.setRoute ("/emu/identity" + n + ".id", Response::ok (asText (ServerFixtures::identityFile())));
        http.setRoute ("/emu/Model" + n + "Patches.zip",
                       Response::ok (ZipFixture::build ({ { "patches/all.bin", "patch set " + n } })));
    }

    // Only the profile's own device has an image to download. It is served whether or not an
    // update is offered; the version list alone makes that difference.
    const auto modelName = modelNameOf (setup.profile.deviceId);
    http.setRoute (archive + "FirmwareUpdate/" + modelName + ".zip",
                   Response::ok (ZipFixture::build ({ { "firmware.bin", firmwareImage() } })));
}

// Stores the lists under the same names as serveEverything, without the archive path. The
// application version text is written out in both places, so a change to one belongs in the other.
void AppWorld::seedCache()
{
    Cache::Save (
        appVersionListName,
        juce::String (
            R"({"apps":[{"appName":"Rigkeeper","appVersionMac":"7.2.0.124","appVersionWin":"0.0.0.1"}]})"));
    Cache::Save (modelVersionListName, juce::String (modelVersionList()));
    Cache::Save (effectCatalogListName, juce::String (catalogue()));
    Cache::Save (midiPortNameListName,
                 juce::String (std::string ("[\"") + SimulatedDevicePorts::defaultName + "\"]"));
    Cache::Save (englishNewsListName, juce::String (R"({"models":[]})"));
    Cache::Save (japaneseNewsListName, juce::String (R"({"models":[]})"));
    Cache::Save (emulatableModelListName, juce::String (emulatableModelList()));
}

void AppWorld::writeSettings()
{
    if (setup.language.empty())
        return;
    // No delayed save: a timer made before JUCE's message loop exists would keep JUCE's timer
    // thread from ever starting.
    auto options = AppStartup::settingsOptions ("VORN Tonewright");
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (options);
    settings.setValue (languageKey, juce::String (setup.language));
    // With the delay at -1 no save happens by itself while the object lives. Its destructor would
    // save too, but could not report a failure; the explicit call lets the launch stop before the
    // application runs with the wrong language.
    if (!settings.saveIfNeeded())
        throw std::runtime_error ("cannot write the settings");
}
