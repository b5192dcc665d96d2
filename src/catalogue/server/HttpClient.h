#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

/**
    GET requests to the maker's servers, each bounded in time: a connection time-out covers reaching
    the server and the start of its answer, and a stall limit the longest silence once the answer has
    begun. A watchdog thread, started and joined inside each call, cancels a request that overruns
    either, or whose cancel flag goes up, so a silent server ends in an error rather than a hang.
    A cancelled call returns within a few milliseconds: the watchdog also wakes the calling thread
    from the HTTP client's wait with a SIGURG, for which it installs an empty handler unless the
    process has one of its own.

    Addresses in the reserved never-resolving domain (HostSettings::isNeverReachable) fail at once,
    without a look-up. "file://" addresses are read from the local file system.
*/
class HttpClient
{
public:
    struct Limits
    {
        int connectTimeoutMs = 0;
        int stallLimitMs = 0;
        int maxRedirects = 5;
    };

    enum class Outcome
    {
        Complete, // the whole answer arrived
        NoAnswer, // nothing came back: refused, dropped before answering, timed out, cancelled
        Broken    // an answer began but did not arrive whole: cut short, stalled, cancelled
    };

    struct Result
    {
        Outcome outcome = Outcome::NoAnswer;
        int statusCode = 0;
        juce::int64 bytesRead = 0;

        /** The whole answer arrived and its status is in the 200s. */
        bool succeeded() const
        {
            return outcome == Outcome::Complete && statusCode >= 200 && statusCode < 300;
        }
    };

    /** The limits of list fetches and downloads, from the timing table. */
    static Limits transferLimits();

    /** Opens url and closes it as soon as an answer has begun; true when one did, whatever its
        status code. */
    static bool probe (const std::string& url, const Limits& limits,
                       const std::atomic<bool>* cancel = nullptr);

    /** Reads the answer's body into body. A broken answer leaves what arrived in body. */
    static Result get (const std::string& url, const Limits& limits, juce::OutputStream& body,
                       const std::atomic<bool>* cancel = nullptr);
};
