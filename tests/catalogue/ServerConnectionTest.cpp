/*
 * Drives a real ServerConnection against an HTTP server on the loopback interface and checks what
 * it reports, requests and stores. Each test sets the server's routes, then starts the connection,
 * whose monitor probes the web root and, once that answers, has a pass download the lists from the
 * archive path. Callbacks arrive on the connection's own threads, so the tests wait on a recording
 * listener, and compare the full event history, the server's request log and the cache afterwards.
 * The fixture begins offline with short timeouts, and its member order lets the connection go
 * before the things it uses. Later tests call the fetch methods directly, with no threads started.
 */
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/Cache.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;

// Prefix of the list routes. The connection is given just the server's base URL, so this has to
// match the path it requests below that.
const std::string archive = "/archive/TONE_WRIGHT/";
const std::string webRoot = "/web/";

// Minimal lists in the servers' layouts.
const std::string appVersionList =
    R"({"apps":[{"appName":"Rigkeeper","appVersionMac":"7.2.0.124","appVersionWin":"7.2.0.124"}]})";
const std::string modelVersionList =
    R"({"models":[{"modelId":"6E001000","modelVersion":"1.10","update":true}]})";
const std::string portNameList = "[]";
const std::string catalogueList = R"({"vfx_url":"","models":[]})";
const std::string newsList = R"({"models":[]})";

// Route names below the archive path, which serve as cache keys too. Both news lists have the same
// text, so tests tell the languages apart by the path requested, not by the content.
const std::vector<std::pair<std::string, std::string>> allLists = {
    { "AppVersion.lst", appVersionList },
    { "ModelVersion7_2.lst", modelVersionList },
    { "TonewrightMIDIPortName7.json", portNameList },
    { "AllVFX7_2.lst", catalogueList },
    { "news/TW3Newsnav_e.txt", newsList },
    { "news/TW3Newsnav_j.txt", newsList },
};

// Gives the words used in recorded events, which the expected lists spell out, and makes failed
// status comparisons readable.
const char* statusName (ServerStatus s)
{
    switch (s)
    {
        case ServerStatus::Idle:
            return "Idle";
        case ServerStatus::Downloading:
            return "Downloading";
        case ServerStatus::Ready:
            return "Ready";
        case ServerStatus::Unreachable:
            return "Unreachable";
        case ServerStatus::Failed:
            return "Failed";
    }
    return "?";
}

/** Writes down what it is told, as short texts, from whatever thread. */
class RecordingListener : public ConnectionListener
{
public:
    void connectionStatusChanged (ServerStatus status) override
    {
        record (std::string ("status ") + statusName (status));
        lastStatus = status;
    }
    void appVersionsReceived() override { record ("app versions"); }
    void modelVersionsReceived() override { record ("model versions"); }
    void serverInfoReceived() override { record ("server info"); }
    void newsReceived (juce::ValueTree news) override
    {
        // The event carries the type name of the tree, so the small news list served here shows up
        // as "news root".
        record ("news " + news.getType().toString().toStdString());
    }

    // Returns a copy taken under the lock, so the caller can inspect it while callbacks go on
    // adding events.
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return seen;
    }

    // Searches the whole history, so an event that came before the call counts and the wait
    // returns at once. For the same reason it can't wait for a second occurrence of an event
    // already seen. Returns false when the time runs out.
    bool waitFor (const std::string& event, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                 [&] { return std::find (seen.begin(), seen.end(), event) != seen.end(); });
    }

    std::atomic<ServerStatus> lastStatus{ ServerStatus::Idle };

private:
    void record (const std::string& event)
    {
        {
            // The inner scope releases the lock before the notification, so that a woken waiter
            // doesn't run straight into a mutex still held here.
            std::lock_guard<std::mutex> guard (lock);
            seen.push_back (event);
        }
        changed.notify_all();
    }

    // Mutable, since the const methods events and waitFor have to lock it.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::string> seen;
};

/** Throws from one of its callbacks, every time that one is called: a std::exception, or with
    otherKind something that is not one. */
class ThrowingListener : public ConnectionListener
{
public:
    // The callback is named by the same short text its override passes to maybeThrow. A name that
    // matches none of them gives a listener that never throws.
    ThrowingListener (std::string callback, bool otherKind)
        : where (std::move (callback))
        , otherKind (otherKind)
    {
    }

