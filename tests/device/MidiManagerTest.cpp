/*
 * Exercises MidiManager against a virtual backend that plugs, unplugs, refuses and stalls ports
 * and counts open handles. Port names are looked up first, then open hands the work to the message
 * thread, which here is the test's own thread. A test that opens from another thread therefore has
 * to pump the loop, or leave it unpumped on purpose to keep the open waiting. Sends go to the open
 * output, while incoming messages reach the listeners on the backend's delivery thread. Many tests
 * set closing against an open, a send or a delivery in progress, with bounded waits so that most
 * deadlocks show as failures.
 */
#include "device/MidiManager.h"
#include "constants/Timing.h"
#include "platform/JuceMidiBackend.h"
#include "support/DebugLogCapture.h"
#include "support/MessageLoop.h"
#include "support/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies the bytes out, so that the result stays valid after the message is gone and can be
// compared by value.
Bytes rawBytes (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return Bytes (data, data + message.getRawDataSize());
}

// JUCE adds the F0 and F7 around the body: 52 00 6E 52 becomes F0 52 00 6E 52 F7.
juce::MidiMessage sysEx (const Bytes& body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

// Keeps the bytes and the calling thread of each message. The lock is needed because messages
// arrive on the delivery thread while the test reads from its own.
struct RecordingListener : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // The hook runs before the lock is taken, so a hook that blocks does not block messages().
        // It also means that a message is recorded only once its hook has returned.
        if (onMessage)
            onMessage();
        std::lock_guard<std::mutex> guard (lock);
        received.push_back (rawBytes (message));
        threads.push_back (std::this_thread::get_id());
    }

    std::vector<Bytes> messages() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return received;
    }

    std::vector<std::thread::id> callThreads() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return threads;
    }

    // Not covered by the lock: set it while no message is on its way.
    std::function<void()> onMessage;
    mutable std::mutex lock;
    std::vector<Bytes> received;
    std::vector<std::thread::id> threads;
};

class MidiManagerTest : public MessageThreadTest
{
protected:
    // Shared with each manager under test, so the test can steer and inspect the ports the manager
    // uses.
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
};

//==============================================================================
struct LookupCase
{
    const char* what;
    std::vector<std::string> candidates;
    std::vector<std::string> systemPorts;
    std::string expected;
};

// Needs no message loop, since looking up a name opens nothing.
class PortLookupTest : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P (PortLookupTest, FindsTheSamePortOnBothSides)
{
    const auto& c = GetParam();
    auto backend = std::make_shared<VirtualMidiBackend>();
    // Both sides get the same names in the same order, so a single expected name serves for input
    // and output.
    for (const auto& name : c.systemPorts)
    {
        backend->plugInput (name);
        backend->plugOutput (name);
    }

    MidiManager manager (c.candidates, backend);
    EXPECT_EQ (manager.findPortName (true), c.expected) << c.what;
    EXPECT_EQ (manager.findPortName (false), c.expected) << c.what;
}

// The candidates decide before the port order does. With candidates A, B and ports xB, yA, A is
// tried against both ports first and finds yA, although xB stands earlier. Empty names have their
// own rows because a plain substring search finds an empty text in any name. An empty result means
// that nothing matched.
INSTANTIATE_TEST_SUITE_P (
    Cases, PortLookupTest,
    ::testing::Values (
        LookupCase{ "candidate order beats system order", { "A", "B" }, { "xB", "yA" }, "yA" },
        LookupCase{ "same candidate: first in system order", { "RKV" }, { "RKV one", "RKV two" }, "RKV one" },
        LookupCase{ "substring anywhere in the name",
                    { "RKV-9" },
                    { "Other", "VORN RKV-9 MIDI 1" },
                    "VORN RKV-9 MIDI 1" },
        LookupCase{ "case matters", { "rkv-9" }, { "VORN RKV-9" }, "" },
        LookupCase{ "an empty candidate matches nothing", { "" }, { "", "first", "second" }, "" },
        LookupCase{ "an empty candidate is passed over", { "", "RKV" }, { "first", "RKV-9" }, "RKV-9" },
        LookupCase{ "an empty port name never matches", { "port" }, { "", "port" }, "port" },
        LookupCase{ "default list ignores the real device",
                    { "Unknown-test" },
                    { "VORN RKV-9", "Unknown-test port" },
                    "Unknown-test port" },
        LookupCase{ "no match", { "RKV-9" }, { "Synth" }, "" },
        LookupCase{ "no ports", { "RKV-9" }, {}, "" }));

