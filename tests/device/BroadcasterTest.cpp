/*
 * These tests pin down how ThreadSafeBroadcaster behaves under concurrency: call runs each
 * listener on its own thread, callSync runs them in order on the caller, and add, remove,
 * disabling and destruction may overlap with both. Gates hold callbacks at known points so that an
 * overlap is forced instead of hoped for, while the repeated rounds search for races that cannot
 * be staged. Many tests keep the broadcaster in an inner scope, because its destructor waits for
 * the call threads and the results are final only after that. What the callbacks use is therefore
 * declared before the broadcaster.
 */
#include "constants/Utilities.h"
#include "device/ThreadSafeBroadcaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The broadcaster holds plain pointers to these, so every test declares its listeners ahead of the
// broadcaster and they outlive it.
struct Listener
{
    int id = 0;
};

using Broadcaster = ThreadSafeBroadcaster<Listener*>;

/** A one-way switch that threads wait for. The wait is bounded only so a broken build fails instead of
    hanging; no test depends on how long anything takes. */
class Gate
{
public:
    // The flag changes under the lock, so a waiter cannot check it, miss the notification and then
    // sleep. The gate stays open, and a wait that begins later returns at once.
    void open()
    {
        std::lock_guard<std::mutex> guard (lock);
        isOpen = true;
        changed.notify_all();
    }

    // Returns true once the gate is open and false if ten seconds pass first. The predicate also
    // covers spurious wake-ups and a gate that was opened before the wait began.
    bool wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (10), [this] { return isOpen; });
    }

    bool opened()
    {
        std::lock_guard<std::mutex> guard (lock);
        return isOpen;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool isOpen = false;
};

/** Thread-safe record of which listeners ran, in order, and on which threads. */
class Calls
{
public:
    // Both vectors grow under one lock, so the same index in each belongs to the same call.
    void note (Listener* l)
    {
        std::lock_guard<std::mutex> guard (lock);
        ids.push_back (l->id);
        threads.push_back (std::this_thread::get_id());
    }

    // Returns a copy made under the lock, so the caller can compare it while callbacks may still
    // be adding entries.
    std::vector<int> order()
    {
        std::lock_guard<std::mutex> guard (lock);
        return ids;
    }

    std::vector<std::thread::id> threadIds()
    {
        std::lock_guard<std::mutex> guard (lock);
        return threads;
    }

private:
    std::mutex lock;
    std::vector<int> ids;
    std::vector<std::thread::id> threads;
};
} // namespace

TEST (ThreadSafeBroadcaster, AddAndRemoveReportWhetherTheListChanged)
{
    // The list goes from 1, 2, 3 to 1, 3. The second add of a and the second remove of b must both
    // report false and change nothing.
    Listener a{ 1 }, b{ 2 }, c{ 3 }, neverAdded{ 4 };
    Broadcaster broadcaster;
    EXPECT_TRUE (broadcaster.add (&a));
    EXPECT_FALSE (broadcaster.add (&a));
    EXPECT_TRUE (broadcaster.add (&b));
    EXPECT_TRUE (broadcaster.add (&c));
    EXPECT_FALSE (broadcaster.remove (&neverAdded));
    EXPECT_TRUE (broadcaster.remove (&b));
    EXPECT_FALSE (broadcaster.remove (&b));

    Calls calls;
    broadcaster.callSync ([&] (Listener* l) { calls.note (l); });
    EXPECT_EQ (calls.order(), (std::vector<int>{ 1, 3 })) << "listed once, order kept";
}

TEST (ThreadSafeBroadcaster, CallSyncRunsInRegistrationOrderOnTheCallingThread)
{
    Listener a{ 1 }, b{ 2 }, c{ 3 };
    Broadcaster broadcaster;
    // Registered as 3, 1, 2, so an order by id would not pass for registration order.
    for (auto* l : { &c, &a, &b })
        broadcaster.add (l);

    Calls calls;
    broadcaster.callSync ([&] (Listener* l) { calls.note (l); });

    EXPECT_EQ (calls.order(), (std::vector<int>{ 3, 1, 2 }));
    for (const auto id : calls.threadIds())
        EXPECT_EQ (id, std::this_thread::get_id());
}

