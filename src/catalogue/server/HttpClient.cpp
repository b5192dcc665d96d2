#include "catalogue/server/HttpClient.h"

#include "constants/Timing.h"
#include "platform/HostSettings.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// Small reads, so that the watchdog hears of progress often: JUCE's read returns only once the
// whole request is filled or the transfer ends.
constexpr int readChunk = 1024;

// How often the watchdog looks at the cancel flag, and nudges a cancelled reader.
constexpr auto cancelPoll = std::chrono::milliseconds (20);

// A cancelled stream only notices when its reader next wakes, and the reader may sit in a wait of
// up to the whole connect time-out. A signal with an empty handler installed without SA_RESTART
// ends that wait at once. SIGURG (out-of-band socket data, which nothing here uses) is ignored by
// default, so a nudge without the handler is harmless; a handler someone else installed is kept.
void ignoreNudge (int) {}

bool canNudge()
{
    static const bool installed = []
    {
        struct sigaction current = {};
        if (sigaction (SIGURG, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN))
            return false;

        struct sigaction action = {};
        action.sa_handler = ignoreNudge;
        sigemptyset (&action.sa_mask);
        action.sa_flags = 0;
        return sigaction (SIGURG, &action, nullptr) == 0;
    }();
    return installed;
}

/** Cancels a stream that stays silent too long. Started on construction; finish() ends it. */
class Watchdog
{
public:
    // A limit of 0 or less means no limit.
    // Made on the reader's thread, which is the one nudged.
    Watchdog (juce::WebInputStream& s, int connectMs, int stallMs, const std::atomic<bool>* cancelFlag)
        : stream (s)
        , reader (pthread_self())
        , nudge (canNudge())
        , stallLimitMs (stallMs)
        , cancel (cancelFlag)
        , deadline (after (connectMs))
    {
        thread = std::thread ([this] { run(); });
    }

    ~Watchdog() { finish(); }

    /** Something arrived: the silence starts again. */
    void heard()
    {
        std::lock_guard<std::mutex> guard (lock);
        deadline = after (stallLimitMs);
    }

    /** Ends the watch and joins the thread; true when it had cancelled the stream before. */
    bool finish()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            finished = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        return fired;
    }

private:
    static Clock::time_point after (int ms)
    {
        return ms > 0 ? Clock::now() + std::chrono::milliseconds (ms) : Clock::time_point::max();
    }

    void run()
    {
        std::unique_lock<std::mutex> guard (lock);
        while (!finished)
        {
            const auto now = Clock::now();
            if (now >= deadline || (cancel != nullptr && cancel->load()))
            {
                // Decided under the lock, so finish() either comes first or sees the cancel.
                fired = true;
                guard.unlock();
                stream.cancel();
                guard.lock();
                nudgeUntilFinished (guard);
                return;
            }
            wake.wait_until (guard, std::min (deadline, now + cancelPoll));
        }
    }

    // The reader lives at least until finish() has set the flag, which it does under the lock held
    // here while signalling; it is nudged again in case a signal came just before it began a wait.
    void nudgeUntilFinished (std::unique_lock<std::mutex>& guard)
    {
        while (nudge && !finished)
        {
            pthread_kill (reader, SIGURG);
            wake.wait_for (guard, cancelPoll);
        }
    }

    juce::WebInputStream& stream;
    const pthread_t reader;
    const bool nudge;
    const int stallLimitMs;
    const std::atomic<bool>* cancel;

    std::mutex lock;
    std::condition_variable wake;
    Clock::time_point deadline;
    bool finished = false;
    bool fired = false;
    std::thread thread;
};

bool isLocal (const std::string& url)
{
    return url.rfind ("file://", 0) == 0;
}

juce::URL toUrl (const std::string& url)
{
    return juce::URL (juce::String::fromUTF8 (url.c_str()));
}

HttpClient::Result readLocal (const std::string& url, juce::OutputStream& body)
{
    HttpClient::Result result;
    juce::FileInputStream in (toUrl (url).getLocalFile());
    if (!in.openedOk())
        return result;

    result.statusCode = 200;
    result.bytesRead = body.writeFromInputStream (in, -1);
    result.outcome =
        result.bytesRead == in.getTotalLength() ? HttpClient::Outcome::Complete : HttpClient::Outcome::Broken;
    return result;
}

void configure (juce::WebInputStream& stream, const HttpClient::Limits& limits)
{
    // Also sets the HTTP client's own connect time-out, so a silent connect attempt is abandoned by the
    // client itself and does not keep the watchdog's cancel waiting.
    if (limits.connectTimeoutMs > 0)
        stream.withConnectionTimeout (limits.connectTimeoutMs);
    stream.withNumRedirectsToFollow (limits.maxRedirects);
}
} // namespace

HttpClient::Limits HttpClient::transferLimits()
{
    auto& timing = Timing::get();
    return { timing.httpConnectTimeoutMs.load(), timing.httpStallLimitMs.load(), 5 };
}

bool HttpClient::probe (const std::string& url, const Limits& limits, const std::atomic<bool>* cancel)
{
    if (HostSettings::isNeverReachable (url) || (cancel != nullptr && cancel->load()))
        return false;

    if (isLocal (url))
        return toUrl (url).getLocalFile().exists();

    juce::WebInputStream stream (toUrl (url), false);
    configure (stream, limits);

    Watchdog watchdog (stream, limits.connectTimeoutMs, limits.stallLimitMs, cancel);
    const bool connected = stream.connect (nullptr);
    const bool answered = connected && !stream.isError();
    const bool cancelled = watchdog.finish();
    return answered && !cancelled;
}

HttpClient::Result HttpClient::get (const std::string& url, const Limits& limits, juce::OutputStream& body,
                                    const std::atomic<bool>* cancel)
{
    Result result;
    if (HostSettings::isNeverReachable (url) || (cancel != nullptr && cancel->load()))
        return result;

    if (isLocal (url))
        return readLocal (url, body);

    juce::WebInputStream stream (toUrl (url), false);
    configure (stream, limits);

    Watchdog watchdog (stream, limits.connectTimeoutMs, limits.stallLimitMs, cancel);

    const bool connected = stream.connect (nullptr);
    result.statusCode = connected ? stream.getStatusCode() : 0;
    if (!connected || result.statusCode <= 0)
    {
        watchdog.finish();
        result.statusCode = 0;
        return result;
    }

    watchdog.heard();

    bool written = true;
    char buffer[readChunk];
    for (;;)
    {
        const int n = stream.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;

        watchdog.heard();
        result.bytesRead += n;
        if (!body.write (buffer, (size_t) n))
        {
            written = false;
            break;
        }
    }

    const bool cancelled = watchdog.finish();
    const auto expected = stream.getTotalLength();
    const bool lengthMatches = expected < 0 || result.bytesRead == expected;

    if (!written)
        result.outcome = Outcome::Broken;
    else if (cancelled)
        // Cancelled at the very end: the answer counts only when its stated length arrived whole.
        result.outcome = expected >= 0 && result.bytesRead == expected ? Outcome::Complete : Outcome::Broken;
    else
        result.outcome = !stream.isError() && lengthMatches ? Outcome::Complete : Outcome::Broken;

    return result;
}
