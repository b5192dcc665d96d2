#include "controller/DeviceSignal.h"

#include <chrono>

bool DeviceSignal::raise()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (signalled)
            return false;
        signalled = true;
        ++raises;
    }
    raised.notify_all();
    return true;
}

void DeviceSignal::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    signalled = false;
}

bool DeviceSignal::waitAndConsume (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    if (timeoutMs > 0)
        raised.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return signalled; });

    const bool wasSet = signalled;
    signalled = false;
    return wasSet;
}

bool DeviceSignal::isRaised() const
{
    std::lock_guard<std::mutex> guard (lock);
    return signalled;
}

uint64_t DeviceSignal::raisedCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return raises;
}