//==============================================================================
TEST_F (MidiManagerTest, OnlyAPairOfPortsCountsAsTheDevice)
{
    MidiManager manager ({ "RKV-9" }, backend);
    EXPECT_FALSE (manager.isDeviceAvailable());

    // The returned identifier, not the name, is what the test later unplugs by.
    const auto in = backend->plugInput ("RKV-9 MIDI 1");
    EXPECT_FALSE (manager.isDeviceAvailable()) << "input only";

    backend->unplug (in);
    const auto out = backend->plugOutput ("RKV-9 MIDI 1");
    EXPECT_FALSE (manager.isDeviceAvailable()) << "output only";

    // The output from the step before is still plugged, so this input completes the pair.
    backend->plugInput ("RKV-9 MIDI 1");
    EXPECT_TRUE (manager.isDeviceAvailable());

    backend->unplug (out);
    EXPECT_FALSE (manager.isDeviceAvailable()) << "output unplugged";
}

TEST_F (MidiManagerTest, NewCandidatesApplyToTheNextLookupAndLeaveOpenPortsOpen)
{
    backend->plugInput ("VORN RKV-9");
    backend->plugOutput ("VORN RKV-9");
    MidiManager manager ({ "Unknown-test" }, backend);
    EXPECT_FALSE (manager.isDeviceAvailable());

    // Replaces the whole list. The next lookup uses it without a new manager or a reopening.
    manager.setPortNames ({ "Other", "RKV-9" });
    EXPECT_EQ (manager.getPortNames(), (std::vector<std::string>{ "Other", "RKV-9" }));
    EXPECT_TRUE (manager.isDeviceAvailable());

    manager.open();
    ASSERT_TRUE (manager.isOpen());

    manager.setPortNames ({ "Unknown-test" });
    EXPECT_FALSE (manager.isDeviceAvailable());
    // Open state follows the handles held, not whether the current names would still find a port.
    EXPECT_TRUE (manager.isOpen());
}

//==============================================================================
struct OpenFailureCase
{
    const char* what;
    bool input;
    bool output;
    // A refusing port is plugged and found by name but cannot be opened, which differs from a port
    // that is absent.
    bool inputRefuses;
    bool outputRefuses;
    std::string expected;
};

// Combines the message loop and backend of the manager fixture with one table row per test.
class MidiOpenFailureTest : public MidiManagerTest, public ::testing::WithParamInterface<OpenFailureCase>
{
};

TEST_P (MidiOpenFailureTest, RecordsTheTextAndLeavesEveryPortClosed)
{
    const auto& c = GetParam();
    // An identifier stays empty when its port is not plugged. The open counts below are then
    // expected to be 0 as well.
    std::string in, out;
    if (c.input)
        in = backend->plugInput ("RKV-9 MIDI 1");
    if (c.output)
        out = backend->plugOutput ("RKV-9 MIDI 1");
    backend->setRefusesOpen (in, c.inputRefuses);
    backend->setRefusesOpen (out, c.outputRefuses);

    MidiManager manager ({ "RKV-9" }, backend);

    // Catches by hand because the text of the exception is compared, not just its type.
    try
    {
        manager.openPorts();
        FAIL() << c.what << ": openPorts did not throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), c.expected) << c.what;
    }
    EXPECT_EQ (manager.getLastError(), c.expected) << c.what;
    EXPECT_FALSE (manager.isOpen());
    // Matters most when one port opens and the other refuses: a handle kept after the failure
    // would show as 1 here.
    EXPECT_EQ (backend->openCount (in), 0) << c.what;
    EXPECT_EQ (backend->openCount (out), 0) << c.what;

    // open never throws; it clears the list first, records the same text and logs the failure.
    manager.addError ("older");
    DebugLogCapture log;
    EXPECT_NO_THROW (manager.open());
    EXPECT_EQ (manager.getErrors(), std::vector<std::string>{ c.expected }) << c.what;
    EXPECT_TRUE (log.contains ("ERROR opening Midi port!"));
    EXPECT_EQ (backend->openCount (in), 0) << c.what;
    EXPECT_EQ (backend->openCount (out), 0) << c.what;
}

