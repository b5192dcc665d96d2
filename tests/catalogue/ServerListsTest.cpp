/*
 * Feeds hand-written JSON lists to a ServerConnection and checks what it stores, what it tells its
 * listener and what it requests. Each text goes straight into a process method, so no list is
 * downloaded; only the modules and icons that a catalogue names are fetched, from a loopback
 * server whose routes must be set before the catalogue is processed. Processing a catalogue starts
 * loads on other threads and waits a limited time for them before the listener is told. Device
 * icons are outside that wait, so tests that check them join the workers first. Module records can
 * be shared between models, which is why module names are made unique.
 */
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/server/Cache.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/VfxModuleFiles.h"
#include "constants/Timing.h"
#include "support/DebugLogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/VfxFileBuilder.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;

// Appends a counter shared by the whole test process, so "Comp" may become "Comp0" and the next
// call's "Drive" becomes "Drive1". A repeated name could lead to a module record that an earlier
// use had already set up.
std::string unique (const std::string& name)
{
    static std::atomic<int> counter{ 0 };
    return name + std::to_string (counter++);
}

// Records what the connection announces. The two version counters are atomic and need no lock; the
// other data is changed under the mutex. Tests read it without the mutex, after the process call
// has returned.
class CountingListener : public ConnectionListener
{
public:
    void appVersionsReceived() override { ++appVersions; }
    void modelVersionsReceived() override { ++modelVersions; }
    void serverInfoReceived() override
    {
        std::lock_guard<std::mutex> guard (lock);
        ++serverInfo;
        // The hook runs while the mutex is held, and std::mutex is not recursive, so a hook must
        // not take the lock again. The count is already raised when it runs.
        if (onServerInfo)
            onServerInfo();
    }
    void newsReceived (juce::ValueTree tree) override
    {
        std::lock_guard<std::mutex> guard (lock);
        // A ValueTree is a reference to shared data, so this stores the sent tree itself and not a
        // snapshot of it.
        news.push_back (tree);
    }

    std::atomic<int> appVersions{ 0 }, modelVersions{ 0 };
    int serverInfo = 0;
    std::vector<juce::ValueTree> news;
    std::function<void()> onServerInfo;
    std::mutex lock;
};

// Packs the module as the single entry of an archive. The entry has the same name for every
// module; only the route in serveModule carries the module's own name.
std::string moduleZip (const VfxFileBuilder& module)
{
    const auto bytes = module.bytes();
    // The string is built from a range and not from a C string, because module bytes may contain
    // zeros that would cut it short.
    return ZipFixture::build ({ { "module.vf2", std::string (bytes.begin(), bytes.end()) } });
}

// Passes only if the call throws a ServerStatus equal to Failed. A normal return is reported by
// ADD_FAILURE, which throws nothing itself, and an exception of another type leaves this function
// and fails the test in the framework.
void expectFailedStatus (const std::function<void()>& call)
{
    try
    {
        call();
        ADD_FAILURE() << "no ServerStatus thrown";
    }
    catch (ServerStatus s)
    {
        EXPECT_EQ (s, ServerStatus::Failed);
    }
}

class ServerListsTest : public ::testing::Test
{
protected:
    // The host settings take their addresses from the server, so the server must already be
    // running when they are built.
    ServerListsTest()
        : hosts (server.url ("/web/"), server.baseUrl())
    {
        connection.add (&listener);
    }

    // The listener is removed before any member is destroyed, so the connection holds no pointer
    // to it while the fixture is taken apart.
    ~ServerListsTest() override { connection.remove (&listener); }

    // Call this before processing the catalogue that names the module, because the load requests
    // this path at once. The base name is given without ".zip", which is added here.
    void serveModule (const std::string& baseName, const VfxFileBuilder& module)
    {
        server.setRoute ("/archive/TONE_WRIGHT/VFXF7_2/" + baseName + ".zip",
                         Response::ok (moduleZip (module)));
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the connection goes first, while the listener, the folders, the host settings
    // and the server that its threads may use still exist.
    LoopbackHttpServer server;
    ScopedHostSettings hosts;
    ScopedUserFolders folders;
    CountingListener listener;
    ServerConnection connection;
};
} // namespace

//==============================================================================
// Every processor refuses an empty text: that is how a missing cached list ends the loader.

