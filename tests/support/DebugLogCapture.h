#pragma once

#include <mutex>
#include <string>
#include <vector>

/** Collects the debug log lines written while it lives, for tests that check
    what the system logs. Only one may exist at a time. */
class DebugLogCapture
{
public:
    DebugLogCapture();
    ~DebugLogCapture();

    std::vector<std::string> lines() const;
    bool contains (const std::string& fragment) const;

private:
    mutable std::mutex lock;
    std::vector<std::string> captured;
};