// The output's failure is the one reported when both sides fail. A port that was not found leaves
// the text without a name after the colon, while a refusing port is named.
INSTANTIATE_TEST_SUITE_P (
    Cases, MidiOpenFailureTest,
    ::testing::Values (
        OpenFailureCase{ "no ports", false, false, false, false, "Error opening output MIDI port: " },
        OpenFailureCase{ "input only", true, false, false, false, "Error opening output MIDI port: " },
        OpenFailureCase{ "output only", false, true, false, false, "Error opening input MIDI port: " },
        OpenFailureCase{ "output refuses", true, true, false, true,
                         "Error opening output MIDI port: RKV-9 MIDI 1" },
        OpenFailureCase{ "input refuses", true, true, true, false,
                         "Error opening input MIDI port: RKV-9 MIDI 1" },
        OpenFailureCase{ "both refuse", true, true, true, true,
                         "Error opening output MIDI port: RKV-9 MIDI 1" }));

//==============================================================================
TEST_F (MidiManagerTest, OpenFromAnotherThreadRunsOnTheMessageThreadAndClearsOldErrors)
{
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);
    // An old error, there to show that a successful open empties the list.
    manager.addError ("Error opening output MIDI port: ");

    auto opened = std::async (std::launch::async, [&] { manager.open(); });
    // Pumps while waiting, because the open needs this thread to run its work. Simply waiting on
    // the future would leave the two threads waiting for each other.
    ASSERT_TRUE (
        pumpUntil ([&] { return opened.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));

    // The test's thread is the message thread, so the ports were opened here and not on the async
    // thread.
    EXPECT_EQ (backend->lastOpenThread(), std::this_thread::get_id());
    EXPECT_TRUE (manager.isOpen());
    EXPECT_EQ (backend->openCount (in), 1);
    EXPECT_EQ (backend->openCount (out), 1);
    // Opening the input is not enough for messages to arrive; it also has to be started.
    EXPECT_EQ (backend->startedCount (in), 1);
    EXPECT_EQ (manager.getLastError(), "-");
}

TEST_F (MidiManagerTest, CancelledOpeningReleasesAWaiterAndOpensNothing)
{
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);

    // The message loop is not run, so the open can only end through the cancel.
    auto opened = std::async (std::launch::async, [&] { manager.open(); });
    // May run before or after the other thread has reached open. Both orders must end the same
    // way, because the cancel stays in force.
    manager.cancelOpening();
    ASSERT_EQ (opened.wait_for (std::chrono::seconds (5)), std::future_status::ready);

    // Gives work that was already posted to the message thread its chance to run, so a late
    // opening would be seen below.
    pumpFor (50);
    EXPECT_FALSE (manager.isOpen());
    EXPECT_EQ (backend->openCount (in), 0);
    EXPECT_EQ (backend->openCount (out), 0);

    manager.open();
    EXPECT_FALSE (manager.isOpen()) << "opening stays off once cancelled";
}