TEST (ThreadSafeBroadcaster, NothingIsCalledWithoutListenersOrWhileDisabled)
{
    Listener a{ 1 };
    Calls calls;
    {
        // call works on other threads, so an empty record proves something only once both
        // broadcasters have been destroyed.
        Broadcaster empty;
        empty.call ([&] (Listener* l) { calls.note (l); });
        empty.callSync ([&] (Listener* l) { calls.note (l); });

        Broadcaster disabled;
        disabled.add (&a);
        disabled.enabled = false;
        disabled.call ([&] (Listener* l) { calls.note (l); });
        disabled.callSync ([&] (Listener* l) { calls.note (l); });
    } // the destructors wait for any thread a call might have started
    EXPECT_TRUE (calls.order().empty());

    // The listener is added before the switch goes off and on again, which shows that disabling
    // skips the calls but keeps the list.
    Broadcaster reenabled;
    reenabled.add (&a);
    reenabled.enabled = false;
    reenabled.enabled = true;
    reenabled.callSync ([&] (Listener* l) { calls.note (l); });
    EXPECT_EQ (calls.order(), (std::vector<int>{ 1 }));
}

// Proves concurrency with a meeting point: each callback raises entered and waits until it reaches
// 3. Run one after another, the first would sit there until its timeout. The release gate then
// holds all three, so this thread can only get past call if call does not wait for its callbacks.
TEST (ThreadSafeBroadcaster, CallReturnsAtOnceAndRunsEveryListenerOnItsOwnThread)
{
    Listener listeners[3] = { { 1 }, { 2 }, { 3 } };
    Calls calls;
    Gate release;
    std::mutex lock;
    std::condition_variable allIn;
    // Guarded by lock, and shared by the callbacks and the test's own thread, which wait for the
    // same condition.
    int entered = 0;
    bool allEntered = false;

    {
        Broadcaster broadcaster;
        for (auto& l : listeners)
            broadcaster.add (&l);

        broadcaster.call (
            [&] (Listener* l)
            {
                calls.note (l);
                std::unique_lock<std::mutex> guard (lock);
                ++entered;
                allIn.notify_all();
                // Only listeners that run at the same time all get past this.
                allIn.wait_for (guard, std::chrono::seconds (10), [&] { return entered == 3; });
                // The lock has to go before the gate. A callback that kept it while waiting would
                // stop this test's thread from taking it, and that thread is the one that opens
                // the gate.
                guard.unlock();
                release.wait();
            });

        // Reached while every listener is still held at the gate.
        {
            std::unique_lock<std::mutex> guard (lock);
            allEntered = allIn.wait_for (guard, std::chrono::seconds (10), [&] { return entered == 3; });
        }
        // Opened inside the scope, because the broadcaster's destructor waits for the threads held
        // at the gate.
        release.open();
    }

    EXPECT_TRUE (allEntered) << "the listeners of one broadcast run concurrently";
    const auto threads = calls.threadIds();
    ASSERT_EQ (threads.size(), 3u);
    // Thread ids may be reused once a thread has ended, but these three were alive together, so
    // three different ids mean three threads.
    EXPECT_EQ (std::set<std::thread::id> (threads.begin(), threads.end()).size(), 3u);
    for (const auto id : threads)
        EXPECT_NE (id, std::this_thread::get_id());
}

TEST (ThreadSafeBroadcaster, DestructionWaitsForCallThreads)
{
    Listener a{ 1 };
    // Atomic because the call thread writes it, and declared outside the scope so that it can be
    // read after the broadcaster is gone.
    std::atomic<bool> finished{ false };
    Gate started;
    {
        Broadcaster broadcaster;
        broadcaster.add (&a);
        broadcaster.call (
            [&] (Listener*)
            {
                started.open();
                // Keeps the callback running while the scope ends. A destructor that did not wait
                // would most likely let the check below see false.
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                finished = true;
            });
        // Makes sure the callback is under way before destruction begins, so the test covers a
        // running callback and not one that has yet to start.
        ASSERT_TRUE (started.wait());
    }
    EXPECT_TRUE (finished) << "a call thread outlived its broadcaster";
}