    void connectionStatusChanged (ServerStatus) override { maybeThrow ("status"); }
    void appVersionsReceived() override { maybeThrow ("app versions"); }
    void modelVersionsReceived() override { maybeThrow ("model versions"); }
    void serverInfoReceived() override { maybeThrow ("server info"); }
    void newsReceived (juce::ValueTree) override { maybeThrow ("news"); }
    void getLanguage (std::string&) override { maybeThrow ("language"); }

    // Atomic because the callbacks come from more than one thread while the test reads it.
    std::atomic<int> thrown{ 0 };

private:
    void maybeThrow (const char* callback)
    {
        if (where != callback)
            return;
        // Counted before the throw, as nothing after it runs. The test compares this number with
        // the errors the connection recorded.
        ++thrown;
        if (otherKind)
            throw 7;
        throw std::runtime_error ("broken in " + where);
    }

    const std::string where;
    const bool otherKind;
};

/** Collects the debug log while it lives. */
class LogCapture
{
public:
    LogCapture()
    {
        // The sink holds a pointer to this object and may be called from the connection's threads,
        // hence the lock.
        setDebugLogSink (
            [this] (const std::string& line)
            {
                std::lock_guard<std::mutex> guard (lock);
                lines.push_back (line);
            });
    }
    // The sink has to be taken away before the members go, or the next log line would be written
    // into a destroyed vector. The fixture's connection outlives a capture declared in a test
    // body.
    ~LogCapture() { setDebugLogSink (nullptr); }

    // Matches a whole line, not a part of one.
    bool contains (const std::string& line) const
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }

private:
    mutable std::mutex lock;
    std::vector<std::string> lines;
};

class ServerConnectionTest : public ::testing::Test
{
protected:
    // The connection is built but not started, so a test can still change routes, timing and
    // listeners before any thread looks at them.
    ServerConnectionTest()
        : hosts (server.url (webRoot), server.baseUrl())
    {
        // These values are shared by the whole process. The four set here are the four that tests
        // change, and setting them for each test keeps one test's values out of the next.
        auto& timing = Timing::get();
        timing.serverMonitorIntervalMs = 50;
        timing.serverProbeTimeoutMs = 3000;
        timing.httpConnectTimeoutMs = 3000;
        timing.httpStallLimitMs = 3000;

        // Offline until a test serves the web root.
        server.setRoute (webRoot, Response::dropped());
    }

    // Brings the server "online": the next probe gets an answer. On a started connection that was
    // offline, this is what sets off a pass.
    void serveWebRoot() { server.setRoute (webRoot, Response::ok ("<html/>")); }

    // Serves both news lists, so the language setting alone decides which one is requested.
    void serveLists()
    {
        for (const auto& [name, text] : allLists)
            server.setRoute (archive + name, Response::ok (text));
    }

    // Writes the named lists straight into the cache, as an earlier run would have left them. A
    // name that isn't in allLists is passed over without complaint.
    static void seedCache (const std::vector<std::string>& names)
    {
        for (const auto& [name, text] : allLists)
            if (std::find (names.begin(), names.end(), name) != names.end())
                Cache::Save (name, juce::String (text), Cache::ContentType::Library);
    }

    // The names of the lists requested, in order, with the probes filtered out. For example,
    // "/archive/TONE_WRIGHT/news/TW3Newsnav_e.txt" becomes "news/TW3Newsnav_e.txt". The rfind from
    // position 0 is a test for the prefix.
    std::vector<std::string> archiveRequests() const
    {
        std::vector<std::string> paths;
        for (const auto& path : server.servedPaths())
            if (path.rfind (archive, 0) == 0)
                paths.push_back (path.substr (archive.size()));
        return paths;
    }

    // Counts exact matches of the web root path, which are the probes.
    size_t webRootRequests() const
    {
        const auto paths = server.servedPaths();
        return (size_t) std::count (paths.begin(), paths.end(), webRoot);
    }