TEST_F (MidiManagerTest, OpenFromAnotherThreadGivesUpWhenTheMessageThreadDoesNotAnswer)
{
    // Far below the five seconds allowed further down, so the manager's own limit is what ends the
    // wait.
    Timing::get().midiOpenWaitMs = 50;
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);
    DebugLogCapture log;

    // The message loop is not run, so the open is never answered.
    auto opened = std::async (std::launch::async, [&] { manager.open(); });
    const bool returned = opened.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    // If the limit failed, the cancel frees the opener, so the wait below ends and the test
    // reports a failure instead of hanging.
    if (!returned)
        manager.cancelOpening();
    opened.wait();

    EXPECT_TRUE (returned) << "open waited for the message thread without bound";
    EXPECT_EQ (manager.getErrors(),
               std::vector<std::string>{ "Error opening MIDI ports: no answer from the message thread" });
    EXPECT_TRUE (log.contains ("ERROR opening Midi port!"));
    // The request may still be queued for the message thread. Running the loop now must not bring
    // the abandoned open back.
    pumpFor (50);
    EXPECT_FALSE (manager.isOpen()) << "an open given up does not run later";
    EXPECT_EQ (backend->openCount (in), 0);
    EXPECT_EQ (backend->openCount (out), 0);

    // Opening is not switched off: the next open the message thread answers works.
    opened = std::async (std::launch::async, [&] { manager.open(); });
    ASSERT_TRUE (
        pumpUntil ([&] { return opened.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_TRUE (manager.isOpen());
}

TEST_F (MidiManagerTest, ClosingCancelsAnOpenWaitingForTheMessageThread)
{
    // Ten minutes, so a release within five seconds cannot come from this limit and has to come
    // from the close.
    Timing::get().midiOpenWaitMs = 600000;
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);

    auto opened = std::async (std::launch::async, [&] { manager.open(); });
    // Polls for up to about five seconds without pumping. Running the loop here would carry out
    // the open that has to stay pending.
    for (int i = 0; i < 5000 && !manager.isOpenPending(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (manager.isOpenPending());

    manager.closePorts();
    const bool released = opened.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    // After a failed release, pumping lets the open finish. Otherwise the future's destructor
    // would block, as it does for std::async.
    if (!released)
        pumpUntil ([&] { return opened.wait_for (std::chrono::seconds (0)) == std::future_status::ready; });
    EXPECT_TRUE (released) << "the close left the opener waiting";

    // Runs what the cancelled open may have left in the message queue, to show that it opens
    // nothing afterwards.
    pumpFor (50);
    EXPECT_FALSE (manager.isOpen());
    EXPECT_EQ (backend->openCount (in), 0);
    EXPECT_EQ (backend->openCount (out), 0);

    manager.open();
    EXPECT_TRUE (manager.isOpen()) << "unlike shut-down, a close leaves opening on";
}

TEST_F (MidiManagerTest, ACloseThatComesWhileThePortsAreOpeningWins)
{
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);
    bool closed = false;
    // Closes from inside the opening, on the same thread, so the manager must cope with closePorts
    // being entered while open is still on the stack.
    backend->setOpenHook (
        [&]
        {
            // The flag is set before the close runs, so a further call of the hook in the same
            // opening does not close again.
            if (!std::exchange (closed, true))
                manager.closePorts();
        });

    manager.open();
    EXPECT_FALSE (manager.isOpen());
    EXPECT_EQ (backend->openCount (in), 0);
    EXPECT_EQ (backend->openCount (out), 0);

    // Takes the hook out so that the second open runs undisturbed and shows that the close had no
    // lasting effect.
    backend->setOpenHook ({});
    manager.open();
    EXPECT_TRUE (manager.isOpen());
}

TEST_F (MidiManagerTest, ASecondOpenReplacesThePortsInsteadOfHoldingThemTwice)
{
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);

    manager.open();
    // Without releasing the first pair, this call would raise both counts to 2.
    manager.open();
    EXPECT_TRUE (manager.isOpen());
    EXPECT_EQ (backend->openCount (in), 1);
    EXPECT_EQ (backend->openCount (out), 1);
}

//==============================================================================
TEST_F (MidiManagerTest, SendsAtOnceThroughTheOpenOutputOnly)
{
    backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);

    // Enter Async mode, and a program change as a short message.
    const Bytes enterAsync{ 0xF0, 0x52, 0x00, 0x6E, 0x52, 0xF7 };
    manager.sendMessage (sysEx ({ 0x52, 0x00, 0x6E, 0x52 }));
    // The message is dropped, not kept for later: after opening, the count below is 2 and not 3.
    EXPECT_TRUE (backend->sentMessages (out).empty()) << "nothing open: dropped";

    manager.open();
    manager.sendMessage (sysEx ({ 0x52, 0x00, 0x6E, 0x52 }));
    manager.sendMessage (juce::MidiMessage (0xC0, 0x05));

    const auto sent = backend->sentMessages (out);
    // Stops here on a wrong count, since both entries are indexed next.
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (rawBytes (sent[0]), enterAsync);
    EXPECT_EQ (rawBytes (sent[1]), (Bytes{ 0xC0, 0x05 }));

    manager.closePorts();
    manager.sendMessage (sysEx ({ 0x52, 0x00, 0x6E, 0x53 }));
    EXPECT_EQ (backend->sentMessages (out).size(), 2u) << "closed: dropped";
}