TEST (ThreadSafeBroadcaster, WaitForCallsReturnsOnceEveryCallThreadHasEnded)
{
    constexpr int listenerCount = 8;
    Listener listeners[listenerCount];
    std::atomic<int> started{ 0 }, ended{ 0 };
    Gate release;
    // Starts at -1, a value no count can have, so a waiter that stored nothing cannot pass.
    int startedAtReturn = -1, endedAtReturn = -1;
    {
        Broadcaster broadcaster; // outlives nothing the callbacks use
        for (auto& l : listeners)
            broadcaster.add (&l);

        broadcaster.call (
            [&] (Listener*)
            {
                ++started;
                release.wait();
                std::this_thread::yield();
                ++ended;
            });

        // The wait runs on its own thread because this one still has to open the gate that the
        // callbacks need in order to end. It may begin before some callbacks have started, so
        // waitForCalls must also count threads that have not reached their callback yet.
        std::thread waiter (
            [&]
            {
                broadcaster.waitForCalls();
                // Plain ints are enough here: the join below orders these writes before the reads
                // in the checks.
                startedAtReturn = started;
                endedAtReturn = ended;
            });
        release.open();
        waiter.join();
    }
    EXPECT_EQ (startedAtReturn, listenerCount) << "a callback of an earlier call started afterwards";
    EXPECT_EQ (endedAtReturn, listenerCount) << "returned while a callback was still running";
}

TEST (ThreadSafeBroadcaster, OnceDisabledAndDrainedNoCallbackRunsOrStarts)
{
    // The owner's way to stop before its members go: switch off, then wait. A call that is under way
    // meanwhile must either be waited for or start nothing.
    for (int round = 0; round < 50; ++round)
    {
        Listener a{ 1 }, b{ 2 };
        std::atomic<bool> drained{ false };
        // running counts callbacks between entry and exit; late counts those that entered after
        // the drain was declared complete.
        std::atomic<int> running{ 0 }, late{ 0 };
        int runningAtReturn = -1;
        {
            Broadcaster broadcaster;
            broadcaster.add (&a);
            broadcaster.add (&b);

            const auto fn = [&] (Listener*)
            {
                ++running;
                if (drained)
                    ++late;
                std::this_thread::yield();
                --running;
            };
            std::vector<std::thread> callers;
            // Three callers make up to 100 calls each to two listeners, so as many as 600
            // callbacks can be in play when the switch goes off.
            for (int t = 0; t < 3; ++t)
                callers.emplace_back (
                    [&]
                    {
                        // The loop's own look at enabled is only a way to finish early. A caller
                        // may pass it just before the switch goes off and enter call afterwards,
                        // which is the race being tested.
                        for (int i = 0; i < 100 && broadcaster.enabled; ++i)
                            broadcaster.call (fn);
                    });
            std::this_thread::yield();
            // The order matters: waiting first would leave room for a new call to start threads
            // after the wait had returned.
            broadcaster.enabled = false;
            broadcaster.waitForCalls();
            // Taken before drained is set and before the callers are joined, so it shows the state
            // at the moment waitForCalls returned.
            runningAtReturn = running;
            drained = true;
            // The callers use the broadcaster, so they must end before the scope destroys it.
            for (auto& c : callers)
                c.join();
        } // the destructor waits for any thread that started late, so late is final here
        ASSERT_EQ (runningAtReturn, 0) << "round " << round;
        ASSERT_EQ (late, 0) << "round " << round;
    }
}

TEST (ThreadSafeBroadcaster, ABlockedListenerDoesNotBlockAddOrRemove)
{
    struct Way
    {
        const char* what;
        bool sync;
    };
    // Both ways of calling are covered, since each has to release the list lock before it runs a
    // callback.
    for (const auto way : { Way{ "call", false }, Way{ "callSync", true } })
    {
        SCOPED_TRACE (way.what);
        Listener blocker{ 1 }, other{ 2 }, third{ 3 };
        Gate inside, release;
        std::thread syncCaller;
        Broadcaster broadcaster; // goes first, waiting for its threads while the gates still exist
        broadcaster.add (&blocker);
        broadcaster.add (&third);

        // Only the blocker is held; any other listener returns at once, so removing it has no long
        // callback to wait for.
        const auto fn = [&] (Listener* l)
        {
            if (l != &blocker)
                return;
            inside.open();
            release.wait();
        };
        // callSync returns only after its callbacks, so it needs a thread of its own; call can be
        // made directly from here.
        if (way.sync)
            syncCaller = std::thread ([&] { broadcaster.callSync (fn); });
        else
            broadcaster.call (fn);

        ASSERT_TRUE (inside.wait());
        // Each returns while the blocker still holds its callback; with the list lock held across the
        // callbacks these would never return.
        EXPECT_TRUE (broadcaster.add (&other));
        EXPECT_TRUE (broadcaster.remove (&other));
        // Unlike other, this listener was registered when the broadcast began. Its removal must
        // not be held up by the blocker's callback, even though both belong to the same broadcast.
        EXPECT_TRUE (broadcaster.remove (&third));
        EXPECT_TRUE (broadcaster.add (&third));

        // Must come before the join, because the synchronous caller cannot finish while the
        // blocker is held.
        release.open();
        if (syncCaller.joinable())
            syncCaller.join();
    }
}

