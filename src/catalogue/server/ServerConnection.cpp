#include "catalogue/server/ServerConnection.h"

#include "catalogue/server/Cache.h"
#include "catalogue/server/HttpClient.h"
#include "constants/ServerLocations.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"

#include <chrono>

namespace
{
void throwIfEmpty (const juce::String& text)
{
    if (text.isEmpty())
        throw ServerStatus::Failed;
}

// Reads the whole answer of url; false unless it arrived whole with a success status.
bool readWhole (const std::string& url, juce::MemoryBlock& body, const std::atomic<bool>& cancel)
{
    juce::MemoryOutputStream out (body, false);
    const auto result = HttpClient::get (url, HttpClient::transferLimits(), out, &cancel);
    out.flush();
    return result.succeeded();
}
} // namespace

ServerConnection::ServerConnection() = default;

ServerConnection::~ServerConnection()
{
    stop();
    finishBackgroundWork();
}

ServerConnection& ServerConnection::getInstance()
{
    static ServerConnection connection;
    return connection;
}

void ServerConnection::start()
{
    if (monitor.joinable())
        return;

    cancelRequested = false;
    stopRequested = false;

    const bool online = isServerReachable();
    monitor = std::thread ([this, online] { monitorThread (online); });

    if (!online)
        startLoadingCachedFiles();
}

void ServerConnection::stop()
{
    cancelRequested = true;
    {
        std::lock_guard<std::mutex> guard (monitorMutex);
        stopRequested = true;
    }
    monitorCondition.notify_all();

    if (monitor.joinable())
        monitor.join();

    std::lock_guard<std::mutex> guard (workerLock);
    if (listWorker.joinable())
        listWorker.join();
}

bool ServerConnection::add (ConnectionListener* listener)
{
    if (!ThreadSafeBroadcaster<ConnectionListener*>::add (listener))
        return false;

    // A status change racing with this call may have missed the new listener or reach it before
    // the value read here; telling it again until the value holds still leaves it with the latest.
    auto sent = status.load();
    tellGuarded (listener, [sent] (ConnectionListener* l) { l->connectionStatusChanged (sent); });
    for (auto now = status.load(); now != sent; now = status.load())
    {
        sent = now;
        tellGuarded (listener, [sent] (ConnectionListener* l) { l->connectionStatusChanged (sent); });
    }
    return true;
}

void ServerConnection::tellListeners (const std::function<void (ConnectionListener*)>& fn)
{
    callSync ([this, &fn] (ConnectionListener* listener) { tellGuarded (listener, fn); });
}

void ServerConnection::tellGuarded (ConnectionListener* listener,
                                    const std::function<void (ConnectionListener*)>& fn)
{
    // A listener's failure is its own: it must neither end the thread that tells it (the monitor's
    // would end the program) nor count as a failure of the pass, nor keep the others from hearing.
    try
    {
        fn (listener);
    }
    catch (const std::exception& e)
    {
        addError (std::string ("A connection listener failed: ") + e.what());
    }
    catch (...)
    {
        addError ("A connection listener failed");
    }
}

void ServerConnection::setStatus (ServerStatus newStatus)
{
    if (status.exchange (newStatus) == newStatus)
        return;

    broadcastStatus (newStatus);
}

void ServerConnection::broadcastStatus (ServerStatus sent)
{
    // Broadcasts run outside the listener lock, so two of them may interleave; whichever ends last
    // repeats the latest value when its own has been overtaken.
    for (;;)
    {
        tellListeners ([sent] (ConnectionListener* listener) { listener->connectionStatusChanged (sent); });

        const auto now = status.load();
        if (now == sent)
            return;
        sent = now;
    }
}

bool ServerConnection::isServerReachable()
{
    const int timeout = Timing::get().serverProbeTimeoutMs;
    return HttpClient::probe (webRootUrl(), { timeout, timeout, 5 }, &cancelRequested);
}

void ServerConnection::setLanguageSource (std::function<juce::String()> source)
{
    std::lock_guard<std::mutex> guard (languageLock);
    languageSource = std::move (source);
}

juce::String ServerConnection::getLanguageSetting() const
{
    std::function<juce::String()> source;
    {
        std::lock_guard<std::mutex> guard (languageLock);
        source = languageSource;
    }
    return source ? source() : juce::String ("en");
}