TEST_F (MidiManagerTest, ClosingDoesNotWaitForASendTheDeviceDoesNotRead)
{
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);
    manager.open();
    // From here a send to this output blocks inside the backend until the stall is lifted.
    backend->setStalled (out, true);

    auto sending =
        std::async (std::launch::async, [&] { manager.sendMessage (juce::MidiMessage (0xC0, 0x05)); });
    // The send has to be inside the output before the close starts. If the close came first, the
    // message would be dropped and nothing would be tested.
    ASSERT_TRUE (pumpUntil ([&] { return backend->stalledSends (out) == 1; }));

    // Should the close wait for the send after all, the stall is lifted in the end, so the test ends.
    std::promise<void> closed;
    // The promise's future is moved into the task, which lifts the stall when the close has
    // returned or after five seconds, whichever comes first.
    auto unstall = std::async (std::launch::async,
                               [&, done = closed.get_future()]
                               {
                                   done.wait_for (std::chrono::seconds (5));
                                   backend->setStalled (out, false);
                               });
    manager.closePorts();
    // Both values are taken before the promise is set, because the stall is lifted after that and
    // the send would then return.
    const bool sendStillBlocked = sending.wait_for (std::chrono::seconds (0)) != std::future_status::ready;
    const int heldWhileBlocked = backend->openCount (out);
    EXPECT_FALSE (manager.isOpen());
    // Lets the helper lift the stall. The waits that follow make sure both tasks are done before
    // the final counts are read.
    closed.set_value();
    unstall.wait();
    sending.wait();

    EXPECT_TRUE (sendStillBlocked) << "the close waited for the send";
    EXPECT_EQ (heldWhileBlocked, 1) << "the output outlives the close while its send runs";
    EXPECT_EQ (backend->openCount (out), 0) << "and goes once the send has returned";
    EXPECT_EQ (backend->openCount (in), 0);
    // The blocked message still goes out: closing neither loses it nor sends it twice.
    EXPECT_EQ (backend->sentMessages (out).size(), 1u);
}

TEST_F (MidiManagerTest, ClosingTwiceOrBeforeOpeningDoesNothing)
{
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);

    // Covers a close with nothing open; the pair further down covers a close repeated after an
    // open.
    manager.closePorts();
    manager.open();
    manager.closePorts();
    manager.closePorts();
    EXPECT_FALSE (manager.isOpen());
    EXPECT_EQ (backend->openCount (in), 0);
    EXPECT_EQ (backend->openCount (out), 0);
}

