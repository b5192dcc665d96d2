// The server connection against a loopback archive server that serves every list, module, icon and
// archive the system fetches: a download pass, then a restart offline that works from the cache.

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/server/Cache.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/VfxModuleFiles.h"
#include "constants/Timing.h"
#include "device/MidiManager.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/VfxFileBuilder.h"
#include "support/VirtualMidiBackend.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{
using Response = LoopbackHttpServer::Response;

// Starts and ends with a slash, since it is joined directly to relative paths both when routes are
// registered and when served paths are counted.
const std::string archive = "/archive/TONE_WRIGHT/";

std::string zipOne (const std::string& name, const std::string& data)
{
    return ZipFixture::build ({ { name, data } });
}

std::string moduleZip (const VfxFileBuilder& module)
{
    // Held in a local so that begin() and end() below belong to the same sequence.
    const auto bytes = module.bytes();
    // Built from an iterator range rather than a C string, so zero bytes inside the module
    // survive. The entry is called module.vf2 whatever name the outer zip is served under.
    return zipOne ("module.vf2", std::string (bytes.begin(), bytes.end()));
}

const std::string svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect width="24" height="24"/></svg>)";

/** Notes what it hears and lets the test wait for it; when the catalogue arrives it checks that every
    effect load is over, since that is when the device watch may start. */
class Listener : public ConnectionListener
{
public:
    // Keeps only a reference, so the connection must outlive the listener; the test declares the
    // connection first for that reason.
    explicit Listener (ServerConnection& c)
        : connection (c)
    {
    }

    // The status goes into the log as its enum number, so the strings the test waits for, such as
    // "status 2", depend on the enum's values.
    void connectionStatusChanged (ServerStatus s) override { note ("status " + std::to_string ((int) s)); }
    void appVersionsReceived() override { note ("app versions"); }
    void modelVersionsReceived() override { note ("model versions"); }
    void serverInfoReceived() override
    {
        // Starts true and is cleared by the first effect still loading, so a catalogue without
        // effects also counts as finished.
        bool finished = true;
        for (auto* model : connection.getServerModels())
            for (auto* effect : model->effects.snapshot())
                finished = finished && effect->isLoadFinished();
        // Stored before note() wakes a waiter, so a thread that has waited for "server info" or a
        // later event reads the value from this call.
        loadsFinishedAtServerInfo = finished;
        note ("server info");
    }
    void newsReceived (juce::ValueTree tree) override
    {
        {
            // The guard has its own scope because note() locks the same non-recursive mutex; still
            // holding it there would deadlock. Storing the tree before noting the event means
            // waitFor ("news") implies lastNews() has it.
            std::lock_guard<std::mutex> guard (lock);
            news = tree;
        }
        note ("news");
    }

    // Searches the whole log and consumes nothing, so an event heard before the call returns true
    // at once. Returns false if 20 seconds pass without it.
    bool waitFor (const std::string& event)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (20),
                                 [&]
                                 { return std::find (events.begin(), events.end(), event) != events.end(); });
    }

    // Returns a copy made under the lock, so the caller can search it while further events are
    // being appended.
    std::vector<std::string> heard()
    {
        std::lock_guard<std::mutex> guard (lock);
        return events;
    }

    juce::ValueTree lastNews()
    {
        std::lock_guard<std::mutex> guard (lock);
        return news;
    }

    // Atomic because the callback writes it and the test reads it without taking the mutex.
    std::atomic<bool> loadsFinishedAtServerInfo{ false };

private:
    // Appends under the lock and notifies after releasing it, so a woken waiter can take the mutex
    // immediately.
    void note (const std::string& event)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            events.push_back (event);
        }
        changed.notify_all();
    }

    ServerConnection& connection;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    juce::ValueTree news;
};

