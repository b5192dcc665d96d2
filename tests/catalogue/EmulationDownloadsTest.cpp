/*
 * Runs ServerConnection::DownloadEmulations against a web server on the loopback interface and
 * checks the model list, the cache and the requests that were made. The fixture points the host
 * settings at that server, and a test sets up routes before it starts a run. A run probes /web/
 * first: with an answer it fetches the list and then the models' files, without one it falls back
 * on the cached list. The call returns a future, so results may be read only after get(). Two
 * tests skip the network and hand list text straight to processEmulatableModels.
 */
#include "catalogue/server/Cache.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "support/DebugLogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;

// The connection asks for exactly this path. Its last part is also the name under which the list
// is kept in the cache.
const std::string listPath = "/archive/TONE_WRIGHT/RKV/EmulatableModel7_1.lst";

// GoogleTest builds a new fixture for each test, so the routes and the connection's model list
// start afresh.
class EmulationDownloadsTest : public ::testing::Test
{
protected:
    EmulationDownloadsTest()
        : hosts (server.url ("/web/"), server.baseUrl())
    {
        Timing::get().serverProbeTimeoutMs = 2000;
        // This route answers the probe. Tests that go offline replace it with a dropped answer and
        // leave the other routes alone.
        server.setRoute ("/web/", Response::ok ("<html/>"));
    }

    // A list entry whose files lie on the loopback server under the model's letter.
    std::string entry (const std::string& id, const std::string& letter) const
    {
        // The raw strings spare the escapes for the JSON quotes, but id and letter go in
        // unescaped, so they must hold no quote or backslash. For letter A the archive is
        // /patches/A.zip, from which the cache name A.bin follows.
        return R"({"modelId":")" + id + R"(","modelName":"RKV-)" + letter + R"(","jpegImage":")" +
               server.url ("/pics/" + letter + ".jpg") + R"(","identityInfo":")" +
               server.url ("/ids/" + letter + ".id") + R"(","allPatch":")" +
               server.url ("/patches/" + letter + ".zip") + R"("})";
    }

    std::string list (const std::vector<std::string>& entries) const
    {
        std::string text = R"({"models":[)";
        // A comma goes before every entry but the first, so no entries give {"models":[]}, which
        // is still valid JSON.
        for (size_t i = 0; i < entries.size(); ++i)
            text += (i > 0 ? "," : "") + entries[i];
        return text + "]}";
    }

    void serveFiles (const std::string& letter)
    {
        server.setRoute ("/pics/" + letter + ".jpg", Response::ok ("picture " + letter));
        server.setRoute ("/ids/" + letter + ".id", Response::ok ("identity " + letter));
        // The archive holds a single entry, as a patch set must. Its name differs from the model's
        // on purpose: the unpacked file is named after the archive's address, not after the entry.
        server.setRoute (
            "/patches/" + letter + ".zip",
            Response::ok (ZipFixture::build ({ { "folder/patches.bin", "patches " + letter } })));
    }

    void serveTwoModels()
    {
        // The second id is in lower case, to show that ids are read as hexadecimal numbers in
        // either case.
        server.setRoute (listPath,
                         Response::ok (list ({ entry ("6E002000", "A"), entry ("6e003000", "B") })));
        serveFiles ("A");
        serveFiles ("B");
    }

    // Goes through getEmulatableModels, which leaves out unavailable models;
    // getAllEmulatableModels still has them. Comparing the two tells a failed model from one that
    // was never listed.
    std::vector<uint32_t> availableIds() const
    {
        std::vector<uint32_t> ids;
        for (auto* model : connection.getEmulatableModels())
            ids.push_back (model->modelId);
        return ids;
    }

    bool served (const std::string& path) const
    {
        const auto paths = server.servedPaths();
        return std::find (paths.begin(), paths.end(), path) != paths.end();
    }

    // Members are built in this order and destroyed in reverse. The server must come first because
    // the constructor takes the host addresses from it, and the connection last so that it goes
    // while the server, settings and folders still exist.
    LoopbackHttpServer server;
    ScopedHostSettings hosts;
    ScopedUserFolders folders;
    ServerConnection connection;
};
} // namespace