TEST_F (ServerListsTest, EveryProcessorThrowsFailedForAnEmptyText)
{
    // The flags ask for notification where there is one, and still nothing may be announced: the
    // exception has to come before the listener is told.
    expectFailedStatus ([&] { connection.processAppVersion ({}, true); });
    expectFailedStatus ([&] { connection.processModelVersion ({}, true, true); });
    expectFailedStatus ([&] { connection.processMIDIPortNames ({}); });
    expectFailedStatus ([&] { connection.processServerInfo ({}, true); });
    expectFailedStatus ([&] { connection.processNewsInfo ({}, true); });
    expectFailedStatus ([&] { connection.processEmulatableModels ({}); });
    EXPECT_EQ (listener.serverInfo, 0);
}

//==============================================================================
// Application and firmware versions

TEST_F (ServerListsTest, AppVersionsPreferThisApplicationsEntry)
{
    // The matching entry stands second, so taking simply the first entry of the list would fail
    // here.
    connection.processAppVersion (R"({"apps":[{"appName":"Other","appVersionMac":"1.0","appVersionWin":"1.1"},
                                             {"appName":"Rigkeeper","appVersionMac":"7.3.0.1","appVersionWin":"7.3.0.2"}]})",
                                  true);
    EXPECT_EQ (connection.getAppVersionInfo().appName, "Rigkeeper");
    EXPECT_EQ (connection.getAppVersionInfo().appVersionMac, "7.3.0.1");
    EXPECT_EQ (connection.getAppVersionInfo().appVersionWin, "7.3.0.2");
    EXPECT_EQ (listener.appVersions, 1);

    connection.processAppVersion (
        R"({"apps":[{"appName":"Other","appVersionMac":"1.0"},{"appName":"Rigkeeper","appVersionMac":"7"}]})",
        false);
    EXPECT_EQ (connection.getAppVersionInfo().appVersionWin, "") << "a missing key reads as empty";
    EXPECT_EQ (listener.appVersions, 1) << "not told without notify";

    // Another application's entry says nothing about this one: no entry, no version.
    connection.processAppVersion (
        R"({"apps":[{"appName":"rigkeeper","appVersionMac":"1","appVersionWin":"2"},{"appName":"Third"}]})",
        true);
    EXPECT_EQ (connection.getAppVersionInfo().appName, "") << "names match exactly";
    EXPECT_EQ (connection.getAppVersionInfo().appVersionMac, "");
    EXPECT_EQ (connection.getAppVersionInfo().appVersionWin, "");
    EXPECT_EQ (listener.appVersions, 2) << "the list itself is still announced";

    DebugLogCapture log;
    // The capture has to exist before the call, since the warning is written during it.
    connection.processAppVersion ("not json", true);
    EXPECT_TRUE (log.contains ("WARNING: Unable to parse app version JSON!"));
    EXPECT_EQ (connection.getAppVersionInfo().appName, "") << "the list was cleared first";

    connection.processAppVersion (R"({"apps":[]})", true);
    // The count is still 2 after two calls with notify set, so neither the unreadable text nor the
    // empty array was announced.
    EXPECT_EQ (listener.appVersions, 2) << "an empty list tells nobody";
}

TEST_F (ServerListsTest, ModelVersionsReadHexIdsAndKeepTheFirstOfAnId)
{
    // The first two ids differ only in letter case and both mean 0x6E001000. The last entry gives
    // its update flag as text instead of a JSON boolean, and it must still read as true.
    connection.processModelVersion (R"({"models":[
        {"modelId":"6e001000","modelVersion":"1.10","update":true},
        {"modelId":"6E001000","modelVersion":"9.99","update":false},
        {"modelId":"zz","modelVersion":"2.0"},
        {"modelId":"","modelVersion":"2.0"},
        {"modelId":"6E002000","modelVersion":"2.00","update":"true"}]})",
                                    true, true);

    const auto first = connection.getModelVersionInfo (0x6E001000);
    EXPECT_EQ (first.modelId, 0x6E001000u);
    EXPECT_EQ (first.modelVersion, "1.10") << "lower-case digits give the same id; the first entry wins";
    EXPECT_TRUE (first.update);
    EXPECT_EQ (connection.getModelVersionInfo (0x6E002000).modelVersion, "2.00");
    EXPECT_TRUE (connection.getModelVersionInfo (0x6E002000).update);

    // An unknown id gives an empty record and no error, so a caller recognises a miss by the model
    // id 0.
    const auto unknown = connection.getModelVersionInfo (0x12345678);
    EXPECT_EQ (unknown.modelId, 0u);
    EXPECT_EQ (unknown.modelVersion, "");
    EXPECT_FALSE (unknown.update);
    EXPECT_EQ (listener.modelVersions, 1);

    // With both flags false the new list is merged into the old one: 6E001000 keeps "1.10"
    // although "3.0" is offered, and 6E003000, which was not known, is added.
    connection.processModelVersion (R"({"models":[{"modelId":"6E001000","modelVersion":"3.0"},
                                                 {"modelId":"6E003000","modelVersion":"3.0"}]})",
                                    false, false);
    EXPECT_EQ (connection.getModelVersionInfo (0x6E001000).modelVersion, "1.10") << "kept without clearing";
    EXPECT_EQ (connection.getModelVersionInfo (0x6E003000).modelVersion, "3.0");

    DebugLogCapture log;
    // An object where the array belongs counts as unreadable. The old entries are gone all the
    // same, so a known id now reads as 0: clearing comes before parsing.
    connection.processModelVersion (R"({"models":{}})", true, true);
    EXPECT_TRUE (log.contains ("WARNING: Unable to parse model version JSON!"));
    EXPECT_EQ (connection.getModelVersionInfo (0x6E001000).modelId, 0u);
}

