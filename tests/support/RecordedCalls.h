#pragma once

#include <mutex>
#include <string>
#include <vector>

/**
    The call log the fakes of the controller's concerns keep: each call recorded as a line of text,
    read back in order, all of them or those starting with a prefix. Header only; any thread. The
    lock also guards a fake's own answers, so a fake's members take it as well.
*/
class RecordedCalls
{
public:
    /** Every call so far, in order; and the calls whose text starts with prefix. */
    std::vector<std::string> calls (const std::string& prefix = {}) const
    {
        std::lock_guard<std::mutex> hold (lock);
        std::vector<std::string> matching;
        for (const auto& call : callLog)
            if (call.compare (0, prefix.size(), prefix) == 0)
                matching.push_back (call);
        return matching;
    }

    void clearCalls()
    {
        std::lock_guard<std::mutex> hold (lock);
        callLog.clear();
    }

protected:
    void record (const std::string& call)
    {
        std::lock_guard<std::mutex> hold (lock);
        callLog.push_back (call);
    }

    mutable std::mutex lock;
    std::vector<std::string> callLog;
};