TEST_F (EmulationDownloadsTest, ReachableServerGivesTheListAndEveryModelsFiles)
{
    serveTwoModels();
    EXPECT_TRUE (connection.DownloadEmulations().get());

    EXPECT_EQ (availableIds(), (std::vector<uint32_t>{ 0x6E002000, 0x6E003000 }));
    const auto* a = connection.getEmulatableModels()[0];
    EXPECT_EQ (a->modelName, "RKV-A");
    EXPECT_EQ (a->localFile, "A.bin");

    EXPECT_TRUE (Cache::Exists ("EmulatableModel7_1.lst"));
    juce::MemoryBlock picture, identity;
    ASSERT_TRUE (Cache::LoadData ("A.jpg", picture));
    EXPECT_EQ (picture.toString(), "picture A");
    ASSERT_TRUE (Cache::LoadData ("B.id", identity));
    EXPECT_EQ (identity.toString(), "identity B");
    EXPECT_EQ (Cache::GetFile ("B.bin").loadFileAsString(), "patches B")
        << "the one entry, whatever its name";
}

TEST_F (EmulationDownloadsTest, ACachedPictureIsNotFetchedAgain)
{
    serveTwoModels();
    // Three bytes, without the terminating zero. The content differs from what the server offers,
    // so the check at the end can tell which copy survived.
    Cache::Save ("A.jpg", juce::MemoryBlock ("old", 3));
    EXPECT_TRUE (connection.DownloadEmulations().get());

    EXPECT_FALSE (served ("/pics/A.jpg"));
    EXPECT_TRUE (served ("/ids/A.id")) << "the identity file comes every time";
    EXPECT_TRUE (served ("/patches/A.zip"));
    EXPECT_TRUE (served ("/pics/B.jpg"));
    juce::MemoryBlock picture;
    ASSERT_TRUE (Cache::LoadData ("A.jpg", picture));
    EXPECT_EQ (picture.toString(), "old");
}

TEST_F (EmulationDownloadsTest, AModelWhoseFilesFailIsUnavailable)
{
    serveTwoModels();
    // The two models fail in different ways: A gets no identity file, while B's archive downloads
    // but holds two entries instead of one.
    server.setRoute ("/ids/A.id", Response::dropped());
    server.setRoute ("/patches/B.zip",
                     Response::ok (ZipFixture::build ({ { "one.bin", "1" }, { "two.bin", "2" } })));

    EXPECT_TRUE (connection.DownloadEmulations().get()) << "true although models failed";
    EXPECT_TRUE (availableIds().empty());
    EXPECT_FALSE (served ("/patches/A.zip")) << "steps after the failing one are not done";
    EXPECT_EQ (connection.getAllEmulatableModels().size(), 2u);
}

TEST_F (EmulationDownloadsTest, WhileTheServerIsFailedNoPatchSetArrives)
{
    serveTwoModels();
    // A Failed status stops neither the probe nor the list nor the identity files; it holds back
    // the patch archives alone, and without them no model becomes available.
    connection.setStatus (ServerStatus::Failed);
    EXPECT_TRUE (connection.DownloadEmulations().get());
    EXPECT_TRUE (served ("/ids/B.id"));
    EXPECT_FALSE (served ("/patches/B.zip"));
    EXPECT_TRUE (availableIds().empty());
    EXPECT_EQ (connection.getStatus(), ServerStatus::Failed) << "the run does not touch the status";
}

TEST_F (EmulationDownloadsTest, OfflineTheCachedListOffersEveryModel)
{
    server.setRoute ("/web/", Response::dropped());
    // Both entries carry the same id, and none of their files are in the cache. Offline, the
    // models are offered all the same.
    Cache::Save ("EmulatableModel7_1.lst",
                 juce::String (list ({ entry ("6E002000", "A"), entry ("6E002000", "C") })));

    EXPECT_TRUE (connection.DownloadEmulations().get());
    EXPECT_EQ (availableIds(), (std::vector<uint32_t>{ 0x6E002000, 0x6E002000 })) << "duplicates are kept";
    for (const auto& path : server.servedPaths())
        EXPECT_EQ (path, "/web/") << "nothing but the probe";
}

