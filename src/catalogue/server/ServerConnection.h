#pragma once

#include "catalogue/server/AppVersionInfo.h"
#include "catalogue/server/ConnectionListener.h"
#include "catalogue/server/EmulatableModel.h"
#include "catalogue/server/ModelVersionInfo.h"
#include "catalogue/server/ServerModelInfo.h"
#include "catalogue/server/ServerStatus.h"
#include "device/ErrorReporter.h"
#include "device/ThreadSafeBroadcaster.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    The one client of the maker's servers. It watches whether the web root answers, runs a download
    pass over the server lists whenever the server becomes reachable, falls back to the cached copies
    of the lists when it is not, and tells its listeners about its status and each list it processed.
    Downloads and effect module loaders record their errors on it.

    Threads: the monitor (one probe every interval) and one list worker at a time, which runs either a
    download pass or the cached loader, so two of them never fill the lists at once. Both are tracked:
    stop() cancels what is in flight and joins them, and the destructor stops. stop() must not run on a
    thread that a listener callback under way is waiting for (the message thread, for a listener that
    hands its work there while the message loop runs).

    Status changes reach the listeners on the thread that made them, outside the listener lock; when
    two threads change the status at once, each listener still hears the final status last.

    Every call of a listener, and of the port names handler, is guarded: what it throws is recorded
    ("A connection listener failed: <what>", or without the text for an exception that is not a
    std::exception) and the other listeners are still told; a pass does not fail by it.

    The language that picks the news list is read from a source the application sets (its "language"
    setting); without one it is "en".
*/
class ServerConnection : public ErrorReporter, public ThreadSafeBroadcaster<ConnectionListener*>
{
public:
    ServerConnection();
    ~ServerConnection() override;

    /** The process-wide connection, made on first use. */
    static ServerConnection& getInstance();

    /** Probes the web root on the calling thread, starts the monitor and, when offline, the cached
        loader. A second start while running does nothing. */
    void start();

    /** Cancels requests in flight, ends the monitor and the list worker and waits for both. */
    void stop();

    /** Adds the listener and tells it the current status at once, on this thread; false when it was
        listed already (and then it is told nothing). */
    bool add (ConnectionListener* listener) override;

    /** Stores the status and, when it changed, tells every listener. */
    void setStatus (ServerStatus newStatus);
    ServerStatus getStatus() const { return status.load(); }

    /** Whether the web root answers within the probe time-out (at most 5 redirects). */
    bool isServerReachable();

    /** The body of base + file as text; throws ServerStatus::Failed when nothing whole came back, the
        answer's status is not a success, or the body is empty. The text is kept in the cache under
        file unless base is a local "file://" folder. */
    juce::String fetchText (const std::string& base, const std::string& file);

    /** The body of url kept in the cache under its last path part; with skipIfCached, nothing is
        fetched when the cache holds that entry. Throws ServerStatus::Failed when nothing whole came
        back or the status is not a success; an empty body stores nothing. */
    void fetchBinary (const std::string& url, bool skipIfCached);

    /** Where the "language" setting comes from; called on the pass and loader threads, so it must be
        safe there. Null restores the default, "en". */
    void setLanguageSource (std::function<juce::String()> source);
    juce::String getLanguageSetting() const;

    /** Raised by stop() until the next start(): requests and long waits give up when they see it. */
    const std::atomic<bool>& cancelFlag() const { return cancelRequested; }
    bool isStopping() const { return cancelRequested.load(); }

    /** The list processors, called by the download pass and the cached loader with the list's text.
        Each throws ServerStatus::Failed for an empty text, which is how a missing cached list ends
        the loader. With notify set, the listeners are told of the list. */
    void processAppVersion (juce::String text, bool notify);
    void processModelVersion (juce::String text, bool notify, bool clear);
    void processMIDIPortNames (juce::String text);
    void processServerInfo (juce::String text, bool notify);
    void processNewsInfo (juce::String text, bool notify);

    //==============================================================================
    // What the lists gave. Each list is replaced whole under a lock; the catalogue only grows, so
    // the model pointers handed out stay valid, as do the emulatable model pointers (replaced
    // records are kept).

    /** This application's entry of the application list; empty texts when the list has none (an
        entry of another application says nothing about this one). */
    AppVersionInfo getAppVersionInfo() const;