//==============================================================================
// MIDI port names

TEST_F (ServerListsTest, PortNamesGoToTheDeviceLink)
{
    // Keeps one element for each call of the handler, so its size shows whether a list was handed
    // on at all.
    std::vector<std::vector<std::string>> handed;
    connection.setPortNamesHandler ([&] (std::vector<std::string> names)
                                    { handed.push_back (std::move (names)); });

    // The number 7 is not dropped but handed on as the text "7", and the order of the list is
    // kept.
    connection.processMIDIPortNames (R"(["RKV-9", "VORN RKV", 7])");
    ASSERT_EQ (handed.size(), 1u);
    EXPECT_EQ (handed[0], (std::vector<std::string>{ "RKV-9", "VORN RKV", "7" }));

    connection.processMIDIPortNames ("[]");
    EXPECT_EQ (handed.size(), 1u) << "an empty list changes nothing";

    DebugLogCapture log;
    // Only a bare array is accepted. An object that wraps the names gives a warning and leaves the
    // handler uncalled.
    connection.processMIDIPortNames (R"({"names":["RKV"]})");
    EXPECT_TRUE (log.contains ("WARNING: Unable to parse MIDI ports JSON!"));
    EXPECT_EQ (handed.size(), 1u);

    connection.setPortNamesHandler (nullptr);
    connection.processMIDIPortNames (R"(["X"])"); // nobody to hand them to

    // The exception must stop inside processMIDIPortNames, because port names are one step of a
    // longer pass. Its text is kept behind a fixed prefix as the last error.
    connection.setPortNamesHandler ([] (std::vector<std::string>)
                                    { throw std::runtime_error ("no device link"); });
    EXPECT_NO_THROW (connection.processMIDIPortNames (R"(["Y"])")) << "a failing handler fails no pass";
    EXPECT_EQ (connection.getLastError(), "The MIDI port name handler failed: no device link");
}

//==============================================================================
// The catalogue