    // Lets the monitor run this many more probes.
    bool waitForProbes (size_t more)
    {
        // The target builds on the count at the time of the call: with 7 probes served and 5 more
        // wanted, it waits for 12. It polls up to 400 times for 25 ms, so it gives up after about
        // ten seconds. Clearing the server log during the wait would lower the count and spoil the
        // target.
        const auto target = webRootRequests() + more;
        for (int i = 0; i < 400 && webRootRequests() < target; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        return webRootRequests() >= target;
    }

    // Declared in this order so the connection goes first, then the server it talks to.
    LoopbackHttpServer server;
    // Takes its URLs from the server, so it must be declared after it.
    ScopedHostSettings hosts;
    ScopedUserFolders folders;
    // Declared before the connection and so destroyed after it, since the connection's threads may
    // call the listener until they have stopped.
    RecordingListener listener;
    ServerConnection connection;
};

//==============================================================================
// Status and listeners

TEST_F (ServerConnectionTest, NewListenerIsToldTheCurrentStatusAtOnce)
{
    // Nothing is started here, so the call and its callbacks run on the test's own thread and the
    // events can be checked without waiting.
    connection.setStatus (ServerStatus::Unreachable);

    EXPECT_TRUE (connection.add (&listener));
    EXPECT_EQ (listener.events(), std::vector<std::string>{ "status Unreachable" });

    EXPECT_FALSE (connection.add (&listener)) << "already listed";
    EXPECT_EQ (listener.events().size(), 1u) << "and told nothing again";
}

// Four calls to setStatus give two broadcasts. Idle is the initial status and the second
// Downloading repeats the first, so neither is sent. The "status Idle" in the expected list comes
// from add, which tells a new listener the current status.
TEST_F (ServerConnectionTest, OnlyAChangeOfStatusIsBroadcast)
{
    RecordingListener second;
    connection.add (&listener);
    connection.add (&second);

    connection.setStatus (ServerStatus::Idle);
    connection.setStatus (ServerStatus::Downloading);
    connection.setStatus (ServerStatus::Downloading);
    connection.setStatus (ServerStatus::Failed);

    const std::vector<std::string> expected{ "status Idle", "status Downloading", "status Failed" };
    EXPECT_EQ (listener.events(), expected);
    EXPECT_EQ (second.events(), expected);

    connection.remove (&second);
    connection.setStatus (ServerStatus::Ready);
    EXPECT_EQ (second.events(), expected) << "a removed listener hears nothing more";
}

// Several threads change the status while listeners are being added. If broadcasts could overtake
// one another, a listener might hear an older status last and stay wrong for good, as nothing
// would correct it until the next change.
TEST_F (ServerConnectionTest, EveryListenerEndsWithTheFinalStatusWhenChangesRace)
{
    // Keeps the status it was told last; a little slow, so that broadcasts overlap.
    struct SlowListener : public ConnectionListener
    {
        void connectionStatusChanged (ServerStatus s) override
        {
            // Sleeps outside the lock, so the delay stretches the callback without blocking
            // lastStatus.
            std::this_thread::sleep_for (std::chrono::microseconds (50));
            std::lock_guard<std::mutex> guard (lock);
            last = s;
        }
        ServerStatus lastStatus()
        {
            std::lock_guard<std::mutex> guard (lock);
            return last;
        }
        std::mutex lock;
        ServerStatus last = ServerStatus::Idle;
    };

    for (int round = 0; round < 20; ++round)
    {
        ServerConnection own;
        std::vector<std::unique_ptr<SlowListener>> listeners;
        for (int i = 0; i < 4; ++i)
            listeners.push_back (std::make_unique<SlowListener>());
        // Two listeners are present from the start and two join during the race, so both the
        // broadcast and the first message sent by add are put against concurrent changes.
        for (int i = 0; i < 2; ++i)
            own.add (listeners[(size_t) i].get());

        // Holds the setters back until all four threads exist. Otherwise the first could be
        // finished before the last was created, and little would overlap.
        std::atomic<bool> go{ false };
        std::vector<std::thread> setters;
        for (int t = 0; t < 4; ++t)
            setters.emplace_back (
                [&, t]
                {
                    // Each thread of each round gets its own seed, for example 14 for round 3 and
                    // thread 2. The sequences of statuses repeat from run to run, though the
                    // interleaving of the threads does not.
                    std::mt19937 random ((unsigned) (round * 4 + t));
                    while (!go)
                        std::this_thread::yield();
                    for (int i = 0; i < 20; ++i)
                        own.setStatus (static_cast<ServerStatus> (random() % 5));
                });

        go = true;
        for (size_t i = 2; i < listeners.size(); ++i)
            own.add (listeners[i].get());
        for (auto& t : setters)
            t.join();

        // After the joins nobody changes the status any more, so getStatus gives the final one and
        // each listener must have been told it last.
        for (auto& l : listeners)
            ASSERT_STREQ (statusName (l->lastStatus()), statusName (own.getStatus())) << "round " << round;
    }
}

TEST_F (ServerConnectionTest, AThrowingListenerIsRecordedAndTheOthersStillHearEverything)
{
    // Started offline, so that the monitor thread tells of the unreachable server, then a pass on
    // the list worker; each callback in turn throws from the listener listed first.
    const struct
    {
        std::string callback;
        bool otherKind;
    } cases[] = {
        { "app versions", false }, { "app versions", true }, { "model versions", false },
        { "server info", false },  { "news", false },        { "language", false },
        { "status", false },       { "status", true },
    };

    serveLists();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.callback + (c.otherKind ? " (not a std::exception)" : ""));
        // The case before left the web root served. It has to be offline again so that this case
        // begins with "status Unreachable".
        server.setRoute (webRoot, Response::dropped());
        // The case before also left its downloads in the cache. With those in place, the offline
        // start would load them and announce "server info" and "news root" early, which would
        // break the expected event list.
        folders.root().getChildFile (".local/share/TW").deleteRecursively(); // no cached lists