    /** The model's current firmware; modelId 0 and empty texts when the list does not name it. */
    ModelVersionInfo getModelVersionInfo (uint32_t modelId) const;

    /** The catalogue's first model with the id, or with exactly this name; null when none. */
    ServerModelInfo* findModelById (uint32_t modelId);
    ServerModelInfo* findModelByName (const std::string& name);
    std::vector<ServerModelInfo*> getServerModels();

    /** Asks the listeners for the language (default "en"); true only for exactly "en". Runs the
        listeners' getLanguage on this thread. The answer is also kept for isEnglishCached. */
    bool IsEnglish();

    /** What IsEnglish found last (true before it was first asked); the catalogue asks it before it
        starts module loads. Takes no lock, so the module parsers may use it on any thread. */
    bool isEnglishCached() const { return englishCached.load(); }

    /** Where the device's MIDI port names go: set by the owner of the device link, called on the pass
        or loader thread with a non-empty list. Null drops them. */
    void setPortNamesHandler (std::function<void (std::vector<std::string>)> handler);

    //==============================================================================
    // Emulation downloads

    /** Refreshes the emulatable models on a thread of its own: from the server when the web root
        answers, else from the cache. Runs never overlap (a second waits for the first); each is
        waited for before the connection goes. Throws std::system_error when no thread can be made. */
    std::future<bool> DownloadEmulations();

    /** Fetches and processes the list, then each model's picture (unless cached), identity file and
        patch set, one task per model; false when the list could not be had. */
    bool downloadEmulations();

    /** Processes the cached list; false when there is none. */
    bool readCachedEmulations();

    /** Replaces the emulatable models; entries whose names are not plain file names are skipped. */
    void processEmulatableModels (juce::String text);

    /** The available models, in list order. */
    std::vector<EmulatableModel*> getEmulatableModels() const;

    /** Every model of the list, available or not. */
    std::vector<EmulatableModel*> getAllEmulatableModels() const;

private:
    void monitorThread (bool online);
    void monitorCycle (bool& connected);

    // Start the list worker on a download pass or the cached loader; false while it is busy.
    bool startDownloads();
    bool startLoadingCachedFiles();
    bool startListWork (std::function<void()> work, bool isPass);

    void downloadAll();
    void loadCachedFiles();

    void broadcastStatus (ServerStatus sent);

    // Tells every listener through fn, each call guarded as tellGuarded does.
    void tellListeners (const std::function<void (ConnectionListener*)>& fn);

    // Runs fn on the listener; what it throws is recorded, not passed on.
    void tellGuarded (ConnectionListener* listener, const std::function<void (ConnectionListener*)>& fn);

    std::atomic<ServerStatus> status{ ServerStatus::Idle };

    std::mutex monitorMutex;
    std::condition_variable monitorCondition;
    std::atomic<bool> stopRequested{ false };
    std::thread monitor;

    std::atomic<bool> cancelRequested{ false };

    std::mutex workerLock;
    std::thread listWorker;
    std::atomic<bool> listWorkBusy{ false };
    std::atomic<bool> passRunning{ false };

    mutable std::mutex languageLock;
    std::function<juce::String()> languageSource;

    //==============================================================================
    // Server lists and emulation downloads

    // True when the name may become a file name; otherwise records that the entry was skipped.
    bool acceptName (const std::string& name, const std::string& what);
    void addCatalogueEffect (ServerModelInfo& model, const juce::var& entry, const std::string& iconFolder,
                             bool deviceIcons);
    void waitForCatalogueLoads();
    void downloadEmulationFiles (EmulatableModel& model);

    // Waits for emulation runs and for the effect loader and icon threads; called by the destructor.
    void finishBackgroundWork();

    mutable std::mutex listsLock;
    std::vector<AppVersionInfo> appVersions;
    std::vector<ModelVersionInfo> modelVersions;
    std::deque<ServerModelInfo> serverModels;
    std::vector<std::unique_ptr<EmulatableModel>> emulatableModels;
    std::vector<std::unique_ptr<EmulatableModel>> retiredEmulatableModels;

    std::atomic<bool> englishCached{ true };

    std::mutex portNamesLock;
    std::function<void (std::vector<std::string>)> portNamesHandler;

    std::mutex emulationRunLock;
    std::mutex emulationRunsLock;
    std::vector<std::future<void>> emulationRuns;
};