TEST_F (ServerListsTest, CatalogueMakesModelsAndLoadsTheirEffectsBeforeTelling)
{
    const auto comp = unique ("Comp"), drive = unique ("Drive");
    // The header names differ from the catalogue's on purpose, so the checks below can tell which
    // of the two sources a record's name came from.
    serveModule (comp, VfxFileBuilder().effectId (0x01000010).names ("HeaderComp", "COMP"));
    serveModule (drive, VfxFileBuilder().effectId (0x02000020).names ("HeaderDrive", "OD"));
    server.setRoute ("/icons/RKV/" + comp + ".zip",
                     Response::ok (ZipFixture::build ({ { "i.VKM", "icon" } })));

    // At the moment of telling, every load must be over.
    bool allFinished = false;
    // The flag starts as false and is set to true only in here, so the later check also proves
    // that the hook ran. One unfinished load turns it back to false for good.
    listener.onServerInfo = [&]
    {
        allFinished = true;
        for (auto* model : connection.getServerModels())
            for (auto* effect : model->effects.snapshot())
                allFinished = allFinished && effect->isLoadFinished();
    };

    DebugLogCapture log;
    // The three effects cover a name with ".zip" and a catalogue name, a name without ".zip" and
    // an empty catalogue name, and a module for which the server has no route. The type "2000020"
    // lacks its leading zero and must still read as 0x02000020.
    const std::string list = R"({"vfx_url":"ignored","models":[{"modelId":"6E001000","modelName":"RKV-9",
        "jpegImage":"http://host/rkv9.jpg","editor":true,"patch":false,
        "coloricon_url":")" + server.url ("/icons/RKV") +
                             R"(","coloricon_extension":"VKM","ir_processload":12.5,
        "effects":[{"fileName":")" +
                             comp + R"(.zip","typename":"Compressor","version":"1.2.3","type":"01000010"},
                   {"fileName":")" +
                             drive + R"(","typename":"","version":"2.0","type":"2000020"},
                   {"fileName":")" +
                             unique ("Absent") + R"(","version":"1.0","type":"0"}]}]})";
    connection.processServerInfo (list, true);

    EXPECT_EQ (listener.serverInfo, 1);
    EXPECT_TRUE (allFinished);
    EXPECT_TRUE (log.contains ("Processing data for model RKV-9 [0x6E001000] <icon: VKM, colorIconUrl: " +
                               server.url ("/icons/RKV") + ">"));

    auto* model = connection.findModelById (0x6E001000);
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (connection.findModelByName ("RKV-9"), model);
    // Unlike the hexadecimal ids, for which letter case does not matter, names are compared as
    // written.
    EXPECT_EQ (connection.findModelByName ("rkv-9"), nullptr) << "names match exactly";
    EXPECT_EQ (model->jpegImage, "http://host/rkv9.jpg");
    EXPECT_TRUE (model->editor);
    EXPECT_FALSE (model->patch);
    EXPECT_FLOAT_EQ (model->ir_processload, 12.5f);
    ASSERT_EQ (model->effects.snapshot().size(), 3u);

    const auto* c = model->effects.snapshot()[0];
    EXPECT_EQ (c->fileName, comp + ".zip");
    // Each further part of the version is worth a factor of 100: "1.2.3" gives (1 * 100 + 2) * 100
    // + 3 = 10203. With two parts, "2.0" gives 2 * 100 + 0 = 200.
    EXPECT_EQ (c->version, 10203u);
    EXPECT_EQ (c->versionText, "1.2.3");
    EXPECT_EQ (c->expectedId, 0x01000010u);
    EXPECT_EQ (c->name, "Compressor") << "the catalogue's name wins over the header's";
    EXPECT_EQ (c->icon.iconExtension, "VKM");
    // The folder is the last part of the icon address, so "/icons/RKV" gives "RKV".
    EXPECT_EQ (c->icon.iconFolder, "RKV");
    EXPECT_EQ (c->loadState.load(), (uint32_t) VfxEffect::loaded);

    const auto* d = model->effects.snapshot()[1];
    EXPECT_EQ (d->name, "HeaderDrive") << "no catalogue name: the header's";
    EXPECT_EQ (d->expectedId, 0x02000020u);
    EXPECT_EQ (d->version, 200u);
    EXPECT_EQ (model->effects.snapshot()[2]->loadState.load(), (uint32_t) VfxEffect::failed)
        << "a failed load counts as finished and does not fail the catalogue";

    // The device icon threads are not waited for; they end with the connection at the latest.
    VfxEffect::joinWorkers();
    // This may be read only after the join, since the icon thread fills it in. The path is built
    // from the extension, the icon folder and the module's base name; the entry's own name "i.VKM"
    // plays no part in it.
    EXPECT_EQ (c->icon.deviceIconPath,
               getDataFolder (Cache::ContentType::Library) + "VKM/RKV/" + comp + ".VKM");
}

TEST_F (ServerListsTest, ManyModulesLoadAtOnceIntoAnEmptyLibrary)
{
    // Every loader and icon thread starts together and unpacks into folders that do not exist yet.
    std::string effects;
    std::vector<std::string> names;
    // Each of the 12 modules gets three routes, for the module, its SVG and its device icon, so up
    // to 36 archives are fetched and unpacked side by side.
    for (int i = 0; i < 12; ++i)
    {
        names.push_back (unique ("Many"));
        serveModule (names.back(), VfxFileBuilder().generationMask (4));
        server.setRoute ("/archive/TONE_WRIGHT/ColorSvg/" + names.back() + ".zip",
                         Response::ok (ZipFixture::build ({ { "x.svg", "<svg/>" } })));
        server.setRoute ("/icons/M/" + names.back() + ".zip",
                         Response::ok (ZipFixture::build ({ { "x.VKM", "icon" } })));
        // The comma goes before every entry but the first, because JSON allows none after the
        // last.
        effects += (i > 0 ? "," : "") + std::string (R"({"fileName":")") + names.back() + R"("})";
    }
    connection.processServerInfo (
        R"({"models":[{"modelId":"1","modelName":"M","coloricon_extension":"VKM","coloricon_url":")" +
            server.url ("/icons/M") + R"(","effects":[)" + effects + "]}]}",
        true);
    // processServerInfo waits for the module loads but not for the device icons, so the icon paths
    // can be checked only after this.
    VfxEffect::joinWorkers();

    for (auto* effect : connection.findModelById (1)->effects.snapshot())
    {
        SCOPED_TRACE (effect->fileName);
        EXPECT_EQ (effect->loadState.load(), (uint32_t) VfxEffect::loaded);
        EXPECT_FALSE (effect->icon.svgPath.empty());
        EXPECT_FALSE (effect->icon.deviceIconPath.empty());
    }
    // "-" is what is read when no error was recorded. A folder that two threads tried to create at
    // once would show up here if it had failed one of them.
    EXPECT_EQ (connection.getLastError(), "-");
}

