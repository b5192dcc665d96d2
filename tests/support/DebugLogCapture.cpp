/*
 * Hooks the debug log sink for the object's lifetime and copies each line under a mutex, so lines
 * may be read while others are being logged.
 */
#include "support/DebugLogCapture.h"

#include "constants/Utilities.h"

DebugLogCapture::DebugLogCapture()
{
    setDebugLogSink (
        [this] (const std::string& line)
        {
            std::lock_guard<std::mutex> guard (lock);
            captured.push_back (line);
        });
}

DebugLogCapture::~DebugLogCapture()
{
    // The sink holds this, so it is detached before the members go.
    setDebugLogSink (nullptr);
}

std::vector<std::string> DebugLogCapture::lines() const
{
    std::lock_guard<std::mutex> guard (lock);
    return captured;
}

bool DebugLogCapture::contains (const std::string& fragment) const
{
    std::lock_guard<std::mutex> guard (lock);
    for (const auto& line : captured)
        if (line.find (fragment) != std::string::npos)
            return true;
    return false;
}