TEST_F (EmulationDownloadsTest, OfflineWithoutACacheKeepsTheListAsItWas)
{
    serveTwoModels();
    ASSERT_TRUE (connection.DownloadEmulations().get());
    // The first run stored the list in the cache. Deleting it leaves the offline run nothing to
    // read, so that run gives false and the two models from before stay.
    ASSERT_TRUE (Cache::GetFile ("EmulatableModel7_1.lst").deleteFile());

    server.setRoute ("/web/", Response::dropped());
    DebugLogCapture log;
    EXPECT_FALSE (connection.DownloadEmulations().get());
    EXPECT_TRUE (log.contains ("Unable to read cached emulations."));
    EXPECT_EQ (availableIds().size(), 2u);
}

TEST_F (EmulationDownloadsTest, AListThatCannotBeFetchedGivesFalseWithoutTheCache)
{
    Cache::Save ("EmulatableModel7_1.lst", juce::String (list ({ entry ("6E002000", "A") })));
    // The probe still succeeds here, which is what rules out the cache: the cached list serves
    // only when the probe fails, not when the list request does.
    for (auto response : { Response::empty(), Response::dropped() })
    {
        server.setRoute (listPath, response);
        EXPECT_FALSE (connection.DownloadEmulations().get());
        EXPECT_TRUE (connection.getAllEmulatableModels().empty()) << "the cached copy is not consulted";
    }
}

TEST_F (EmulationDownloadsTest, AListWithoutModelsEmptiesTheList)
{
    serveTwoModels();
    ASSERT_TRUE (connection.DownloadEmulations().get());

    // The answer is valid JSON, but "models" is a string and not an array. That counts as a
    // successful run with no models, unlike a failed fetch, which gives false.
    server.setRoute (listPath, Response::ok (R"({"models":"none"})"));
    DebugLogCapture log;
    EXPECT_TRUE (connection.DownloadEmulations().get());
    EXPECT_TRUE (log.contains ("WARNING: Unable to parse model version JSON!"));
    EXPECT_TRUE (connection.getAllEmulatableModels().empty());
}

TEST_F (EmulationDownloadsTest, EntriesAreReadAndNamesThatCannotBeFileNamesSkipped)
{
    // Eight entries go in and four come out. Dropped are the id that is not hexadecimal, the model
    // name with a slash, and the pictures whose last path part is ".." or empty. A missing patch
    // address does not drop an entry.
    connection.processEmulatableModels (R"({"models":[
        {"modelId":"6E002000","modelName":"RKV-A","jpegImage":"http://h/a.jpg","identityInfo":"http://h/a.id","allPatch":"http://h/p/A.zip"},
        {"modelId":"6E002001","modelName":"RKV-B","jpegImage":"b.jpg","identityInfo":"b.id","allPatch":"http://h/noext"},
        {"modelId":"6E002002","modelName":"RKV-C","jpegImage":"c.jpg","identityInfo":"c.id","allPatch":"x.tar.zip"},
        {"modelId":"xyz","modelName":"Bad id"},
        {"modelId":"1","modelName":"a/b","jpegImage":"p.jpg","identityInfo":"p.id","allPatch":"p.zip"},
        {"modelId":"2","modelName":"Up","jpegImage":"http://h/..","identityInfo":"p.id","allPatch":"p.zip"},
        {"modelId":"3","modelName":"NoPicture","jpegImage":"http://h/","identityInfo":"p.id","allPatch":"p.zip"},
        {"modelId":"4","modelName":"NoPatch","jpegImage":"p.jpg","identityInfo":"p.id"}]})");

    const auto models = connection.getAllEmulatableModels();
    ASSERT_EQ (models.size(), 4u);
    EXPECT_EQ (models[0]->identityInfo, "http://h/a.id");
    EXPECT_EQ (models[0]->allPatch, "http://h/p/A.zip");
    // The local name is the last path part with its last extension replaced by .bin, so x.tar.zip
    // gives x.tar.bin, and noext, having none, gives noext.bin.
    EXPECT_EQ (models[0]->localFile, "A.bin");
    EXPECT_EQ (models[1]->localFile, "noext.bin");
    EXPECT_EQ (models[2]->localFile, "x.tar.bin");
    EXPECT_EQ (models[3]->modelName, "NoPatch");
    EXPECT_EQ (models[3]->localFile, ".bin") << "a file name of its own, inside the cache";
    // Reading the list alone makes a model available; a download that fails later takes that away.
    EXPECT_TRUE (models[0]->available);

    const auto errors = connection.getErrors();
    for (const std::string text : { "Skipped emulatable model with an invalid name: \"a/b\"",
                                    "Skipped model picture with an invalid name: \"..\"",
                                    "Skipped model picture with an invalid name: \"\"" })
        EXPECT_NE (std::find (errors.begin(), errors.end(), text), errors.end()) << text;
}

