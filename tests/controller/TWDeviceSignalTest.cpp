/*
 * Drives the controller's wait for a device acknowledgement in three settings: with raises made by
 * hand, with acknowledgements sent by the device model, and on a bare signal with two competing
 * threads. A raise is remembered until a wait consumes it, so it may come before the wait, and
 * several raises merge into one. Arming or rearming discards what was raised earlier, so it has to
 * come before the command whose answer is awaited.
 */
#include "ControllerFixture.h"

#include "controller/DeviceSignal.h"
#include "controller/TWCommandIds.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace Id = TWCommandIds;

namespace
{
using SignalTest = ControllerTest;

struct WaitCase
{
    const char* name;
    bool raisedBefore;
    int timeoutMs;
    bool raiseFromThread;
    bool expectSignal;
};

// The same text is passed in, expected from the exception and expected in the controller's error
// list.
const std::string timedOut = "Test operation timed out!";
} // namespace

TEST_F (SignalTest, WaitForDeviceSignalTakesARaiseOrRecordsAndThrowsItsMessage)
{
    const WaitCase cases[] = {
        { "already raised", true, 1000, false, true },
        { "time-out 0, raised", true, 0, false, true },
        { "time-out 0, not raised", false, 0, false, false },
        { "real time-out", false, 30, false, false },
        { "raised from another thread", false, 10000, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one controller, so errors and a leftover raise from the case before must
        // go first.
        controller->clearErrors();
        controller->deviceSignal().rearm();
        if (c.raisedBefore)
            controller->deviceSignal().raise();

        std::thread raiser;
        // The thread may raise before or after the wait begins. Both orders must succeed, as the
        // raise is kept; the 10000 ms is only an upper bound.
        if (c.raiseFromThread)
            raiser = std::thread ([this] { controller->deviceSignal().raise(); });

        if (c.expectSignal)
        {
            EXPECT_TRUE (controller->waitForDeviceSignal (timedOut, c.timeoutMs));
            EXPECT_TRUE (controller->getErrors().empty());
        }
        else
        {
            EXPECT_THROW (
                {
                    try
                    {
                        controller->waitForDeviceSignal (timedOut, c.timeoutMs);
                    }
                    catch (const std::runtime_error& e)
                    {
                        // The text is checked here and the exception passed on, so that the outer
                        // check still sees its type.
                        EXPECT_EQ (std::string (e.what()), timedOut);
                        throw;
                    }
                },
                std::runtime_error);
            EXPECT_EQ (controller->getErrors(), (std::vector<std::string>{ timedOut }));
        }

        if (raiser.joinable())
            raiser.join();
        // A successful wait has consumed the raise, and a timed-out one leaves nothing behind.
        EXPECT_FALSE (controller->deviceSignal().isRaised());
    }
}

TEST_F (SignalTest, AnAcknowledgementBeforeTheArmDoesNotCountOneAfterItDoes)
{
    connectDevice();

    // Two acknowledgements before the wait are one signal.
    model.sendRespondence (0);
    model.sendRespondence (0);
    // The identity command is a round trip behind the acknowledgements: once it is answered they
    // have been handled too, so the waits below can use a time-out of 0.
    run (Id::identity);
    EXPECT_TRUE (controller->waitForDeviceSignal (timedOut, 0));
    EXPECT_FALSE (controller->deviceSignal().waitAndConsume (0));

    // A stray acknowledgement of an earlier command, then the arm for the next one.
    model.sendRespondence (0);
    run (Id::identity);
    ASSERT_TRUE (controller->deviceSignal().isRaised());
    // Without this arm the next wait would take the stray raise and report success for a command
    // not yet answered.
    controller->armDeviceSignal();
    EXPECT_THROW (controller->waitForDeviceSignal (timedOut, 0), std::runtime_error);

    controller->armDeviceSignal();
    model.sendRespondence (0);
    EXPECT_TRUE (controller->waitForDeviceSignal (timedOut, 10000));
}

TEST (TWDeviceSignal, ARearmEndsTheWaitsOfTheOldGenerationAndKeepsTheNewRaise)
{
    DeviceSignal signal;
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<bool> waiting{ false };
        // A plain bool is enough, because it is read only after the join.
        bool oldResult = true;
        std::thread oldWaiter (
            [&]
            {
                waiting = true;
                oldResult = signal.waitAndConsume (10000);
            });
        while (!waiting)
            std::this_thread::yield();

        // The waiter may not have reached its wait yet: then it belongs to the new generation and
        // the raise below is its own.
        const auto before = signal.generation();
        // The rearm ends a wait that has already begun, with false; the raise then belongs to the
        // new generation and must not wake that old wait.
        signal.rearm();
        signal.raise();
        oldWaiter.join();

        // Either outcome is valid, but the raise must be used exactly once: by the thread here, or
        // by the zero time-out wait in the other branch.
        if (oldResult)
        {
            EXPECT_FALSE (signal.isRaised());
        }
        else
        {
            EXPECT_GT (signal.generation(), before);
            EXPECT_TRUE (signal.waitAndConsume (0));
        }
    }
}