TEST_F (ServerListsTest, KnownModelsKeepTheirFirstDataAndNewOnesAreAppended)
{
    const auto first = unique ("First"), later = unique ("Later");
    serveModule (first, VfxFileBuilder());
    serveModule (later, VfxFileBuilder());
    // Builds a catalogue of one model with one effect, so that each call below differs only in id,
    // name and module.
    const auto catalogue = [] (const std::string& id, const std::string& name, const std::string& effect)
    {
        return R"({"models":[{"modelId":")" + id + R"(","modelName":")" + name +
               R"(","effects":[{"fileName":")" + effect + R"(","version":"1.0"}]}]})";
    };

    // The second call repeats the id in lower case and finds the known model, so neither the new
    // name nor the new effect is taken. The third has a new id and is appended. The fourth has an
    // id that is not hexadecimal and makes no model, and the fifth has no models at all.
    connection.processServerInfo (catalogue ("6E001000", "RKV-9", first), true);
    connection.processServerInfo (catalogue ("6e001000", "Renamed", later), true);
    connection.processServerInfo (catalogue ("6E00A000", "RKV-X", later), true);
    connection.processServerInfo (R"({"models":[{"modelId":"nothex","modelName":"Bad"}]})", true);
    connection.processServerInfo (R"({"vfx_url":""})", true);

    EXPECT_EQ (listener.serverInfo, 5) << "told every time, also for an empty catalogue";
    // Five catalogues leave two models, in the order in which they were first seen.
    const auto models = connection.getServerModels();
    ASSERT_EQ (models.size(), 2u);
    EXPECT_EQ (models[0]->modelName, "RKV-9");
    ASSERT_EQ (models[0]->effects.snapshot().size(), 1u) << "the second list's effects are not read";
    EXPECT_EQ (models[0]->effects.snapshot()[0]->getFileBaseName(), first);
    EXPECT_EQ (models[1]->modelName, "RKV-X");
    EXPECT_EQ (connection.findModelByName ("Bad"), nullptr);
}