TEST_F (EmulationDownloadsTest, RecordsHandedOutOutliveAReprocessedList)
{
    connection.processEmulatableModels (
        R"({"models":[{"modelId":"5","modelName":"Old","jpegImage":"a","identityInfo":"b","allPatch":"c"}]})");
    // Keeps a bare pointer across the second call, which replaces the whole list. Callers may hold
    // such pointers, so replaced records must stay alive as long as the connection is in use.
    auto* old = connection.getEmulatableModels().at (0);
    connection.processEmulatableModels (
        R"({"models":[{"modelId":"6","modelName":"New","jpegImage":"a","identityInfo":"b","allPatch":"c"}]})");
    EXPECT_EQ (old->modelName, "Old") << "still readable";
    EXPECT_EQ (connection.getEmulatableModels().at (0)->modelName, "New");
}

TEST_F (EmulationDownloadsTest, RunsNeverOverlap)
{
    serveTwoModels();
    // The handlers capture these locals by reference, so both futures must be finished before the
    // test body ends. They are atomic because requests may be handled on other threads.
    std::atomic<int> listFetches{ 0 }, patchSetsUnderWay{ 0 };
    std::atomic<bool> overlapped{ false };
    const auto zip = ZipFixture::build ({ { "p.bin", "p" } });

    server.setHandler (listPath,
                       [&] (const LoopbackHttpServer::Request&)
                       {
                           ++listFetches;
                           // A list request that arrives while a patch archive is being served
                           // means that the second run began before the first had ended.
                           if (patchSetsUnderWay > 0)
                               overlapped = true;
                           return Response::ok (list ({ entry ("6E002000", "A"), entry ("6E003000", "B") }));
                       });
    for (const std::string letter : { "A", "B" })
        server.setHandler ("/patches/" + letter + ".zip",
                           [&] (const LoopbackHttpServer::Request&)
                           {
                               ++patchSetsUnderWay;
                               // The pause holds the counter above zero long enough for an
                               // overlapping run to be noticed.
                               std::this_thread::sleep_for (std::chrono::milliseconds (100));
                               --patchSetsUnderWay;
                               return Response::ok (zip);
                           });

    auto first = connection.DownloadEmulations();
    auto second = connection.DownloadEmulations();
    EXPECT_TRUE (first.get());
    EXPECT_TRUE (second.get());
    // Two fetches show that the second call made a run of its own and did not just share the first
    // one's result.
    EXPECT_EQ (listFetches.load(), 2);
    EXPECT_FALSE (overlapped.load()) << "the second run's list came while the first run's tasks were busy";
    EXPECT_EQ (availableIds().size(), 2u);
}

TEST_F (EmulationDownloadsTest, ARunStillUnderWayEndsBeforeTheConnectionGoes)
{
    serveTwoModels();
    server.setRoute ("/patches/A.zip", Response::stallBeforeAnswer());
    Timing::get().httpConnectTimeoutMs = 300;

    // A connection of its own, because the fixture's one lives until after the test body and could
    // not be destroyed here.
    auto local = std::make_unique<ServerConnection>();
    auto result = local->DownloadEmulations();
    // With the probe and the list counted, four requests mean that the model files have been
    // started on, so the reset meets work in progress.
    ASSERT_TRUE (server.waitForRequests (4));
    local.reset(); // waits for the run, whose stalled download the stop cancels
    // A wait of zero seconds only asks for the state: the run must have ended by the time the
    // destructor returned.
    EXPECT_EQ (result.wait_for (std::chrono::seconds (0)), std::future_status::ready);
}