TEST (ThreadSafeBroadcaster, RemoveWaitsForTheListenersRunningCallback)
{
    Listener a{ 1 };
    // The gates fix the order: inside shows that the callback runs, removing lets it go on once
    // the remover is about to call remove, and done tells that returnedEarly has been stored.
    Gate inside, removing, done;
    std::atomic<bool> removeReturned{ false };
    std::atomic<bool> returnedEarly{ false };
    Broadcaster broadcaster;
    broadcaster.add (&a);

    broadcaster.call (
        [&] (Listener*)
        {
            inside.open();
            removing.wait();
            // Give a remove that did not wait every chance to return before this callback ends.
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            // Sampled while the callback is still running. A remove that waits cannot have
            // returned yet, so this must read false; one that did not wait would almost certainly
            // have set the flag during the sleep.
            returnedEarly = removeReturned.load();
            done.open();
        });

    ASSERT_TRUE (inside.wait());
    std::thread remover (
        [&]
        {
            removing.open();
            broadcaster.remove (&a);
            removeReturned = true;
        });
    // This join also depends on the callback ending, since remove returns only after that.
    remover.join();
    ASSERT_TRUE (done.wait());

    EXPECT_FALSE (returnedEarly) << "remove returned while the listener was still being called";
}

TEST (ThreadSafeBroadcaster, ARemovedListenerIsNeverCalledAfterwards)
{
    // Many broadcasts in flight while the listener goes; any callback that starts after remove has
    // returned is a fault (in the application, a call into a destroyed view).
    for (int round = 0; round < 50; ++round)
    {
        Listener a{ 1 }, b{ 2 };
        std::atomic<bool> gone{ false };
        std::atomic<int> lateCalls{ 0 };
        {
            Broadcaster broadcaster;
            broadcaster.add (&a);
            broadcaster.add (&b);

            const auto fn = [&] (Listener* l)
            {
                // A callback that began before the removal but reached this line after it would
                // count too, so remove has to wait for running callbacks as well as prevent new
                // ones.
                if (l == &a && gone)
                    ++lateCalls;
            };
            std::thread caller (
                [&]
                {
                    // Each round mixes 20 broadcasts on call threads with 20 synchronous ones, so
                    // the removal can meet either kind at any stage.
                    for (int i = 0; i < 20; ++i)
                        broadcaster.call (fn);
                });
            std::thread syncCaller (
                [&]
                {
                    for (int i = 0; i < 20; ++i)
                        broadcaster.callSync (fn);
                });
            std::this_thread::yield();
            broadcaster.remove (&a);
            // Set only after remove has returned; from here on a callback for a breaks the
            // promise.
            gone = true;
            caller.join();
            syncCaller.join();
        }
        ASSERT_EQ (lateCalls, 0) << "round " << round;
    }
}

// remove normally waits for the listener's running callback. Called from that very callback it
// would wait for itself, so it has to recognise this case and return without waiting.
TEST (ThreadSafeBroadcaster, AListenerMayRemoveItselfFromItsOwnCallback)
{
    struct Way
    {
        const char* what;
        bool sync;
    };
    for (const auto way : { Way{ "call", false }, Way{ "callSync", true } })
    {
        SCOPED_TRACE (way.what);
        Listener a{ 1 }, b{ 2 };
        Calls calls;
        std::atomic<bool> removed{ false };
        {
            Broadcaster broadcaster;
            broadcaster.add (&a);
            broadcaster.add (&b);
            const auto fn = [&] (Listener* l)
            {
                calls.note (l);
                // Only a removes itself; b must still be called in the same broadcast.
                if (l == &a)
                    removed = broadcaster.remove (&a);
            };
            if (way.sync)
                broadcaster.callSync (fn);
            else
                broadcaster.call (fn);
        } // waits for the call threads; a deadlock would hang here
        EXPECT_TRUE (removed);
        // With call the two threads may note their ids in either order, so the ids are sorted and
        // only the set of listeners is compared.
        auto order = calls.order();
        std::sort (order.begin(), order.end());
        EXPECT_EQ (order, (std::vector<int>{ 1, 2 }));
    }
}