TEST_F (ServerListsTest, EntriesWithNamesThatCannotBeFileNamesAreSkipped)
{
    const auto good = unique ("Good"), other = unique ("Other");
    serveModule (good, VfxFileBuilder());
    serveModule (other, VfxFileBuilder());
    // Models 1 and 2 have odd names but valid modules. Model 3 has a plain name, an icon address
    // ending in ".." and four bad module names before the good one, so a bad entry must not end
    // the reading of the list.
    connection.processServerInfo (R"({"models":[
        {"modelId":"1","modelName":"../Escape","effects":[{"fileName":")" +
                                      good + R"("}]},
        {"modelId":"2","modelName":"","effects":[{"fileName":")" +
                                      other + R"("}]},
        {"modelId":"3","modelName":"RKV-9","coloricon_url":"http://host/icons/..","coloricon_extension":"VKM",
         "effects":[{"fileName":"../../evil.zip"},{"typename":"No File"},{"fileName":".zip"},{"fileName":"a\\b"},
                    {"fileName":")" + good +
                                      R"("}]}]})",
                                  true);

    // A model's name becomes no path here: the model stays, so that the device's catalogue and
    // firmware can still be looked up by its id.
    const struct
    {
        uint32_t id;
        std::string name, effect;
    } kept[] = { { 1, "../Escape", good }, { 2, "", other } };
    for (const auto& k : kept)
    {
        SCOPED_TRACE (k.id);
        auto* model = connection.findModelById (k.id);
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (model->modelName, k.name);
        const auto effects = model->effects.snapshot();
        ASSERT_EQ (effects.size(), 1u);
        EXPECT_EQ (effects[0]->getFileBaseName(), k.effect);
        EXPECT_EQ (effects[0]->loadState.load(), (uint32_t) VfxEffect::loaded);
    }

    auto* model = connection.findModelById (3);
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (model->effects.snapshot().size(), 1u) << "only the plain module name is kept";
    EXPECT_EQ (model->effects.snapshot()[0]->getFileBaseName(), good);

    // The errors are searched as a whole and not by position, so this does not depend on the order
    // in which they were recorded.
    const auto errors = connection.getErrors();
    const auto recorded = [&] (const std::string& text)
    { return std::find (errors.begin(), errors.end(), text) != errors.end(); };
    // The message shows the name after ".zip" was taken off. That is why ".zip" alone, like an
    // entry without a file name, is reported as an empty name.
    EXPECT_TRUE (recorded ("Skipped effect module with an invalid name: \"../../evil\""));
    EXPECT_TRUE (recorded ("Skipped effect module with an invalid name: \"\""));
    EXPECT_TRUE (recorded ("Skipped effect module with an invalid name: \"a\\b\""));
    EXPECT_TRUE (recorded ("Skipped icon folder of model RKV-9 with an invalid name: \"..\""));
    // The refusal must come before any request: no path that reached the server may contain "..".
    for (const auto& path : server.servedPaths())
        EXPECT_EQ (path.find (".."), std::string::npos) << path;
}

TEST_F (ServerListsTest, TheWaitForLoadsReadsModelListsThatOthersAddTo)
{
    // The controller adds registry records to a model's list while a later catalogue goes over every
    // model's list to wait for its loads.
    const auto held = unique ("Held");
    serveModule (held, VfxFileBuilder());
    connection.processServerInfo (
        R"({"models":[{"modelId":"1","modelName":"M","effects":[{"fileName":")" + held + R"("}]}]})", true);
    auto* model = connection.findModelById (1);
    ASSERT_NE (model, nullptr);

    // Static, so that a repeated run of this test in one process goes on with fresh ids and does
    // not meet its earlier records.
    static std::atomic<uint32_t> ids{ 0x7D000000 };
    VfxEffectList maker;
    std::vector<VfxEffect*> extra;
    for (int i = 0; i < 40; ++i)
    {
        // The records are made through a separate list, so the model's own list does not contain
        // them until the adder thread looks them up.
        auto* record = maker.getOrCreate (unique ("Extra"), 100);
        record->effectId = ids++;
        record->loadState = VfxEffect::failed; // finished: the wait does not stop at them
        extra.push_back (record);
    }

    std::atomic<bool> done{ false };
    std::thread adder (
        [&]
        {
            // The flag is tested only between rounds. A round that has begun always takes its 40
            // records out again, so the model's list is back to its one module when the thread
            // ends.
            while (!done)
            {
                // With true as the last argument the lookup also puts the record into this list,
                // which is what the wait must cope with while it reads.
                for (auto* record : extra)
                    model->effects.findById (record->effectId, 0, true);
                for (auto* record : extra)
                    model->effects.remove (record);
            }
        });
    // Even an empty catalogue makes the connection go over the lists of all known models, so each
    // of the 50 calls is a chance to collide with the adder.
    for (int i = 0; i < 50; ++i)
        connection.processServerInfo (R"({"models":[]})", true);
    done = true;
    adder.join();

    // One call made the model and 50 came from the loop, which gives 51.
    EXPECT_EQ (listener.serverInfo, 51);
    EXPECT_EQ (model->effects.snapshot().size(), 1u);
}

TEST_F (ServerListsTest, TheWaitForLoadsIsBounded)
{
    const auto slow = unique ("Slow");
    // The server takes the request but holds back its answer, so this load cannot finish by
    // itself.
    server.setRoute ("/archive/TONE_WRIGHT/VFXF7_2/" + slow + ".zip", Response::stallBeforeAnswer());
    // The wait of 100 ms is well below the 500 ms set for the connection, so it is the wait that
    // runs out first.
    Timing::get().effectLoadWaitMs = 100;
    Timing::get().httpConnectTimeoutMs = 500;

    connection.processServerInfo (
        R"({"models":[{"modelId":"1","modelName":"M","effects":[{"fileName":")" + slow + R"("}]}]})", true);
    EXPECT_EQ (listener.serverInfo, 1) << "told after the limit, with the load still under way";
    EXPECT_EQ (connection.getLastError(), "Effect modules still loading after the wait for the catalogue");
    // Lets the held request go on, so that its loader thread is not left waiting for the server
    // during teardown.
    server.releaseStalls();
}