        ServerConnection own;
        ThrowingListener thrower (c.callback, c.otherKind);
        RecordingListener recorder;
        // Adding a listener calls its status callback at once, so in the "status" cases the first
        // throw happens inside add and must not reach the caller.
        EXPECT_NO_THROW (own.add (&thrower));
        own.add (&recorder);
        own.start();
        ASSERT_TRUE (recorder.waitFor ("status Unreachable"));
        serveWebRoot();
        ASSERT_TRUE (recorder.waitFor ("status Ready")) << "the pass is not failed by a listener";
        // Nothing is reported after stop, so the events, the errors and the count of throws can be
        // compared exactly.
        own.stop();

        EXPECT_EQ (recorder.events(),
                   (std::vector<std::string>{ "status Idle", "status Unreachable", "status Downloading",
                                              "app versions", "model versions", "server info", "news root",
                                              "status Ready" }));
        // Makes sure that the callback under test was called at all. Without this, zero throws and
        // zero errors would match below.
        EXPECT_GT (thrower.thrown.load(), 0);
        const auto errors = own.getErrors();
        const auto expected = c.otherKind ? std::string ("A connection listener failed")
                                          : "A connection listener failed: broken in " + c.callback;
        // One error is recorded for each throw, including the one inside add. In a "status" case
        // that makes four: Idle, Unreachable, Downloading and Ready. An exception that isn't a
        // std::exception has no text to append, so the message stands alone.
        EXPECT_EQ ((int) std::count (errors.begin(), errors.end(), expected), thrower.thrown.load());
    }
}

//==============================================================================
// Probe

TEST_F (ServerConnectionTest, ProbeAsksTheWebRootSetting)
{
    EXPECT_FALSE (connection.isServerReachable());
    serveWebRoot();
    EXPECT_TRUE (connection.isServerReachable());
    server.setRoute (webRoot, Response::notFound());
    EXPECT_TRUE (connection.isServerReachable()) << "the status code is not looked at";
    server.setRoute (webRoot, Response::dropped());
    EXPECT_FALSE (connection.isServerReachable());

    // Four calls gave four requests, so a probe neither retries nor asks for another path. The
    // monitor isn't started and adds none of its own.
    EXPECT_EQ (server.servedPaths(), std::vector<std::string> (4, webRoot));
}

TEST_F (ServerConnectionTest, ProbeGivesUpOnASilentWebRoot)
{
    Timing::get().serverProbeTimeoutMs = 200;
    server.setRoute (webRoot, Response::stallBeforeAnswer());
    EXPECT_FALSE (connection.isServerReachable());
}

//==============================================================================
// Download pass

