#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

/**
    The device's own acknowledgement of an operation that ends on its own time (an emulation change,
    All Initialize): a flag that the "Respondence" handler raises on the MIDI input thread and a
    waiting thread consumes.

    It exists for the controller's whole life, so the MIDI input thread never meets a half-made or
    freed one. An operation re-arms it just before it sends its command, so that an acknowledgement
    from earlier does not count, then waits for it. Each re-arm starts a new generation: a wait begun
    in an earlier one ends unsignalled, and never takes the raise meant for the new one.

    Threads: any. The flag is set and tested under the lock, so a waiter never misses a raise between
    its test and its wait; the lock is never held while anything else is waited for.
*/
class DeviceSignal
{
public:
    /** Sets the flag and wakes every waiter, unless it is set already; true when it set it. */
    bool raise();

    /** Forgets a raise that nobody consumed. */
    void clear();

    /** Forgets a raise that nobody consumed and starts a new generation, ending the waits of the old
        one unsignalled. Returns the new generation. */
    uint64_t rearm();

    /** Waits at most timeoutMs, on a monotonic clock, for the flag (not at all for 0 or less) and
        clears it; true when it was set. Spurious wake-ups wait for the rest of the time. A re-arm
        during the wait ends it with false and leaves the flag to the new generation. */
    bool waitAndConsume (int timeoutMs);

    uint64_t generation() const;

    bool isRaised() const;

    /** How often raise set the flag. */
    uint64_t raisedCount() const;

private:
    mutable std::mutex lock;
    std::condition_variable raised;
    bool signalled = false;
    uint64_t raises = 0;
    uint64_t generationCount = 0;
};