// The first broadcast notes 1, and its callback leaves the list as a, c. The second then notes 1
// and 3 into the same record, which gives 1, 1, 3.
TEST (ThreadSafeBroadcaster, ListenersMayChangeTheListDuringCallSync)
{
    Listener a{ 1 }, b{ 2 }, c{ 3 };
    Broadcaster broadcaster;
    broadcaster.add (&a);
    broadcaster.add (&b);

    Calls calls;
    broadcaster.callSync (
        [&] (Listener* l)
        {
            calls.note (l);
            if (l == &a)
            {
                broadcaster.add (&c);    // not part of this broadcast
                broadcaster.remove (&b); // not called any more
            }
        });
    EXPECT_EQ (calls.order(), (std::vector<int>{ 1 }));

    broadcaster.callSync ([&] (Listener* l) { calls.note (l); });
    EXPECT_EQ (calls.order(), (std::vector<int>{ 1, 1, 3 }));
}

// The exception reaches callSync's caller on the second listener, so the third is not called. The
// broadcaster must still end its bookkeeping for b, which the removal afterwards puts to the test.
TEST (ThreadSafeBroadcaster, AnExceptionInCallSyncStopsTheBroadcastAndLeavesNothingBehind)
{
    Listener a{ 1 }, b{ 2 }, c{ 3 };
    Broadcaster broadcaster;
    for (auto* l : { &a, &b, &c })
        broadcaster.add (l);

    Calls calls;
    EXPECT_THROW (broadcaster.callSync (
                      [&] (Listener* l)
                      {
                          calls.note (l);
                          if (l == &b)
                              throw std::runtime_error ("boom");
                      }),
                  std::runtime_error);
    EXPECT_EQ (calls.order(), (std::vector<int>{ 1, 2 }));

    // Would wait for ever if the failed callback still counted as running.
    std::thread other ([&] { EXPECT_TRUE (broadcaster.remove (&b)); });
    other.join();
}

// An exception that escaped a std::thread would end the whole process, so call has to catch it on
// the call thread. The text given to the log is compared, and the other listener must still run.
TEST (ThreadSafeBroadcaster, AnExceptionOnACallThreadIsLoggedAndEndsOnlyThatThread)
{
    std::mutex lock;
    std::vector<std::string> lines;
    // The sink captures local variables and may be called from a call thread, hence the lock, and
    // hence its removal before the test returns.
    setDebugLogSink (
        [&] (const std::string& line)
        {
            std::lock_guard<std::mutex> guard (lock);
            lines.push_back (line);
        });

    Listener a{ 1 }, b{ 2 };
    Calls calls;
    {
        Broadcaster broadcaster;
        broadcaster.add (&a);
        broadcaster.add (&b);
        broadcaster.call (
            [&] (Listener* l)
            {
                calls.note (l);
                if (l == &a)
                    throw std::runtime_error ("listener failed");
            });
    }
    // Comes after the scope has closed: the destructor has waited for the threads by then, so the
    // log line has already arrived.
    setDebugLogSink (nullptr);

    EXPECT_EQ (calls.order().size(), 2u);
    EXPECT_EQ (lines, (std::vector<std::string>{ "listener failed" }));
}

// Adds from call threads and from the senders meet in one atomic counter, so a lost or doubled
// callback changes the total.
TEST (ThreadSafeBroadcaster, ManyBroadcastsFromManyThreadsReachEveryListener)
{
    Listener listeners[4] = { { 1 }, { 2 }, { 3 }, { 4 } };
    std::atomic<int> count{ 0 };
    {
        Broadcaster broadcaster;
        for (auto& l : listeners)
            broadcaster.add (&l);

        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t)
            senders.emplace_back (
                [&]
                {
                    for (int i = 0; i < 50; ++i)
                    {
                        broadcaster.call ([&] (Listener*) { ++count; });
                        broadcaster.callSync ([&] (Listener*) { ++count; });
                    }
                });
        // The senders are joined while the broadcaster still exists; its destructor then waits for
        // the threads that their calls started, and only after that is count final.
        for (auto& s : senders)
            s.join();
    }
    // Four senders times 50 rounds times 4 listeners times 2 ways of calling makes 1600.
    EXPECT_EQ (count, 4 * 50 * 4 * 2);
}