TEST_F (ServerConnectionTest, PassFetchesTheListsInOrderAndCachesThem)
{
    serveWebRoot();
    serveLists();
    connection.add (&listener);
    connection.start();

    ASSERT_TRUE (listener.waitFor ("status Ready"));
    EXPECT_EQ (server.servedPaths().front(), webRoot) << "the start probe comes first";
    EXPECT_EQ (archiveRequests(), (std::vector<std::string>{ "AppVersion.lst", "ModelVersion7_2.lst",
                                                             "TonewrightMIDIPortName7.json", "AllVFX7_2.lst",
                                                             "news/TW3Newsnav_e.txt" }));
    // The monitor goes on probing every 50 ms while the pass runs, but a server that stays
    // reachable adds no events, so the list can be compared whole.
    EXPECT_EQ (listener.events(),
               (std::vector<std::string>{ "status Idle", "status Downloading", "app versions",
                                          "model versions", "server info", "news root", "status Ready" }));

    for (const auto& [name, text] : allLists)
    {
        if (name != "news/TW3Newsnav_j.txt")
        {
            EXPECT_EQ (Cache::LoadString (name, Cache::ContentType::Library), juce::String (text)) << name;
        }
    }
    EXPECT_FALSE (Cache::Exists ("news/TW3Newsnav_j.txt", Cache::ContentType::Library));
}

TEST_F (ServerConnectionTest, LanguagePicksTheNewsList)
{
    // With no source set, the English list is the default. The "EN" row pins down that the
    // comparison is case sensitive: it isn't "en", so it gets the same list as "ja".
    const struct
    {
        const char* language; // null: no source set
        std::string news;
    } cases[] = {
        { nullptr, "news/TW3Newsnav_e.txt" },
        { "en", "news/TW3Newsnav_e.txt" },
        { "ja", "news/TW3Newsnav_j.txt" },
        { "EN", "news/TW3Newsnav_j.txt" },
    };

    serveWebRoot();
    serveLists();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language == nullptr ? "default" : c.language);
        // The server is shared by the cases, so the requests of the one before have to be dropped.
        server.clearLog();
        ServerConnection own;
        if (c.language != nullptr)
            own.setLanguageSource ([language = juce::String (c.language)] { return language; });

        RecordingListener recorder;
        own.add (&recorder);
        own.start();
        ASSERT_TRUE (recorder.waitFor ("status Ready"));
        own.stop();

        // The news is the last list of a pass, so the last archive request shows which language
        // was chosen.
        EXPECT_EQ (archiveRequests().back(), c.news);
    }
}

TEST_F (ServerConnectionTest, FailedPassFallsBackToTheCache)
{
    // A catalogue from an earlier run is cached; this time the server cannot give it.
    seedCache ({ "AllVFX7_2.lst" });
    serveWebRoot();
    serveLists();
    server.setRoute (archive + "AllVFX7_2.lst", Response::notFound());
    LogCapture log;

    connection.add (&listener);
    connection.start();
    // The failed pass never gets as far as announcing the catalogue, so this event can come only
    // from the loader that reads the cache after the failure.
    ASSERT_TRUE (listener.waitFor ("server info"));
    connection.stop();

    EXPECT_EQ (archiveRequests(),
               (std::vector<std::string>{ "AppVersion.lst", "ModelVersion7_2.lst",
                                          "TonewrightMIDIPortName7.json", "AllVFX7_2.lst" }));
    // The loader reads what this pass cached, then the older catalogue; it stops at the news, which
    // is in no cache.
    EXPECT_EQ (listener.events(),
               (std::vector<std::string>{ "status Idle", "status Downloading", "app versions",
                                          "model versions", "status Failed", "server info" }));
    EXPECT_TRUE (log.contains ("Unable to read cached files."));
    EXPECT_EQ (Cache::LoadString ("AllVFX7_2.lst", Cache::ContentType::Library), juce::String (catalogueList))
        << "an error page must not replace the cached copy";
}

TEST_F (ServerConnectionTest, BrokenListsEndThePass)
{
    // The last answer has a complete, valid body, so nothing but its status code can cause the
    // rejection.
    const Response broken[] = { Response::empty(), Response::dropped(),
                                Response::cutShort (appVersionList, 10),
                                Response::withStatus (500, appVersionList) };
    serveWebRoot();
    serveLists();

    for (const auto& answer : broken)
    {
        server.setRoute (archive + "AppVersion.lst", answer);
        ServerConnection own;
        RecordingListener recorder;
        own.add (&recorder);
        own.start();
        ASSERT_TRUE (recorder.waitFor ("status Failed"));
        own.stop();

        const auto events = recorder.events();
        EXPECT_EQ (std::count (events.begin(), events.end(), "app versions"), 0);
        // The list never succeeds in this test, so a cached copy could only come from a broken
        // answer being stored.
        EXPECT_FALSE (Cache::Exists ("AppVersion.lst", Cache::ContentType::Library));
    }
}