TEST_F (ServerListsTest, StopEndsTheWaitForLoads)
{
    const auto slow = unique ("Slow");
    server.setRoute ("/archive/TONE_WRIGHT/VFXF7_2/" + slow + ".zip", Response::stallBeforeAnswer());

    // The stop has to come from a second thread, because the test's own thread is blocked in
    // processServerInfo until the wait ends.
    std::thread stopper (
        [&]
        {
            // Once the request has arrived, the load is known to be under way. A stop before that
            // could end the call without testing the wait.
            server.waitForRequests (1);
            connection.stop();
        });
    expectFailedStatus (
        [&]
        {
            connection.processServerInfo (
                R"({"models":[{"modelId":"1","modelName":"M","effects":[{"fileName":")" + slow + R"("}]}]})",
                true);
        });
    stopper.join();
    // A stopped wait ends in Failed and leaves the listener untold, unlike a wait that runs out,
    // which still announces the catalogue.
    EXPECT_EQ (listener.serverInfo, 0);
}

TEST_F (ServerListsTest, ASharedRecordKeepsTheDataOfTheEntryThatSetItUp)
{
    // Once a record loads (or has loaded), its loader and its device icon fetch read the folder and
    // address it was set up with, so a later model naming the same module changes nothing.
    const auto loaded = unique ("Loaded"), loading = unique ("Loading");
    // One module loads normally and the other is held by the server, so the second catalogue meets
    // one record that is finished and one that is still loading.
    serveModule (loaded, VfxFileBuilder());
    server.setRoute ("/archive/TONE_WRIGHT/VFXF7_2/" + loading + ".zip", Response::stallBeforeAnswer());
    for (const auto& name : { loaded, loading })
        server.setRoute ("/icons/A/" + name + ".zip",
                         Response::ok (ZipFixture::build ({ { "x.VKM", "icon" } })));
    // Two catalogues wait at most 50 ms each for the held module, about 100 ms together. That is
    // far below the 2000 ms limit, so the load is still running when the second one is read.
    Timing::get().effectLoadWaitMs = 50;
    Timing::get().httpConnectTimeoutMs = 2000;

    // The models differ in id, icon folder and type name but name the same two modules. Folder B
    // has no route, since nothing should ask for it.
    const auto catalogue = [&] (const std::string& id, const std::string& folder, const std::string& typeName)
    {
        return R"({"models":[{"modelId":")" + id + R"(","modelName":"M)" + id +
               R"(","coloricon_extension":"VKM",
            "coloricon_url":")" +
               server.url ("/icons/" + folder) + R"(","effects":[
            {"fileName":")" +
               loaded + R"(","typename":")" + typeName + R"(","version":"1.0","type":"01000010"},
            {"fileName":")" +
               loading + R"(","typename":")" + typeName + R"(","version":"1.0","type":"0"}]}]})";
    };
    connection.processServerInfo (catalogue ("1", "A", "First"), true);
    connection.processServerInfo (catalogue ("2", "B", "Second"), true);

    for (size_t i = 0; i < 2; ++i)
    {
        auto* record = connection.findModelById (1)->effects.snapshot().at (i);
        SCOPED_TRACE (record->fileName);
        // The pointers are compared, not the contents: both models must hold the very same record.
        EXPECT_EQ (connection.findModelById (2)->effects.snapshot().at (i), record)
            << "one record for both models";
        EXPECT_EQ (record->name, "First");
        EXPECT_EQ (record->icon.iconFolder, "A");
        EXPECT_EQ (record->icon.iconUrl, server.url ("/icons/A"));
    }
    // The stalled answer is released before the join; in the other order the join would have to
    // sit out the held request.
    server.releaseStalls();
    VfxEffect::joinWorkers();

    const auto paths = server.servedPaths();
    // rfind with position 0 can match only at the start, so this counts the paths that begin with
    // "/icons/B/".
    EXPECT_EQ (std::count_if (paths.begin(), paths.end(),
                              [] (const std::string& p) { return p.rfind ("/icons/B/", 0) == 0; }),
               0)
        << "no second icon fetch";
    EXPECT_EQ (connection.findModelById (1)->effects.snapshot().at (0)->icon.deviceIconPath,
               getDataFolder (Cache::ContentType::Library) + "VKM/A/" + loaded + ".VKM");
}