/** What one run of the connection produced, to compare a run from the cache with a run online. */
struct Snapshot
{
    struct Effect
    {
        std::string fileName, name, secondName, versionText, description, svgPath, deviceIconPath;
        uint32_t effectId = 0, loadState = 0;
        size_t parameters = 0;
        bool operator== (const Effect& o) const
        {
            // Both tie lists must name the same fields in the same order; a field added to the
            // struct but not here would differ between runs without failing the comparison.
            return std::tie (fileName, name, secondName, versionText, description, svgPath, deviceIconPath,
                             effectId, loadState, parameters) ==
                   std::tie (o.fileName, o.name, o.secondName, o.versionText, o.description, o.svgPath,
                             o.deviceIconPath, o.effectId, o.loadState, o.parameters);
        }
    };

    // Model name with its effects, in the order the connection reports them. Order counts in the
    // comparison and in the test's indexing: models[0].second[1] is the drive of the first model.
    std::vector<std::pair<std::string, std::vector<Effect>>> models;
    std::string news;
    std::vector<std::string> portNames;

    bool operator== (const Snapshot& o) const
    {
        return models == o.models && news == o.news && portNames == o.portNames;
    }
};

class ServerEndToEndTest : public ::testing::Test
{
protected:
    // Routes and timeouts are in place before the test body creates a connection. The host
    // settings need the loopback server's addresses, so the server has to be constructed first.
    ServerEndToEndTest()
        : hosts (server.url ("/web/"), server.baseUrl())
    {
        // Each limit is three seconds, well under the 20 that waitFor allows, which leaves room
        // for a timed-out request before a wait gives up.
        Timing::get().serverProbeTimeoutMs = 3000;
        Timing::get().httpConnectTimeoutMs = 3000;
        Timing::get().httpStallLimitMs = 3000;
        serveEverything();
    }

    /** Starts the connection as the application does: the listener registered, the server's port
        names handed to the device link's candidate list. */
    void start (ServerConnection& connection, Listener& listener)
    {
        // Registered before start() so that the first event, "status 0", is not missed.
        connection.add (&listener);
        // The lambda captures the fixture, which outlives every connection because those are
        // locals of the test body.
        connection.setPortNamesHandler ([this] (std::vector<std::string> names)
                                        { midi.setPortNames (std::move (names)); });
        connection.start();
    }