TEST_F (ServerConnectionTest, StalledListEndsThePass)
{
    // The list starts to arrive and then goes quiet, so it's the stall limit that has to end it.
    Timing::get().httpStallLimitMs = 200;
    serveWebRoot();
    serveLists();
    server.setRoute (archive + "ModelVersion7_2.lst", Response::stallInBody (modelVersionList, 5));

    connection.add (&listener);
    connection.start();
    EXPECT_TRUE (listener.waitFor ("status Failed"));
}

TEST_F (ServerConnectionTest, FailedPassIsNotRetriedUntilTheServerWasAway)
{
    serveWebRoot();
    serveLists();
    server.setRoute (archive + "AppVersion.lst", Response::notFound());

    connection.add (&listener);
    connection.start();
    ASSERT_TRUE (listener.waitFor ("status Failed"));

    // Five more probes find the server reachable, which gives the monitor several chances to start
    // another pass. The single archive request shows that it took none.
    ASSERT_TRUE (waitForProbes (5));
    EXPECT_EQ (archiveRequests(), std::vector<std::string>{ "AppVersion.lst" }) << "reachable all along";

    server.setRoute (archive + "AppVersion.lst", Response::ok (appVersionList));
    server.setRoute (webRoot, Response::dropped());
    // The outage must be noticed before the server comes back. If the web root were restored
    // between two probes, the monitor would see no change and start nothing.
    ASSERT_TRUE (listener.waitFor ("status Unreachable"));
    serveWebRoot();
    ASSERT_TRUE (listener.waitFor ("status Ready"));

    // One request from the failed pass and five from the complete one.
    EXPECT_EQ (archiveRequests().size(), 6u);
}

//==============================================================================
// Offline start and the cached loader