TEST_F (MidiManagerTest, IncomingMessagesReachEveryListenerInOrderOnTheInputThread)
{
    const auto in = backend->plugInput ("RKV-9");
    backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);
    RecordingListener first, second;

    manager.open();
    backend->sendToHost (in, sysEx ({ 0x52, 0x00, 0x6E, 0x00, 0x00 }));
    // Waits for the delivery thread to work through what was sent, so the check that follows does
    // not run too early.
    ASSERT_TRUE (backend->flush());
    EXPECT_TRUE (first.messages().empty()) << "no listener yet: dropped";

    EXPECT_TRUE (manager.add (&first));
    EXPECT_TRUE (manager.add (&second));
    std::vector<int> order;
    std::mutex orderLock;
    // Set after add, which works because no message is under way between the two.
    first.onMessage = [&]
    {
        std::lock_guard<std::mutex> g (orderLock);
        order.push_back (1);
    };
    second.onMessage = [&]
    {
        std::lock_guard<std::mutex> g (orderLock);
        order.push_back (2);
    };

    backend->sendToHost (in, sysEx ({ 0x52, 0x00, 0x6E, 0x64, 0x0B }));
    backend->sendToHost (in, juce::MidiMessage::controllerEvent (1, 0x62, 0x40));
    ASSERT_TRUE (backend->flush());

    const std::vector<Bytes> expected{ { 0xF0, 0x52, 0x00, 0x6E, 0x64, 0x0B, 0xF7 }, { 0xB0, 0x62, 0x40 } };
    EXPECT_EQ (first.messages(), expected);
    EXPECT_EQ (second.messages(), expected);
    // Each message reaches both listeners, in the order they were added, before the next one is
    // delivered. One listener getting both messages first would give 1, 1, 2, 2.
    EXPECT_EQ (order, (std::vector<int>{ 1, 2, 1, 2 }));
    for (const auto id : first.callThreads())
        EXPECT_EQ (id, backend->deliveryThreadId());

    manager.closePorts();
    backend->sendToHost (in, sysEx ({ 0x52, 0x00, 0x6E, 0x64, 0x0C }));
    ASSERT_TRUE (backend->flush());
    EXPECT_EQ (first.messages().size(), 2u) << "closed: nothing arrives";

    // The listeners are declared after the manager and so are destroyed before it. Removing them
    // keeps the manager from holding pointers to dead objects.
    manager.remove (&first);
    manager.remove (&second);
}

TEST_F (MidiManagerTest, AClosingOnTheMessageThreadNeverWaitsForADeliveryThatWaitsForIt)
{
    const auto in = backend->plugInput ("RKV-9");
    backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);
    RecordingListener listener;
    ASSERT_TRUE (manager.add (&listener));
    manager.open();

    // The listener hands work to the message thread and waits for it, as a view's delegate does. The
    // wait is bounded so that a close that waits for the delivery fails the test instead of hanging it.
    std::atomic<bool> delivering{ false };
    std::atomic<bool> messageThreadAnswered{ false };
    listener.onMessage = [&]
    {
        // Shared ownership, because the posted call may run after the five-second wait has given
        // up and this hook has returned.
        auto answered = std::make_shared<std::promise<void>>();
        auto future = answered->get_future();
        delivering = true;
        juce::MessageManager::callAsync ([answered] { answered->set_value(); });
        messageThreadAnswered = future.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    };

    backend->sendToHost (in, sysEx ({ 0x52, 0x00, 0x6E, 0x64, 0x0B }));
    // Waits without pumping, so the listener is already inside its hook while its posted call
    // cannot run yet.
    while (!delivering)
        std::this_thread::yield();

    // Runs on the message thread, the one the delivery is waiting for. A close that waited for the
    // delivery would hold both until the five seconds were over.
    manager.closePorts();
    EXPECT_FALSE (manager.isOpen());
    // Pumping runs the posted call, which frees the listener. The flush is asked with a zero wait
    // so that the loop keeps turning between tries.
    ASSERT_TRUE (pumpUntil ([&] { return backend->flush (0); }));
    ASSERT_TRUE (backend->flush());

    EXPECT_TRUE (messageThreadAnswered)
        << "the close held the message thread while the delivery waited for it";
    manager.remove (&listener);
}

