#pragma once

#include "device/TrackedThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

/**
    A lock-guarded list of listener pointers with an on/off switch and two ways to tell them something:
    `call` gives every listener a thread of its own and returns at once, `callSync` runs them in turn on
    the calling thread. The broadcaster does not own its listeners.

    Listeners always run outside the list lock, on a copy of the list, so a listener that waits for
    another thread (the message thread, typically) never keeps `add` or `remove` waiting, and may itself
    add or remove listeners. Two `callSync` broadcasts are therefore not serialised against each other;
    an owner that needs that keeps a lock of its own around them.

    Once `remove` has returned true, the listener is never called again by this broadcaster: broadcasts
    still in flight skip it, and `remove` waits for callbacks of that listener that are already running
    on other threads. A listener may remove itself from inside its own callback (that callback is not
    waited for). Because of that wait, `remove` must not be called from a thread that a running callback
    of the same listener is waiting for: a listener that blocks on the message thread must not be
    removed on the message thread while such a callback can be under way, and two listeners must not
    remove each other from callbacks that run at the same time.

    The threads started by `call` are tracked. `waitForCalls` waits for all of them, so that an owner
    can drain them before the members its listeners use go away; the destructor does the same. Neither
    may be called from inside one of the broadcaster's own callbacks.
*/
template <typename ListenerPtr>
class ThreadSafeBroadcaster
{
    static_assert (std::is_pointer<ListenerPtr>::value, "listeners are held by plain pointer");

public:
    using Callback = std::function<void (ListenerPtr)>;

    ThreadSafeBroadcaster() = default;
    ThreadSafeBroadcaster (const ThreadSafeBroadcaster&) = delete;
    ThreadSafeBroadcaster& operator= (const ThreadSafeBroadcaster&) = delete;

    virtual ~ThreadSafeBroadcaster() { waitForCalls(); }

    /** Appends the listener; false, and no change, when it is listed already. */
    virtual bool add (ListenerPtr listener)
    {
        std::lock_guard<std::mutex> guard (lock);
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            return false;
        listeners.push_back (listener);
        return true;
    }

    /** Erases the listener, keeping the others' order, and waits until none of its callbacks runs on
        another thread; false when it was not listed. */
    virtual bool remove (ListenerPtr listener)
    {
        std::unique_lock<std::mutex> guard (lock);
        const auto it = std::find (listeners.begin(), listeners.end(), listener);
        if (it == listeners.end())
            return false;
        listeners.erase (it);

        const auto self = std::this_thread::get_id();
        idle.wait (guard, [&] { return !isRunningElsewhere (listener, self); });
        return true;
    }

    /** Starts one thread per listener, each running fn on it, and returns without waiting for them.
        Does nothing while disabled. A thread that cannot be started ends the call with its
        std::system_error; the listeners whose threads had started still run. */
    void call (Callback fn)
    {
        if (!enabled)
            return;

        std::vector<ListenerPtr> snapshot;
        {
            std::lock_guard<std::mutex> guard (lock);
            // Looked at again under the lock: once the owner has switched it off and waitForCalls has
            // taken the lock, no call that is only now arriving starts a thread.
            if (!enabled)
                return;
            snapshot = listeners;
            ++callsStarting;
        }

        struct Started
        {
            ThreadSafeBroadcaster& owner;
            ~Started()
            {
                std::lock_guard<std::mutex> guard (owner.lock);
                --owner.callsStarting;
                owner.idle.notify_all();
            }
        } started{ *this };

        for (const auto listener : snapshot)
            callThreads.start ([this, fn, listener] { invoke (listener, fn); });
    }

    /** Waits until every thread started by `call` has ended, those of calls still starting theirs
        included: when it returns, no callback of them is running and none will start. Calls made
        afterwards start threads as usual; to have none, switch `enabled` off first. Must not be
        called from a callback of this broadcaster. */
    void waitForCalls()
    {
        {
            std::unique_lock<std::mutex> guard (lock);
            idle.wait (guard, [this] { return callsStarting == 0; });
        }
        callThreads.joinAll();
    }

    /** Runs fn on every listener in turn, in registration order, on the calling thread. Does nothing
        while disabled. An exception from a listener propagates; the listeners after it are not called. */
    void callSync (const Callback& fn)
    {
        if (!enabled)
            return;

        std::vector<ListenerPtr> snapshot;
        {
            std::lock_guard<std::mutex> guard (lock);
            snapshot = listeners;
        }

        for (const auto listener : snapshot)
            invoke (listener, fn);
    }

    /** While false, `call` and `callSync` do nothing; written directly by the owner. A broadcast that
        has passed the check runs to its end (`call` looks again under the list lock, which is what
        lets waitForCalls after switching off see every call that still starts threads). */
    std::atomic<bool> enabled{ true };

private:
    struct Running
    {
        ListenerPtr listener;
        std::thread::id thread;
    };

    // Runs fn on the listener unless it has been removed meanwhile; while it runs, `remove` of that
    // listener on another thread waits.
    void invoke (ListenerPtr listener, const Callback& fn)
    {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> guard (lock);
            if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
                return;
            running.push_back ({ listener, self });
        }

        struct Finish
        {
            ThreadSafeBroadcaster& owner;
            ListenerPtr listener;
            std::thread::id thread;
            ~Finish() { owner.finishRunning (listener, thread); }
        } finish{ *this, listener, self };

        fn (listener);
    }

    void finishRunning (ListenerPtr listener, std::thread::id thread)
    {
        std::lock_guard<std::mutex> guard (lock);
        const auto it =
            std::find_if (running.begin(), running.end(),
                          [&] (const Running& r) { return r.listener == listener && r.thread == thread; });
        if (it != running.end())
            running.erase (it);
        idle.notify_all();
    }

    bool isRunningElsewhere (ListenerPtr listener, std::thread::id self) const
    {
        return std::any_of (running.begin(), running.end(),
                            [&] (const Running& r) { return r.listener == listener && r.thread != self; });
    }

    std::mutex lock;
    std::condition_variable idle;
    std::vector<ListenerPtr> listeners;
    std::vector<Running> running;
    int callsStarting = 0; // calls between taking their snapshot and having started every thread
    TrackedThreads callThreads;
};
