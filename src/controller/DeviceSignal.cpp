/*
 * Passes an event from one thread to another through a flag, a generation number and a raise
 * count, all guarded by one mutex. raise sets the flag, and the first waiter to get the lock back
 * consumes it. rearm also wakes waiters, so that those of the old generation leave before their
 * deadline.
 */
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

uint64_t DeviceSignal::rearm()
{
    uint64_t now = 0;
    {
        std::lock_guard<std::mutex> guard (lock);
        signalled = false;
        now = ++generationCount;
    }
    raised.notify_all();
    return now;
}

bool DeviceSignal::waitAndConsume (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto mine = generationCount;
    if (timeoutMs > 0)
    {
        // wait_until on steady_clock: the deadline holds across spurious wake-ups and clock changes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        raised.wait_until (guard, deadline, [this, mine] { return signalled || generationCount != mine; });
    }

    // Tested before the flag: if a re-arm and a new raise both came before this thread woke, the
    // flag is set but belongs to the next wait.
    if (generationCount != mine)
        return false;

    const bool wasSet = signalled;
    signalled = false;
    return wasSet;
}

uint64_t DeviceSignal::generation() const
{
    std::lock_guard<std::mutex> guard (lock);
    return generationCount;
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