//==============================================================================
// News

TEST_F (ServerListsTest, NewsBecomesATreeOfModelsAndPatchGroups)
{
    // The first model has every section, with an empty one among them. The second has an odd id
    // and an empty update list, and the third has only a name.
    connection.processNewsInfo (R"({"models":[
        {"modelId":"6E001000","modelName":"RKV-9",
         "LatestUpdate":[{"date":"2024-01-02","url":"http://news/1"},{"date":"older","url":"http://news/0"}],
         "CreatorPatches":[{"name":"Lead","url":"http://p/lead.zip"}],
         "FactoryPatches":[]},
        {"modelId":"6e00-20zz","modelName":"Other","LatestUpdate":[]},
        {"modelName":"Bare"}]})",
                                true);

    ASSERT_EQ (listener.news.size(), 1u);
    const auto root = listener.news[0];
    EXPECT_EQ (root.getType().toString(), "root");
    EXPECT_EQ (root["name"].toString(), "root");
    ASSERT_EQ (root.getNumChildren(), 3);

    const auto rkv = root.getChild (0);
    EXPECT_EQ (rkv.getType().toString(), "ModelTree");
    EXPECT_EQ ((int) rkv["modelid"], (int) 0x6E001000);
    EXPECT_EQ (rkv["name"].toString(), "RKV-9");
    // The first entry of LatestUpdate also supplies the model's default address; the array's order
    // decides, not the dates.
    EXPECT_EQ (rkv["defaultUrl"].toString(), "http://news/1");
    ASSERT_EQ (rkv.getNumChildren(), 3);

    const auto latest = rkv.getChild (0);
    EXPECT_EQ (latest.getType().toString(), "LatestUpdate");
    EXPECT_EQ (latest["name"].toString(), "LATEST UPDATE");
    ASSERT_EQ (latest.getNumChildren(), 1) << "only the first update";
    EXPECT_EQ (latest.getChild (0).getType().toString(), "UpdateDate");
    EXPECT_EQ (latest.getChild (0)["name"].toString(), "2024-01-02");
    EXPECT_EQ (latest.getChild (0)["url"].toString(), "http://news/1");

    const auto creator = rkv.getChild (1);
    EXPECT_EQ (creator.getType().toString(), "CreatorPatchesTree");
    EXPECT_EQ (creator["name"].toString(), "CREATOR PATCHES");
    ASSERT_EQ (creator.getNumChildren(), 1);
    EXPECT_EQ (creator.getChild (0).getType().toString(), "Patch");
    EXPECT_EQ (creator.getChild (0)["name"].toString(), "Lead");
    EXPECT_EQ (creator.getChild (0)["url"].toString(), "http://p/lead.zip");

    const auto factory = rkv.getChild (2);
    EXPECT_EQ (factory.getType().toString(), "CreatorPatchesTree") << "the same type; told apart by name";
    EXPECT_EQ (factory["name"].toString(), "VORN FACTORY PATCHES");
    EXPECT_EQ (factory.getNumChildren(), 0) << "an empty array still gives its group";

    const auto other = root.getChild (1);
    // The id "6e00-20zz" loses "-" and "zz" and reads as 0x6E0020. The catalogue is stricter:
    // there an id that is not hexadecimal makes no model.
    EXPECT_EQ ((int) other["modelid"], (int) 0x6E0020) << "non-hex characters are skipped";
    // An empty update list still gives its group with one date node, whose name and address are
    // empty, so whoever reads the tree finds the same shape.
    ASSERT_EQ (other.getNumChildren(), 1);
    EXPECT_EQ (other.getChild (0).getChild (0)["name"].toString(), "");
    EXPECT_EQ (other.getChild (0).getChild (0)["url"].toString(), "");
    EXPECT_TRUE (other.hasProperty ("defaultUrl"));

    // Without the LatestUpdate key there is neither a group nor a default address. A missing
    // section is thus told apart from an empty one.
    const auto bare = root.getChild (2);
    EXPECT_FALSE (bare.hasProperty ("defaultUrl"));
    EXPECT_EQ (bare.getNumChildren(), 0);

    connection.processNewsInfo ("{}", true);
    ASSERT_EQ (listener.news.size(), 2u);
    EXPECT_EQ (listener.news[1].getNumChildren(), 0) << "a tree without models is still sent";
    connection.processNewsInfo ("{}", false);
    EXPECT_EQ (listener.news.size(), 2u);
}