    void serveEverything()
    {
        // The one path that archiveRequests() leaves out, and the one that is later made to drop
        // its connections.
        server.setRoute ("/web/", Response::ok ("<html/>"));
        server.setRoute (
            archive + "AppVersion.lst",
            Response::ok (
                R"({"apps":[{"appName":"Rigkeeper","appVersionMac":"7.3.0.1","appVersionWin":"7.3.0.2"}]})"));
        server.setRoute (
            archive + "ModelVersion7_2.lst",
            Response::ok (R"({"models":[{"modelId":"6E001000","modelVersion":"1.20","update":true}]})"));
        // The plugged port "VORN RKV-9 MIDI 1" contains this name, so the device becomes available
        // once the list reaches the MIDI manager.
        server.setRoute (archive + "TonewrightMIDIPortName7.json", Response::ok (R"(["RKV-9 MIDI"])"));
        server.setRoute (archive + "AllVFX7_2.lst", Response::ok (catalogue()));
        server.setRoute (archive + "news/TW3Newsnav_e.txt",
                         Response::ok (R"({"models":[{"modelId":"6E001000","modelName":"RKV-9",
                             "LatestUpdate":[{"date":"2024-05-01","url":"http://news/rkv9"}],
                             "CreatorPatches":[{"name":"Lead","url":"http://news/lead.zip"}],"FactoryPatches":[]}]})"));

        // Modules: a second-generation compressor (with a colour icon), a drive, a chorus.
        server.setRoute (
            archive + "VFXF7_2/Comp.zip",
            Response::ok (moduleZip (VfxFileBuilder()
                                         .effectId (0x01000010)
                                         .generationMask (4)
                                         .names ("Comp", "COMP")
                                         .parameter ({ "Threshold", "Where it starts", true, false }))));
        // The description is the byte pair 82 A0, one Shift-JIS character; the test expects its
        // UTF-8 form, E3 81 82, after loading.
        server.setRoute (
            archive + "VFXF7_2/Drive.zip",
            Response::ok (moduleZip (
                VfxFileBuilder().effectId (0x02000020).names ("Drive", "OD").description ("\x82\xa0"))));
        server.setRoute (
            archive + "VFXF7_2/Chorus.zip",
            Response::ok (moduleZip (VfxFileBuilder().effectId (0x03000030).names ("Chorus", "CHO"))));
        // Only the compressor gets a colour icon route, matching the drive's expected empty
        // svgPath.
        server.setRoute (archive + "ColorSvg/Comp.zip", Response::ok (zipOne ("Comp.svg", svg)));
        for (const std::string base : { "Comp", "Drive" })
            server.setRoute (archive + "VKM/RKV9/" + base + ".zip",
                             Response::ok (zipOne (base + ".VKM", "device icon " + base)));

        // Emulation: the list and each model's picture, identity file and patch set.
        server.setRoute (archive + "RKV/EmulatableModel7_1.lst",
                         Response::ok (R"({"models":[
            {"modelId":"6E002000","modelName":"RKV-Lite","jpegImage":")" +
                                       server.url ("/emu/lite.jpg") + R"(",
             "identityInfo":")" + server.url ("/emu/lite.id") +
                                       R"(","allPatch":")" + server.url ("/emu/LitePatches.zip") +
                                       R"("}]})"));
        server.setRoute ("/emu/lite.jpg", Response::ok ("jpeg"));
        server.setRoute ("/emu/lite.id", Response::ok ("identity"));
        // The entry inside the zip is patches/all.bin, yet the test expects LitePatches.bin
        // locally: the stored file takes its name from the archive, not from the entry.
        server.setRoute ("/emu/LitePatches.zip", Response::ok (zipOne ("patches/all.bin", "patch set")));
    }

    // Both models list Comp.zip with the same version and type, which is what lets them share one
    // record and one download. The type strings are hexadecimal: "01000010" corresponds to the
    // module's effectId 0x01000010.
    std::string catalogue() const
    {
        // The icon address is spliced in at run time because it depends on the loopback server's
        // own address. "Compressor" replaces the module's name "Comp", while the drive's empty
        // typename leaves the module's "Drive" in place.
        return R"({"vfx_url":"","models":[
            {"modelId":"6E001000","modelName":"RKV-9","jpegImage":"http://pics/rkv9.jpg","editor":true,"patch":true,
             "coloricon_url":")" +
               server.url (archive + "VKM/RKV9") + R"(","coloricon_extension":"VKM","ir_processload":10,
             "effects":[{"fileName":"Comp.zip","typename":"Compressor","version":"1.0.0","type":"01000010"},
                        {"fileName":"Drive.zip","typename":"","version":"1.1","type":"02000020"}]},
            {"modelId":"6E002000","modelName":"RKV-Lite","coloricon_extension":"svg",
             "effects":[{"fileName":"Comp.zip","typename":"Compressor","version":"1.0.0","type":"01000010"},
                        {"fileName":"Chorus.zip","version":"2.0","type":"03000030"}]}]})";
    }

    Snapshot snapshot (ServerConnection& connection, Listener& listener)
    {
        // Joining first matters because deviceIconPath could otherwise be read before its fetch
        // has finished, making two runs differ by timing alone.
        VfxEffect::joinWorkers(); // the device icon fetches are not waited for by the catalogue
        Snapshot s;
        for (auto* model : connection.getServerModels())
        {
            std::vector<Snapshot::Effect> effects;
            // Filled by position, so the values must follow the field order of Snapshot::Effect;
            // seven neighbouring strings mean a swap would still compile.
            for (auto* e : model->effects.snapshot())
                effects.push_back ({ e->fileName, e->name, e->secondName, e->versionText, e->description,
                                     e->icon.svgPath, e->icon.deviceIconPath, e->effectId,
                                     e->loadState.load(), e->parameters.size() });
            s.models.emplace_back (model->modelName, effects);
        }
        // Kept as XML text so that the comparison is by content, not by which tree object holds
        // it.
        s.news = listener.lastNews().toXmlString().toStdString();
        // Read from the MIDI manager rather than the connection, so the comparison also covers the
        // port names handler.
        s.portNames = midi.getPortNames();
        return s;
    }

    // The probe of "/web/" is requested offline too, so it is filtered out; anything left,
    // including the "/emu/" paths, is a real fetch.
    std::vector<std::string> archiveRequests() const
    {
        std::vector<std::string> paths;
        for (const auto& path : server.servedPaths())
            if (path != "/web/")
                paths.push_back (path);
        return paths;
    }

    // Members are built in declaration order: the server precedes the host settings that use its
    // address, and the backend precedes the manager that receives it.
    LoopbackHttpServer server;
    ScopedHostSettings hosts;
    ScopedUserFolders folders;
    // Shared with the manager, and kept here so the test can plug ports in afterwards.
    std::shared_ptr<VirtualMidiBackend> ports = std::make_shared<VirtualMidiBackend>();
    MidiManager midi{ { "Unknown-test" }, ports };
};
} // namespace

