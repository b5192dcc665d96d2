#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

/**
    Threads that run on their own but are never left behind: each one is kept until it is joined,
    either by a later start (once it has finished) or by joinAll, which the owner calls before the
    objects the threads use go away. The destructor joins every thread.
*/
class TrackedThreads
{
public:
    TrackedThreads() = default;
    ~TrackedThreads();

    TrackedThreads (const TrackedThreads&) = delete;
    TrackedThreads& operator= (const TrackedThreads&) = delete;

    /** Runs work on a new thread; an exception that escapes the work is swallowed there. Throws the
        std::system_error of a thread that cannot be made. */
    void start (std::function<void()> work);

    /** Waits for every thread, also for those started while it waits. Must not be called from one
        of the threads. */
    void joinAll();

    /** Threads started and not yet joined. */
    size_t size() const;

private:
    struct Worker
    {
        std::thread thread;
        bool finished = false;
    };

    void joinFinished();

    mutable std::mutex lock;
    std::list<Worker> workers;
};
