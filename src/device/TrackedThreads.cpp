#include "device/TrackedThreads.h"

#include "constants/Utilities.h"

TrackedThreads::~TrackedThreads()
{
    joinAll();
}

void TrackedThreads::start (std::function<void()> work)
{
    joinFinished();

    std::lock_guard<std::mutex> guard (lock);
    const auto worker = workers.emplace (workers.end());
    try
    {
        worker->thread = std::thread (
            [this, worker, work = std::move (work)]
            {
                // Nothing may escape a thread of our own.
                try
                {
                    work();
                }
                catch (const std::exception& e)
                {
                    debugLog ("%s", e.what());
                }
                catch (...)
                {
                }

                // The last touch of this object: from here on the thread may be joined.
                std::lock_guard<std::mutex> done (lock);
                worker->finished = true;
            });
    }
    catch (...)
    {
        workers.erase (worker);
        throw;
    }
}

void TrackedThreads::joinFinished()
{
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto it = workers.begin(); it != workers.end();)
        {
            const auto next = std::next (it);
            if (it->finished)
                finished.splice (finished.end(), workers, it);
            it = next;
        }
    }
    for (auto& worker : finished)
        worker.thread.join();
}

void TrackedThreads::joinAll()
{
    // A thread may start another while we wait, so repeat until none is left.
    for (;;)
    {
        std::list<Worker> all;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (workers.empty())
                return;
            all.splice (all.end(), workers);
        }
        for (auto& worker : all)
            worker.thread.join();
    }
}

size_t TrackedThreads::size() const
{
    std::lock_guard<std::mutex> guard (lock);
    return workers.size();
}