juce::String ServerConnection::fetchText (const std::string& base, const std::string& file)
{
    juce::MemoryBlock body;
    if (!readWhole (base + file, body, cancelRequested))
        throw ServerStatus::Failed;

    const auto text = juce::String::createStringFromData (body.getData(), (int) body.getSize());
    throwIfEmpty (text);

    if (base.rfind ("file://", 0) != 0)
        Cache::Save (file, text, Cache::ContentType::Library);

    return text;
}

void ServerConnection::fetchBinary (const std::string& url, bool skipIfCached)
{
    const auto key = fileNameFromPath (url);
    if (skipIfCached && Cache::Exists (key, Cache::ContentType::Library))
        return;

    juce::MemoryBlock body;
    if (!readWhole (url, body, cancelRequested))
        throw ServerStatus::Failed;

    Cache::Save (key, body, Cache::ContentType::Library);
}

//==============================================================================
// Monitor

void ServerConnection::monitorThread (bool online)
{
    bool connected = online;
    if (online)
        startDownloads();
    else
        setStatus (ServerStatus::Unreachable);

    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (monitorMutex);
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds (Timing::get().serverMonitorIntervalMs.load());
            monitorCondition.wait_until (guard, deadline, [this] { return stopRequested.load(); });
            if (stopRequested)
            {
                stopRequested = false;
                return;
            }
        }

        monitorCycle (connected);
    }
}

void ServerConnection::monitorCycle (bool& connected)
{
    // While a pass runs nothing is decided: its outcome is the news, and a second pass must not
    // start beside it.
    if (passRunning)
        return;

    const bool reachable = isServerReachable();
    if (isStopping() || reachable == connected)
        return;

    if (!reachable)
    {
        setStatus (ServerStatus::Unreachable);
        connected = false;
    }
    else if (startDownloads())
    {
        connected = true;
    }
    // else the cached loader is still busy: the next cycle tries again.
}

//==============================================================================
// List worker

bool ServerConnection::startListWork (std::function<void()> work, bool isPass)
{
    std::lock_guard<std::mutex> guard (workerLock);
    if (listWorkBusy || isStopping())
        return false;

    // The previous worker has done its work; joining it takes no time.
    if (listWorker.joinable())
        listWorker.join();

    listWorkBusy = true;
    passRunning = isPass;
    listWorker = std::thread (
        [this, work = std::move (work)]
        {
            // Nothing may escape a thread of our own.
            try
            {
                work();
            }
            catch (...)
            {
            }
            passRunning = false;
            listWorkBusy = false;
        });
    return true;
}

bool ServerConnection::startDownloads()
{
    return startListWork ([this] { downloadAll(); }, true);
}

bool ServerConnection::startLoadingCachedFiles()
{
    return startListWork ([this] { loadCachedFiles(); }, false);
}

void ServerConnection::downloadAll()
{
    try
    {
        const auto base = archiveUrl();
        setStatus (ServerStatus::Downloading);
        processAppVersion (fetchText (base, appVersionListName), true);
        processModelVersion (fetchText (base, modelVersionListName), true, true);
        processMIDIPortNames (fetchText (base, midiPortNameListName));
        processServerInfo (fetchText (base, effectCatalogListName), true);
        processNewsInfo (fetchText (base, newsListNameForLanguage (getLanguageSetting())), true);
        setStatus (ServerStatus::Ready);
    }
    catch (...)
    {
        // A pass cut off by stop() says nothing about the server.
        if (isStopping())
            return;

        passRunning = false;
        setStatus (ServerStatus::Failed);

        // Lists processed before the failure are already cached, so the loader redoes all of them.
        loadCachedFiles();
    }
}

void ServerConnection::loadCachedFiles()
{
    constexpr auto library = Cache::ContentType::Library;
    try
    {
        processAppVersion (Cache::LoadString (appVersionListName, library), false);
        processModelVersion (Cache::LoadString (modelVersionListName, library), false, true);
        processServerInfo (Cache::LoadString (effectCatalogListName, library), true);
        processMIDIPortNames (Cache::LoadString (midiPortNameListName, library));
        processNewsInfo (Cache::LoadString (newsListNameForLanguage (getLanguageSetting()), library), true);
    }
    catch (...)
    {
        debugLog ("Unable to read cached files.");
    }
}