TEST_F (ServerConnectionTest, OfflineWithEmptyCacheStopsAtTheFirstList)
{
    LogCapture log;
    connection.add (&listener);
    connection.start();
    ASSERT_TRUE (listener.waitFor ("status Unreachable"));

    // The loader announces nothing when the first list is missing, so there's no event to wait
    // for. The log is polled instead, for at most about two seconds.
    for (int i = 0; i < 200 && !log.contains ("Unable to read cached files."); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    connection.stop();

    EXPECT_TRUE (log.contains ("Unable to read cached files."));
    EXPECT_EQ (listener.events(), (std::vector<std::string>{ "status Idle", "status Unreachable" }));
    EXPECT_TRUE (archiveRequests().empty());
}

TEST_F (ServerConnectionTest, OfflineWithSeededCacheLoadsTheCatalogueAndNews)
{
    seedCache ({ "AppVersion.lst", "ModelVersion7_2.lst", "TonewrightMIDIPortName7.json", "AllVFX7_2.lst",
                 "news/TW3Newsnav_e.txt" });
    connection.add (&listener);
    connection.start();
    ASSERT_TRUE (listener.waitFor ("news root"));
    connection.stop();

    auto events = listener.events();
    // The status comes from the monitor while the cached lists are being loaded, so its place
    // among the loader's events isn't fixed. It's counted and then removed, which leaves an order
    // that can be compared.
    EXPECT_EQ (std::count (events.begin(), events.end(), "status Unreachable"), 1);
    events.erase (std::remove (events.begin(), events.end(), "status Unreachable"), events.end());
    EXPECT_EQ (events, (std::vector<std::string>{ "status Idle", "server info", "news root" }))
        << "the version lists are read but not announced";
    EXPECT_TRUE (archiveRequests().empty());
}

TEST_F (ServerConnectionTest, CachedLoaderStopsAtTheFirstMissingList)
{
    // The loader's order: versions, catalogue, port names, news.
    seedCache ({ "AppVersion.lst", "ModelVersion7_2.lst", "AllVFX7_2.lst", "news/TW3Newsnav_e.txt" });
    LogCapture log;
    connection.add (&listener);
    connection.start();
    // The catalogue comes before the missing port names, so it's still announced. The news comes
    // after them and is not, although it is in the cache.
    ASSERT_TRUE (listener.waitFor ("server info"));
    for (int i = 0; i < 200 && !log.contains ("Unable to read cached files."); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    connection.stop();

    EXPECT_TRUE (log.contains ("Unable to read cached files."));
    const auto events = listener.events();
    EXPECT_EQ (std::count (events.begin(), events.end(), "news root"), 0);
}

TEST_F (ServerConnectionTest, UnreachableThenReachableStartsAPass)
{
    serveLists();
    connection.add (&listener);
    connection.start();
    ASSERT_TRUE (listener.waitFor ("status Unreachable"));
    // Two more failed probes must not start a pass; that takes a server that answers.
    ASSERT_TRUE (waitForProbes (2));
    EXPECT_TRUE (archiveRequests().empty());

    serveWebRoot();
    ASSERT_TRUE (listener.waitFor ("status Ready"));
    EXPECT_EQ (archiveRequests().size(), 5u);
}

TEST_F (ServerConnectionTest, NoSecondPassBesideARunningOne)
{
    // Started offline; the pass that follows hangs on its first list while the monitor keeps cycling.
    serveLists();
    server.setRoute (archive + "AppVersion.lst", Response::stallBeforeAnswer());
    // The hanging request must not time out by itself, or the pass would end as failed while the
    // test is still watching it.
    Timing::get().httpConnectTimeoutMs = 60000;

    connection.add (&listener);
    connection.start();
    ASSERT_TRUE (listener.waitFor ("status Unreachable"));
    serveWebRoot();
    ASSERT_TRUE (listener.waitFor ("status Downloading"));

    // Twenty intervals of 50 ms, about one second, in which the monitor finds the server reachable
    // again and again with a pass still running.
    std::this_thread::sleep_for (std::chrono::milliseconds (20 * Timing::get().serverMonitorIntervalMs));
    EXPECT_EQ (archiveRequests(), std::vector<std::string>{ "AppVersion.lst" });
    EXPECT_STREQ (statusName (connection.getStatus()), "Downloading");

    // Letting go of the held request ends the pass as failed. The last check shows that the
    // monitor doesn't start another one, as the server was never away.
    server.releaseStalls();
    ASSERT_TRUE (listener.waitFor ("status Failed"));
    EXPECT_EQ (archiveRequests(), std::vector<std::string>{ "AppVersion.lst" });
}

//==============================================================================
// Stop

TEST_F (ServerConnectionTest, StopDuringTheWaitEndsTheMonitor)
{
    // With ten seconds between probes, the monitor is in its wait by the time the pass is ready,
    // so that is where stop finds it.
    Timing::get().serverMonitorIntervalMs = 10000;
    serveWebRoot();
    serveLists();
    connection.add (&listener);
    connection.start();
    ASSERT_TRUE (listener.waitFor ("status Ready"));

    connection.stop();
    const auto served = server.servedPaths().size();
    Timing::get().serverMonitorIntervalMs = 10;
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (server.servedPaths().size(), served) << "nothing runs after stop";
}

TEST_F (ServerConnectionTest, StopCancelsAProbeUnderWay)
{
    // Without the cancel, the monitor's probe would wait for the stalled web root for a minute.
    Timing::get().serverProbeTimeoutMs = 60000;
    connection.start();
    server.setRoute (webRoot, Response::stallBeforeAnswer());
    // Cleared after the route is changed, so that the one request waited for below is sure to have
    // met the stalling answer.
    server.clearLog();
    ASSERT_TRUE (server.waitForRequests (1)) << "the next probe stalls";

    connection.stop();
    const auto served = server.servedPaths().size();
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (server.servedPaths().size(), served);
}

TEST_F (ServerConnectionTest, StopCancelsAPassUnderWay)
{
    // Both limits are a minute, so the stalled catalogue can't end the pass before stop does.
    Timing::get().httpConnectTimeoutMs = 60000;
    Timing::get().httpStallLimitMs = 60000;
    serveWebRoot();
    serveLists();
    server.setRoute (archive + "AllVFX7_2.lst", Response::stallInBody (catalogueList, 4));

    connection.add (&listener);
    connection.start();
    ASSERT_TRUE (server.waitForRequests (5));

    connection.stop();
    const auto events = listener.events();
    // There is neither a "status Failed" nor a "server info" from the cache: a stop is not treated
    // like a failed download.
    EXPECT_EQ (events.back(), "model versions") << "a pass cut off by stop reports nothing";
}

TEST_F (ServerConnectionTest, DestructorStops)
{
    serveWebRoot();
    serveLists();
    {
        // There is no call to stop here. The end of the scope destroys the connection while it's
        // working, and the request count taken after that must not grow.
        ServerConnection own;
        own.start();
        ASSERT_TRUE (server.waitForRequests (2));
    }
    const auto served = server.servedPaths().size();
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (server.servedPaths().size(), served);
}

//==============================================================================
// Fetching single files

TEST_F (ServerConnectionTest, FetchTextKeepsOnlyWholeSuccessfulAnswers)
{
    // These fetches run on the test's thread with the connection not started, so the routes
    // needn't lie below the archive path.
    server.setRoute ("/lists/a.lst", Response::ok ("list a"));
    server.setRoute ("/lists/news/n.txt", Response::ok ("news"));
    server.setRoute ("/lists/error.lst", Response::withStatus (500, "error page"));
    server.setRoute ("/lists/empty.lst", Response::empty());
    server.setRoute ("/lists/cut.lst", Response::cutShort ("whole list", 5));
    const auto base = server.url ("/lists/");

    EXPECT_EQ (connection.fetchText (base, "a.lst"), "list a");
    EXPECT_EQ (Cache::LoadString ("a.lst", Cache::ContentType::Library), "list a");
    EXPECT_EQ (connection.fetchText (base, "news/n.txt"), "news");
    EXPECT_EQ (Cache::LoadString ("news/n.txt", Cache::ContentType::Library), "news");

    for (const auto* name : { "error.lst", "empty.lst", "cut.lst", "missing.lst" })
    {
        // A good copy is stored first, so that a failed fetch which wrote to the cache, or removed
        // the entry, would be noticed.
        Cache::Save (name, juce::String ("good copy"), Cache::ContentType::Library);
        // The failure is thrown as a ServerStatus value, which a handler for std::exception would
        // not catch.
        EXPECT_THROW (connection.fetchText (base, name), ServerStatus) << name;
        EXPECT_EQ (Cache::LoadString (name, Cache::ContentType::Library), "good copy") << name;
    }

    juce::TemporaryFile local (".lst");
    ASSERT_TRUE (local.getFile().replaceWithText ("from disk"));
    // The file name is appended to the folder as it stands, so the slash at the end is needed.
    const auto folder = juce::URL (local.getFile().getParentDirectory()).toString (false).toStdString() + "/";
    EXPECT_EQ (connection.fetchText (folder, local.getFile().getFileName().toStdString()), "from disk");
    EXPECT_FALSE (Cache::Exists (local.getFile().getFileName().toStdString(), Cache::ContentType::Library))
        << "local lists are not cached";
}

TEST_F (ServerConnectionTest, FetchBinaryStoresUnderTheLastPathPart)
{
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty. The zero byte also shows that the data is stored as binary and not cut off
    // like text.
    const std::string picture ("\x00\xff\x10", 3);
    server.setRoute ("/img/RKV.jpg", Response::ok (picture));
    server.setRoute ("/img/empty.jpg", Response::empty());

    connection.fetchBinary (server.url ("/img/RKV.jpg"), false);
    juce::MemoryBlock stored;
    ASSERT_TRUE (Cache::LoadData ("RKV.jpg", stored, Cache::ContentType::Library));
    EXPECT_EQ (stored, juce::MemoryBlock (picture.data(), picture.size()));

    server.clearLog();
    // With true, a file already in the cache is left alone; with false, as above, it's fetched.
    connection.fetchBinary (server.url ("/img/RKV.jpg"), true);
    EXPECT_TRUE (server.servedPaths().empty()) << "a cached file is not fetched again";

    // An empty answer stores nothing but doesn't throw, unlike in fetchText, where it counts as a
    // failure.
    connection.fetchBinary (server.url ("/img/empty.jpg"), false);
    EXPECT_FALSE (Cache::Exists ("empty.jpg", Cache::ContentType::Library));

    // An error answer and a refused connection end the same way, with a thrown ServerStatus.
    EXPECT_THROW (connection.fetchBinary (server.url ("/img/missing.jpg"), false), ServerStatus);
    EXPECT_THROW (connection.fetchBinary (LoopbackHttpServer::refusedUrl() + "x.jpg", false), ServerStatus);
    EXPECT_FALSE (Cache::Exists ("missing.jpg", Cache::ContentType::Library));
}
} // namespace