TEST_F (MidiManagerTest, AnUnpluggedPortStaysDeadUntilClosedAndOpenedAgain)
{
    const auto in = backend->plugInput ("RKV-9");
    const auto out = backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);
    RecordingListener listener;
    manager.add (&listener);
    manager.open();

    // Unplugged while the manager still holds both handles open.
    backend->unplug (in);
    backend->unplug (out);
    EXPECT_FALSE (manager.isDeviceAvailable());

    manager.sendMessage (sysEx ({ 0x52, 0x00, 0x6E, 0x52 }));
    backend->sendToHost (in, sysEx ({ 0x52, 0x00, 0x6E, 0x53 }));
    ASSERT_TRUE (backend->flush());
    EXPECT_TRUE (backend->sentMessages (out).empty());
    EXPECT_TRUE (listener.messages().empty());

    // Plugged back: new ports, which the dead handles do not reach.
    const auto in2 = backend->plugInput ("RKV-9");
    const auto out2 = backend->plugOutput ("RKV-9");
    // The name is the same as before, but the manager still holds the old handle, so nothing may
    // reach the new output.
    manager.sendMessage (sysEx ({ 0x52, 0x00, 0x6E, 0x52 }));
    EXPECT_TRUE (backend->sentMessages (out2).empty());

    // The close drops the dead handles, and the open then looks the names up afresh and finds the
    // new ports.
    manager.closePorts();
    manager.open();
    manager.sendMessage (sysEx ({ 0x52, 0x00, 0x6E, 0x52 }));
    backend->sendToHost (in2, sysEx ({ 0x52, 0x00, 0x6E, 0x53 }));
    ASSERT_TRUE (backend->flush());
    // Exactly one: the messages sent while the handles were dead are not delivered late.
    EXPECT_EQ (backend->sentMessages (out2).size(), 1u);
    EXPECT_EQ (listener.messages().size(), 1u);

    manager.remove (&listener);
}

TEST_F (MidiManagerTest, AListenerMaySendWhileAnotherThreadClosesThePorts)
{
    const auto in = backend->plugInput ("RKV-9");
    backend->plugOutput ("RKV-9");
    MidiManager manager ({ "RKV-9" }, backend);
    manager.open();

    // The two promises fix the order: the listener is entered first, then the closer starts, then
    // the listener replies.
    std::promise<void> entered;
    std::promise<void> closerStarted;
    auto closerStartedFuture = closerStarted.get_future();
    RecordingListener listener;
    listener.onMessage = [&]
    {
        // A promise can be set just once, so this listener must receive no more than one message.
        entered.set_value();
        closerStartedFuture.wait();
        // Give the closer time to reach the input's stop; a reply sent now must not deadlock with it.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        manager.sendMessage (sysEx ({ 0x52, 0x00, 0x6E, 0x00, 0x00 }));
    };
    manager.add (&listener);

    backend->sendToHost (in, sysEx ({ 0x52, 0x00, 0x6E, 0x64, 0x2A }));
    // The closer is started after the delivery has entered the listener, so the close is sure to
    // meet a delivery in progress.
    entered.get_future().wait();
    auto closed = std::async (std::launch::async,
                              [&]
                              {
                                  closerStarted.set_value();
                                  manager.closePorts();
                              });

    // Nothing is pumped here, so the close on the other thread has to finish without help from the
    // message thread.
    EXPECT_EQ (closed.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    EXPECT_TRUE (backend->flush());
    // Comes after the flush, when the delivery is over and the listener is no longer in use.
    manager.remove (&listener);
}

//==============================================================================
TEST (JuceMidiBackendTest, UnknownIdentifiersOpenNothing)
{
    // Uses the real JUCE backend but needs no MIDI hardware, since the identifiers match no port.
    // Failure is reported as a null pointer, not as an exception.
    JuceMidiBackend backend;
    EXPECT_EQ (backend.openOutput (""), nullptr);
    EXPECT_EQ (backend.openInput ("", nullptr), nullptr);
    EXPECT_EQ (backend.openOutput ("no such port"), nullptr);
}

} // namespace