TEST_F (ServerEndToEndTest, APassFillsTheCatalogueAndARestartOfflineRebuildsItFromTheCache)
{
    ports->plugInput ("VORN RKV-9 MIDI 1");
    ports->plugOutput ("VORN RKV-9 MIDI 1");
    // Without this starting point, the later check that the device is available would prove
    // nothing about the server's names.
    ASSERT_FALSE (midi.isDeviceAvailable()) << "the built-in candidate names do not match it";

    // Declared outside the block so that it outlives the first connection and can be compared with
    // the second run.
    Snapshot online;
    {
        ServerConnection connection;
        Listener listener (connection);
        start (connection, listener);

        ASSERT_TRUE (listener.waitFor ("status 2"));
        EXPECT_TRUE (listener.loadsFinishedAtServerInfo);
        const auto heard = listener.heard();
        // Compared as a whole vector, so a repeated, extra or reordered event fails as well as a
        // missing one.
        const std::vector<std::string> expected{ "status 0",    "status 1", "app versions", "model versions",
                                                 "server info", "news",     "status 2" };
        EXPECT_EQ (heard, expected);

        EXPECT_TRUE (midi.isDeviceAvailable()) << "the server's port names reached the candidate list";
        EXPECT_EQ (connection.getAppVersionInfo().appVersionMac, "7.3.0.1");
        EXPECT_EQ (connection.getModelVersionInfo (0x6E001000).modelVersion, "1.20");

        auto* rkv9 = connection.findModelById (0x6E001000);
        auto* lite = connection.findModelByName ("RKV-Lite");
        ASSERT_NE (rkv9, nullptr);
        ASSERT_NE (lite, nullptr);
        ASSERT_EQ (rkv9->effects.snapshot().size(), 2u);
        ASSERT_EQ (lite->effects.snapshot().size(), 2u);
        // Compares pointers: the models must hold the same object, not two equal copies.
        EXPECT_EQ (rkv9->effects.snapshot()[0], lite->effects.snapshot()[0])
            << "both models share the compressor's record";

        // Taken before the icon paths are checked, because snapshot() waits for the workers that
        // set them.
        online = snapshot (connection, listener);
        const auto library = getDataFolder (Cache::ContentType::Library);
        const auto& comp = online.models[0].second[0];
        EXPECT_EQ (comp.loadState, (uint32_t) VfxEffect::loaded);
        EXPECT_EQ (comp.name, "Compressor");
        EXPECT_EQ (comp.parameters, 1u);
        EXPECT_EQ (comp.svgPath, library + "SVG/Comp.svg") << "second generation: its colour icon";
        EXPECT_EQ (comp.deviceIconPath, library + "VKM/RKV9/Comp.VKM");
        const auto& drive = online.models[0].second[1];
        EXPECT_EQ (drive.name, "Drive");
        EXPECT_EQ (drive.description, "\xe3\x81\x82");
        EXPECT_EQ (drive.svgPath, "") << "first generation: no colour icon";
        EXPECT_EQ (online.models[1].second[1].loadState, (uint32_t) VfxEffect::loaded);
        EXPECT_EQ (online.models[1].second[1].deviceIconPath, "") << "that model uses no device icon files";
        EXPECT_NE (online.news.find ("http://news/rkv9"), std::string::npos);

        // These cached lists are what the offline restart is built from.
        for (const std::string list :
             { "AppVersion.lst", "ModelVersion7_2.lst", "TonewrightMIDIPortName7.json", "AllVFX7_2.lst",
               "news/TW3Newsnav_e.txt" })
            EXPECT_TRUE (Cache::Exists (list)) << list;
        const auto paths = server.servedPaths();
        EXPECT_EQ (std::count (paths.begin(), paths.end(), archive + "VFXF7_2/Comp.zip"), 1)
            << "one download for the shared record";

        // Emulation downloads with the server answering.
        EXPECT_TRUE (connection.DownloadEmulations().get());
        ASSERT_EQ (connection.getEmulatableModels().size(), 1u);
        EXPECT_EQ (connection.getEmulatableModels()[0]->localFile, "LitePatches.bin");
        EXPECT_TRUE (Cache::Exists ("lite.jpg"));
        EXPECT_TRUE (Cache::Exists ("lite.id"));
        EXPECT_EQ (Cache::GetFile ("LitePatches.bin").loadFileAsString(), "patch set");

        // Stopped first, then the listener is removed while it still exists; being declared later,
        // it is destroyed before the connection.
        connection.stop();
        connection.remove (&listener);
    }

    // The server goes away entirely; a new start works from the cache and the local files.
    server.clearRoutes();
    server.setRoute ("/web/", Response::dropped());
    // Cleared so that requests from the online pass do not count against the offline one.
    server.clearLog();
    // Puts back a name that matches no port, so availability in the second run has to come from
    // the cached port names.
    midi.setPortNames ({ "Unknown-test" });

    ServerConnection connection;
    Listener listener (connection);
    start (connection, listener);

    ASSERT_TRUE (listener.waitFor ("news"));
    EXPECT_TRUE (listener.loadsFinishedAtServerInfo);
    const auto heard = listener.heard();
    // Only presence is checked here, unlike the exact sequence of the online run.
    for (const std::string event : { "status 0", "server info", "news" })
        EXPECT_NE (std::find (heard.begin(), heard.end(), event), heard.end()) << event;
    ASSERT_TRUE (listener.waitFor ("status 3"));
    EXPECT_EQ (std::find (heard.begin(), heard.end(), "app versions"), heard.end())
        << "not told from the cache";
    EXPECT_EQ (std::find (heard.begin(), heard.end(), "model versions"), heard.end());

    const auto offline = snapshot (connection, listener);
    EXPECT_TRUE (offline == online) << "the same catalogue, port names and news from the cache";
    EXPECT_TRUE (midi.isDeviceAvailable());
    // Checked after snapshot() has joined the workers, so a late icon fetch would already be in
    // the log.
    EXPECT_TRUE (archiveRequests().empty()) << "modules and icons are read from the local files";

    EXPECT_TRUE (connection.DownloadEmulations().get()) << "the cached list";
    ASSERT_EQ (connection.getEmulatableModels().size(), 1u);
    EXPECT_EQ (connection.getEmulatableModels()[0]->modelName, "RKV-Lite");
    // Repeated after the emulation call, which must not have requested the list, picture, identity
    // file or patches again.
    EXPECT_TRUE (archiveRequests().empty());

    connection.stop();
    connection.remove (&listener);
}
