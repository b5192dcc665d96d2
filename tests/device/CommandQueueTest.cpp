/*
 * Tests the command queue against a simulated device, from one request and its reply up to
 * collapsing, multi-step runs, listeners, cancelling and destruction. A test scripts the device's
 * replies, registers further commands where it needs them, queues requests and compares their
 * results and the bytes the device received. Several tests first occupy the worker with a request
 * whose reply is held back, so that what they queue next is still waiting when they look at it.
 * Handlers run on other threads than the test body, so what they share is atomic, locked or read
 * after the run has ended.
 */
#include "constants/Timing.h"
#include "device/BasicRespondence.h"
#include "device/CommandManager.h"
#include "device/DeviceMessages.h"

#include "CommandLink.h"
#include "support/DebugLogCapture.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
using Bytes = SimulatedDevice::Bytes;
using Device = SimulatedDevice;

constexpr uint64_t enterSyncId = 0x50;
constexpr uint64_t paramScrollId = 0x6403A;
constexpr uint64_t dumpId = 0x6413;

const char* const enterSyncPattern = "F0 52 00 6E 50 F7";
const char* const paramPattern = "F0 52 00 6E 64 03 ?? ?? ?? ?? ?? ?? ?? ?? F7";

CommandRequest makeRequest (uint64_t id, std::array<uint8_t, 10> args = {}, uint32_t timeoutMs = 5000)
{
    // A new request has a result of its own, and copies of it share that result, so a test can
    // queue one copy and wait on another.
    CommandRequest request;
    request.commandId = id;
    request.args = args;
    request.timeoutMs = timeoutMs;
    return request;
}

// The device echoes parameter messages, as it does for "Patch Param Scroll".
Device::Responder echo()
{
    return [] (const Bytes& request) { return std::vector<Bytes>{ request }; };
}

class CommandQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests that loop over cases call SetUp again for a fresh queue and device; the assignment
        // destroys the link of the case before.
        link = std::make_unique<CommandLink>();
        auto& manager = link->manager;
        manager.addCommand (
            Command ("Enter Sync mode", enterSyncId, enterSyncModeRequest, respondenceMessage));

        Command scroll ("Patch Param Scroll", paramScrollId, paramChangeMessage, paramChangeMessage);
        // Tells the queue which arguments are the value and not the target. The turns 0, 1, 2, 10
        // and 0, 1, 2, 11 then count as the same knob, and the later may replace the earlier.
        scroll.valueArgs = Command::parameterValueArgs;
        manager.addCommand (scroll);

        manager.addCommand (
            Command ("FX Edit Patch Dump", dumpId, { editPatchDumpRequest }, { editPatchDumpReply }));
    }

    CommandManager& manager() { return link->manager; }
    Device& device() { return link->device; }

    /** Keeps the worker busy on a request whose reply the test releases. */
    CommandRequest block()
    {
        // The count of 1 holds back a single reply; later requests of this form are answered as
        // the test has scripted.
        device().holdRepliesTo (enterSyncPattern, { Device::respondence (0) }, 1);
        auto blocker = makeRequest (enterSyncId);
        // Without this a later request for the same command could take the blocker's place.
        blocker.noCollapse = true;
        const auto before = device().heldCount();
        manager().enqueue (blocker);
        // Once the device holds the reply, the worker is waiting for it, and what is queued next
        // stays in the queue until the reply is released or the run is cancelled.
        EXPECT_TRUE (device().waitForHeld (before + 1));
        return blocker;
    }

    // A start of 1 leaves out the blocker's own request, which tests that call block() first do
    // not want to compare.
    std::vector<Bytes> receivedBytes (size_t from = 0)
    {
        std::vector<Bytes> all;
        const auto received = device().received();
        for (size_t i = from; i < received.size(); ++i)
            all.push_back (received[i].bytes);
        return all;
    }

    std::unique_ptr<CommandLink> link;
};

Bytes paramMessage (uint8_t module, uint8_t parameter, uint8_t value)
{
    // The values 1, 2, 12 give F0 52 00 6E 64 03 00 01 02 0C 00 00 00 00 F7, the form in which a
    // request with the arguments 0, 1, 2, 12 leaves the queue.
    return Device::makerMessage ({ 0x64, 0x03, 0x00, module, parameter, value, 0x00, 0x00, 0x00, 0x00 });
}

/** Polls cond without running the message loop; a bound against hanging, not a measure. */
bool eventually (const std::function<bool()>& cond)
{
    for (int i = 0; i < 5000 && !cond(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // Asks once more after the loop, so a change during the last sleep still counts. cond may be
    // called many times and should have no side effects.
    return cond();
}

/** The file-system info read: two requests, each answered; the second leaves after the first reply. */
Command twoStepRead (Command::Handler handler)
{
    return Command ("FFS InfoRead", 0x6011, { fsInfoReadRequest, fsAckMessage },
                    { fsDataReply, fsResultMessage }, std::move (handler));
}

void answerTwoStepRead (Device& device)
{
    device.replyTo ("F0 52 00 6E 60 11 F7", { Device::hex ("F0 52 00 6E 60 04 00 00 00 01 02 03 F7") });
    device.replyTo ("F0 52 00 6E 60 05 00 F7", { Device::fsStatus (0) });
}

/** What a handler throws that is no std::exception. */
enum class Fault
{
    Thrown
};
} // namespace

TEST_F (CommandQueueTest, RequestIsSentAndCompletedByItsReply)
{
    device().replyTo (enterSyncPattern, { Device::hex ("F0 52 00 6E 00 00 F7") });

    auto* command = manager().executeAndWait (makeRequest (enterSyncId));
    ASSERT_NE (command, nullptr);
    EXPECT_EQ (command->id, enterSyncId);
    EXPECT_EQ (command->getState(), CommandState::Completed);
    EXPECT_TRUE (BasicRespondence (command->responses[0]).isOk());

    EXPECT_EQ (receivedBytes(), (std::vector<Bytes>{ Device::hex ("F0 52 00 6E 50 F7") }));
}

TEST_F (CommandQueueTest, UnansweredRequestThrowsWithTheCommandsState)
{
    device().ignore (enterSyncPattern);

    try
    {
        manager().executeAndWait (makeRequest (enterSyncId, {}, 50));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        const std::string text = e.what();
        const std::string prefix = "ERROR executing command : Enter Sync mode - ";
        EXPECT_EQ (text.rfind (prefix, 0), 0u) << text;
        const auto state = text.substr (prefix.size());
        // Both states are accepted, because the text depends on whether the run has been marked as
        // timed out by the time the exception is made.
        EXPECT_TRUE (state == "Processing" || state == "Timeout") << state;
        EXPECT_EQ (manager().getLastError(), text);
    }
}

TEST_F (CommandQueueTest, UnknownCommandThrowsAndEndsTheRequestInError)
{
    const auto request = makeRequest (0x1234);
    // The copy shares the result of the original, so refusing request also ends the wait on copy.
    const CommandRequest copy = request;

    EXPECT_THROW (manager().enqueue (request), std::runtime_error);
    // The message prints the id in decimal: 0x1234 is 4660.
    EXPECT_EQ (manager().getLastError(), "ERROR enqueuing: unknown command - 4660");
    EXPECT_EQ (copy.waitForResult(), CommandState::Error);

    try
    {
        manager().executeAndWait (makeRequest (0x1234));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "ERROR enqueuing: unknown command - 4660");
    }
}

TEST_F (CommandQueueTest, FullQueueRefusesAtOnceAndTheRestStillRun)
{
    device().replyTo (enterSyncPattern, { Device::respondence (0) });
    const auto blocker = block();

    std::vector<CommandRequest> waiting;
    // With the blocker under way, queueSlots - 1 more requests fill the queue. They are alike, so
    // noCollapse is needed to keep them as separate runs.
    for (size_t i = 0; i < CommandManager::queueSlots - 1; ++i)
    {
        auto request = makeRequest (enterSyncId);
        request.noCollapse = true;
        manager().enqueue (request);
        waiting.push_back (request);
    }
    EXPECT_FALSE (manager().isQueueEmpty());

    // The refusal is immediate: Error, not a time-out.
    const auto refused = makeRequest (enterSyncId);
    manager().enqueue (refused);
    EXPECT_EQ (refused.waitForResult(), CommandState::Error);
    EXPECT_EQ (manager().getLastError(), "ERROR enqueuing: queue full - Enter Sync mode");
    try
    {
        manager().executeAndWait (makeRequest (enterSyncId));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // The refused request's own result, never the command's earlier state.
        EXPECT_STREQ (e.what(), "ERROR executing command : Enter Sync mode - Error");
    }

    device().releaseHeld();
    EXPECT_EQ (blocker.waitForResult(), CommandState::Completed);
    for (const auto& request : waiting)
        EXPECT_EQ (request.waitForResult(), CommandState::Completed);
    EXPECT_TRUE (manager().isQueueEmpty());
}

TEST_F (CommandQueueTest, CollapseSkipsOnlyRequestsForTheSameTarget)
{
    struct Queued
    {
        uint64_t id;
        std::array<uint8_t, 10> args;
        bool noCollapse;
    };
    struct Case
    {
        const char* what;
        std::vector<Queued> queued;
        std::vector<Bytes> sent;
    };
    // The sent lists leave out the blocker's message. A request is skipped when it allows this and
    // the next one is for the same command and target; another command in between prevents it.
    // What goes out is the later value.
    const Case cases[] = {
        { "one knob turned three times: only the last value goes out",
          { { paramScrollId, { 0, 1, 2, 10 }, false },
            { paramScrollId, { 0, 1, 2, 11 }, false },
            { paramScrollId, { 0, 1, 2, 12 }, false } },
          { paramMessage (1, 2, 12) } },
        { "the first may not be skipped; the second is",
          { { paramScrollId, { 0, 1, 2, 10 }, true },
            { paramScrollId, { 0, 1, 2, 11 }, false },
            { paramScrollId, { 0, 1, 2, 12 }, false } },
          { paramMessage (1, 2, 10), paramMessage (1, 2, 12) } },
        { "two knobs of one module both reach the device",
          { { paramScrollId, { 0, 1, 2, 10 }, false }, { paramScrollId, { 0, 1, 3, 10 }, false } },
          { paramMessage (1, 2, 10), paramMessage (1, 3, 10) } },
        { "the same knob number of two modules",
          { { paramScrollId, { 0, 1, 2, 10 }, false }, { paramScrollId, { 0, 4, 2, 10 }, false } },
          { paramMessage (1, 2, 10), paramMessage (4, 2, 10) } },
        { "another command in between",
          { { paramScrollId, { 0, 1, 2, 10 }, false },
            { dumpId, {}, false },
            { paramScrollId, { 0, 1, 2, 11 }, false } },
          { paramMessage (1, 2, 10), Device::hex ("F0 52 00 6E 64 13 F7"), paramMessage (1, 2, 11) } },
        { "alike requests of a command without a value",
          { { dumpId, {}, false }, { dumpId, {}, false } },
          { Device::hex ("F0 52 00 6E 64 13 F7") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        device().replyTo (enterSyncPattern, { Device::respondence (0) });
        device().respondTo (paramPattern, echo());
        device().replyTo ("F0 52 00 6E 64 13 F7", { Device::hex ("F0 52 00 6E 64 12 01 02 F7") });

        // A case's requests must all be queued before the worker looks at them; otherwise the
        // first could be sent before its replacement arrives.
        const auto blocker = block();
        std::vector<CommandRequest> requests;
        for (const auto& q : c.queued)
        {
            auto request = makeRequest (q.id, q.args);
            request.noCollapse = q.noCollapse;
            manager().enqueue (request);
            requests.push_back (request);
        }
        device().releaseHeld();

        EXPECT_EQ (blocker.waitForResult(), CommandState::Completed);
        // Skipped requests complete as well, through the run that replaced them.
        for (const auto& request : requests)
            EXPECT_EQ (request.waitForResult(), CommandState::Completed);
        EXPECT_TRUE (device().waitForIdle());
        EXPECT_EQ (receivedBytes (1), c.sent);
    }
}

TEST_F (CommandQueueTest, SkippedRequestTakesTheResultOfItsReplacement)
{
    device().replyTo (enterSyncPattern, { Device::respondence (0) });
    device().ignore (paramPattern);
    block();

    // The limits tell the two apart: the replacement runs out after 50 ms, and the skipped request
    // is given that result instead of waiting out its own 5 seconds.
    const auto skipped = makeRequest (paramScrollId, { 0, 1, 2, 10 }, 5000);
    const auto replacement = makeRequest (paramScrollId, { 0, 1, 2, 11 }, 50);
    manager().enqueue (skipped);
    manager().enqueue (replacement);
    device().releaseHeld();

    EXPECT_EQ (replacement.waitForResult(), CommandState::Timeout);
    EXPECT_EQ (skipped.waitForResult(), CommandState::Timeout);
}

TEST_F (CommandQueueTest, StepwiseFollowUpLeavesFromTheSenderNotTheInputThread)
{
    // Raised while replies are taken on the input thread, and read after executeAndWait has
    // returned, when the run is over.
    int replies = 0;
    manager().addCommand (Command ("FFS InfoRead", 0x6011, { fsInfoReadRequest, fsAckMessage },
                                   { fsDataReply, fsResultMessage },
                                   [&] (Command&, bool isReply)
                                   {
                                       replies += isReply ? 1 : 0;
                                       return true;
                                   }));
    device().replyTo ("F0 52 00 6E 60 11 F7", { Device::hex ("F0 52 00 6E 60 04 00 00 00 01 02 03 F7") });
    device().replyTo ("F0 52 00 6E 60 05 00 F7", { Device::fsStatus (0) });

    auto* command = manager().executeAndWait (makeRequest (0x6011));
    EXPECT_EQ (replies, 2);
    // byteAt counts from the byte after F0: 52 is byte 0 and 04 is byte 4, so after three zeros
    // the first data byte, 01, is byte 8.
    EXPECT_EQ (command->responses[0].byteAt (8), 0x01);

    const auto received = device().received();
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].bytes, Device::hex ("F0 52 00 6E 60 11 F7"));
    EXPECT_EQ (received[1].bytes, Device::hex ("F0 52 00 6E 60 05 00 F7"));
    // Neither the delivery thread nor the test's own sent the second request, so it came from a
    // thread of the queue, although the reply that released it arrived on the delivery thread.
    EXPECT_NE (received[1].thread, device().deliveryThreadId());
    EXPECT_NE (received[1].thread, std::this_thread::get_id());
}

TEST_F (CommandQueueTest, FollowUpsGoOutInOrderAndBeforeTheNextCommand)
{
    // Five requests, four acknowledged: the run completes once the fifth has been handed on.
    std::vector<SysExMessage> requests;
    for (uint8_t step = 0; step < 5; ++step)
        requests.push_back (SysExMessage ({ 0x52, 0x00, 0x6E, 0x64, (uint8_t) (0x30 + step) }, false, true));
    manager().addCommand (
        Command ("Five Steps", 0x777, requests,
                 { respondenceMessage, respondenceMessage, respondenceMessage, respondenceMessage }));

    for (uint8_t step = 0; step < 4; ++step)
        device().replyTo (juce::String::formatted ("F0 52 00 6E 64 %02X F7", 0x30 + step).toStdString(),
                          { Device::respondence (0) });
    // No reply is listed for the fifth request, so the run must complete without one. The five
    // steps are sent as 64 30 to 64 34.
    device().ignore ("F0 52 00 6E 64 34 F7");
    device().replyTo ("F0 52 00 6E 64 13 F7", { Device::hex ("F0 52 00 6E 64 12 00 F7") });

    std::vector<Bytes> expected;
    for (uint8_t step = 0; step < 5; ++step)
        expected.push_back (Device::makerMessage ({ 0x64, (uint8_t) (0x30 + step) }));
    expected.push_back (Device::hex ("F0 52 00 6E 64 13 F7"));

    // Repeated because a follow-up and the next command's request might trade places only in a
    // rare timing.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        device().clearReceived();
        const auto steps = makeRequest (0x777);
        const auto next = makeRequest (dumpId);
        manager().enqueue (steps);
        // Queued right behind the steps. Its request has to come out sixth, after 64 34, even
        // though no reply marks the end of the fifth step.
        manager().enqueue (next);

        EXPECT_EQ (steps.waitForResult(), CommandState::Completed);
        EXPECT_EQ (next.waitForResult(), CommandState::Completed);
        EXPECT_EQ (receivedBytes(), expected);
    }
}

TEST_F (CommandQueueTest, BackToBackRequestsLeaveFromTheWorker)
{
    manager().addCommand (
        Command ("Patch Param Edit", 0x6403B, { paramChangeMessage, paramChangeMessage }, {},
                 [] (Command& c, bool isReply)
                 {
                     if (isReply)
                         return false;
                     // The display window first, then the value.
                     c.request.args = c.nextRequestIndex == 0 ? std::array<uint8_t, 10>{ 0, 10, 1, 3 }
                                                              : std::array<uint8_t, 10>{ 0, 4, 7, 0x40 };
                     return true;
                 }));

    auto request = makeRequest (0x6403B);
    request.resetParams = false;
    EXPECT_NO_THROW (manager().executeAndWait (request));

    const auto received = device().received();
    ASSERT_EQ (received.size(), 2u);
    // The handler sees index 0 for the first message and 1 for the second, so 0, 10, 1, 3 leaves
    // as 00 0A 01 03, and then 0, 4, 7, 0x40 as 00 04 07 40.
    EXPECT_EQ (received[0].bytes, Device::hex ("F0 52 00 6E 64 03 00 0A 01 03 00 00 00 00 F7"));
    EXPECT_EQ (received[1].bytes, Device::hex ("F0 52 00 6E 64 03 00 04 07 40 00 00 00 00 F7"));
    // One thread sent both messages, with no reply in between to prompt the second.
    EXPECT_EQ (received[0].thread, received[1].thread);
}

TEST_F (CommandQueueTest, RepeatedStepEndsThroughTheRepeatTemplate)
{
    const SysExMessage request0 ({ 0x52, 0x00, 0x6E, 0x60, 0x20 }, false, true);
    const SysExMessage request1 ({ 0x52, 0x00, 0x6E, 0x60, 0x22 }, false, true);
    const SysExMessage reply0 ({ 0x52, 0x00, 0x6E, 0x60, 0x40 }, false, true);
    // The chunks end in 00 and 01, and both must match this template: its 0xFF stands for a byte
    // that varies, as no SysEx data byte can have that value.
    const SysExMessage reply1 ({ 0x52, 0x00, 0x6E, 0x60, 0x41, 0xFF }, false, true);
    const SysExMessage reply2 ({ 0x52, 0x00, 0x6E, 0x60, 0x42 }, false, true);

    Command chunks ("Chunks", 0x888, { request0, request1 }, { reply0, reply1, reply2 },
                    [] (Command& c, bool isReply)
                    {
                        // After a chunk (reply 1), ask for the next one again.
                        if (isReply && c.getState() == CommandState::Processing && c.nextResponseIndex == 2)
                        {
                            // nextResponseIndex has already moved on when the handler runs, so 2
                            // means that reply 1 was just taken. Stepping both indexes back by one
                            // makes request 1 the next to send and reply 1 the next to expect.
                            --c.nextRequestIndex;
                            --c.nextResponseIndex;
                        }
                        return true;
                    });
    // While reply 1 is expected again, the device may end the series with 60 42 instead. Naming
    // reply 2 as the repeat template lets that message finish the run.
    chunks.repeatIndex = 2;
    manager().addCommand (chunks);

    // Shared with the responder, because the device belongs to the fixture and outlives this
    // test's locals.
    auto chunk = std::make_shared<std::atomic<int>> (0);
    device().replyTo ("F0 52 00 6E 60 20 F7", { Device::hex ("F0 52 00 6E 60 40 F7") });
    device().respondTo (
        "F0 52 00 6E 60 22 F7",
        [chunk] (const Bytes&)
        {
            const auto n = (*chunk)++;
            // n = 0 and n = 1 give the chunks 41 00 and 41 01, and n = 2 gives the closing 42. The
            // request 60 22 is therefore sent three times after the single 60 20.
            return std::vector<Bytes>{ n < 2 ? Device::makerMessage ({ 0x60, 0x41, (uint8_t) n })
                                             : Device::hex ("F0 52 00 6E 60 42 F7") };
        });

    EXPECT_NO_THROW (manager().executeAndWait (makeRequest (0x888)));
    EXPECT_EQ (
        receivedBytes(),
        (std::vector<Bytes>{ Device::hex ("F0 52 00 6E 60 20 F7"), Device::hex ("F0 52 00 6E 60 22 F7"),
                             Device::hex ("F0 52 00 6E 60 22 F7"), Device::hex ("F0 52 00 6E 60 22 F7") }));
}

TEST_F (CommandQueueTest, MidiClockIsIgnoredWhileAReplyIsAwaited)
{
    // The capture starts before the device sends anything, or an early log line could be missed.
    DebugLogCapture log;
    device().setClockInterleaved (true);
    device().replyTo (enterSyncPattern, { Device::respondence (0) });
    // Clock arrives ahead of the request as well as among the replies. It must neither be taken
    // for the reply nor be logged as undefined.
    device().sendUnsolicited (Device::midiClock());

    EXPECT_NO_THROW (manager().executeAndWait (makeRequest (enterSyncId)));
    EXPECT_TRUE (device().waitForIdle());
    EXPECT_FALSE (log.contains ("Received undefined MIDI message"));
}

TEST_F (CommandQueueTest, ListenersTakeWhatTheRunningCommandLeavesInRegistrationOrder)
{
    std::atomic<int> first{ 0 }, second{ 0 };
    // Both listeners ask for the same form of message. The one registered first takes it, so
    // second stays at 0.
    manager().addListenerCommand (Command ("Rhythm Looper Info", 0xF0002B, {}, { rhythmLooperInfoReply },
                                           [&] (Command&, bool)
                                           {
                                               ++first;
                                               return true;
                                           }));
    manager().addListenerCommand (Command ("Second Looper Listener", 0xF1002B, {}, { rhythmLooperInfoReply },
                                           [&] (Command&, bool)
                                           {
                                               ++second;
                                               return true;
                                           }));
    manager().addCommand (Command ("Looper Query", 0x999,
                                   SysExMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x2E }, false, true),
                                   rhythmLooperInfoReply));

    device().sendUnsolicited (Device::hex ("F0 52 00 6E 64 2B 01 F7"));
    device().sendUnsolicited (Device::hex ("F0 52 00 6E 64 2B 02 F7"));
    EXPECT_TRUE (device().waitForIdle());
    EXPECT_EQ (first, 2);
    EXPECT_EQ (second, 0);

    // The running command has the first claim on a message of its reply's form.
    device().replyTo ("F0 52 00 6E 64 2E F7", { Device::hex ("F0 52 00 6E 64 2B 03 F7") });
    auto* command = manager().executeAndWait (makeRequest (0x999));
    // Byte 5 is the one after 64 2B. The command received the message with 03, so the listener's
    // count stays at 2.
    EXPECT_EQ (command->responses[0].byteAt (5), 0x03);
    EXPECT_EQ (first, 2);
}

TEST_F (CommandQueueTest, LateDuplicatedAndDroppedReplies)
{
    std::atomic<int> acknowledgements{ 0 };
    // Counts the respondences that no running command claims.
    manager().addListenerCommand (Command ("Respondence", 0x0, {}, { respondenceMessage },
                                           [&] (Command&, bool)
                                           {
                                               ++acknowledgements;
                                               return true;
                                           }));
    device().replyTo (enterSyncPattern, { Device::respondence (0) });

    // The second copy goes to the command again or, once it has ended, to the generic listener; either
    // way the next request is not confused by it.
    device().duplicateReplies (1);
    EXPECT_NO_THROW (manager().executeAndWait (makeRequest (enterSyncId)));
    EXPECT_TRUE (device().waitForIdle());
    EXPECT_LE (acknowledgements, 1);
    // The second copy may or may not have been counted, depending on whether the run was still
    // open. Later checks therefore compare with this snapshot and not with a fixed number.
    const int before = acknowledgements;
    EXPECT_NO_THROW (manager().executeAndWait (makeRequest (enterSyncId)));
    EXPECT_TRUE (device().waitForIdle());
    EXPECT_EQ (acknowledgements, before);

    // A reply after the time-out is no longer the command's.
    device().delayReplies (300, 1);
    // A limit of 30 ms against a delay of 300 ms lets the run end in Timeout well before its reply
    // arrives.
    const auto late = makeRequest (enterSyncId, {}, 30);
    manager().enqueue (late);
    EXPECT_EQ (late.waitForResult(), CommandState::Timeout);
    // Allows about 5 seconds for the late reply, which goes to the listener because no run is left
    // to claim it.
    for (int i = 0; i < 500 && acknowledgements == before; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (acknowledgements, before + 1);

    // One reply is lost, so the first request below runs out of time and throws; the second shows
    // that the queue carries on.
    device().dropReplies (1);
    EXPECT_THROW (manager().executeAndWait (makeRequest (enterSyncId, {}, 30)), std::runtime_error);
    EXPECT_NO_THROW (manager().executeAndWait (makeRequest (enterSyncId)));
}

TEST_F (CommandQueueTest, ResponseCodeOfTheReplyIsReadable)
{
    device().replyTo (enterSyncPattern, { Device::respondence (0) });
    device().setResponseCode (5, 1);

    auto* command = manager().executeAndWait (makeRequest (enterSyncId));
    const BasicRespondence status (command->responses[0]);
    EXPECT_FALSE (status.isOk());
    // This text stands for the device's response code 5, not for the queue's Timeout state. A
    // reply did arrive, so the run completes and executeAndWait does not throw.
    EXPECT_EQ (status.getMessage(), "Error: Timeout");
}

TEST_F (CommandQueueTest, MessagesNobodyTakesAreLogged)
{
    DebugLogCapture log;
    Bytes twenty{ 0xF0, 0x52, 0x00, 0x6E, 0x64, 0x70 };
    // Six bytes padded to 21, plus F7, make 22 on the wire. The log counts what lies between F0
    // and F7, hence 20 bytes.
    twenty.resize (21, 0x01);
    twenty.push_back (0xF7);
    const auto shortSysEx = Device::hex ("F0 52 00 6E 64 71 F7");
    const auto programChange = Device::hex ("C0 05");

    for (const auto& message : { twenty, shortSysEx, programChange })
        device().sendUnsolicited (message);
    ASSERT_TRUE (device().waitForIdle());

    // The longer message is logged by its length, the short one by its JUCE description.
    EXPECT_TRUE (log.contains ("Undefined sysEx MIDI message processing cmd <>: 20 bytes"));
    // createSysExMessage adds F0 and F7 itself, so it is given just the five bytes between them.
    const auto shortDescription =
        juce::MidiMessage::createSysExMessage (shortSysEx.data() + 1, 5).getDescription();
    EXPECT_TRUE (
        log.contains ("Undefined sysEx MIDI message processing cmd <>: " + shortDescription.toStdString()));
    // C0 05 is a program change to 5 on the first MIDI channel, which JUCE numbers from 1.
    const auto pcDescription = juce::MidiMessage::programChange (1, 5).getDescription();
    EXPECT_TRUE (log.contains ("Received undefined MIDI message: " + pcDescription.toStdString() +
                               "\n\tisProgramChange: 1, isMeta: 0, isController: 0"));
}

TEST_F (CommandQueueTest, CancelEndsTheRunUnderWayAndTheQueueMovesOn)
{
    device().replyTo (enterSyncPattern, { Device::respondence (0) });
    const auto blocker = block();
    const auto next = makeRequest (dumpId);
    device().replyTo ("F0 52 00 6E 64 13 F7", { Device::hex ("F0 52 00 6E 64 12 00 F7") });
    manager().enqueue (next);

    // The blocker's reply is still held, so the cancel alone can end it, and the worker must leave
    // that run before the dump request can go out.
    manager().cancelCurrentCommand();
    EXPECT_EQ (blocker.waitForResult(), CommandState::Error);
    EXPECT_EQ (next.waitForResult(), CommandState::Completed);
}

TEST_F (CommandQueueTest, RequestThatCannotBeBuiltFailsAtOnce)
{
    manager().addCommand (Command ("Patch Select", 0x28, patchSelectRequest));
    auto request = makeRequest (0x28);
    // 0x80 has its top bit set, which a SysEx data byte must not have.
    request.data = { 0x01, 0x80 };

    EXPECT_THROW (manager().executeAndWait (request), std::runtime_error);
    const auto errors = manager().getErrors();
    ASSERT_GE (errors.size(), 2u);
    // The build failure is recorded first and the error of executeAndWait after it, so the wanted
    // text is the last but one.
    EXPECT_EQ (errors[errors.size() - 2].rfind ("ERROR sending command : Patch Select - ", 0), 0u);
    EXPECT_EQ (device().receivedCount(), 0u);

    device().replyTo (enterSyncPattern, { Device::respondence (0) });
    EXPECT_NO_THROW (manager().executeAndWait (makeRequest (enterSyncId)));
}

TEST_F (CommandQueueTest, ListedCommandWithARequestRunsLikeAnyOther)
{
    // The command has a request and no reply, so its run completes once the message is sent.
    // Registering it as a listener does not keep it from being run by its id.
    manager().addListenerCommand (Command ("HW Powerdown Done", 0xF0002D, hwPowerdownDoneRequest));
    EXPECT_NO_THROW (manager().executeAndWait (makeRequest (0xF0002D)));
    EXPECT_EQ (receivedBytes(), (std::vector<Bytes>{ Device::hex ("F0 52 00 6E 64 2D F7") }));
}

TEST_F (CommandQueueTest, CancelAllEndsTheRunAndEveryQueuedRequestAtOnce)
{
    device().replyTo (enterSyncPattern, { Device::respondence (0) });
    device().ignore (paramPattern);
    auto blocker = block();

    // An hour each: only an immediate end lets this test finish.
    std::vector<CommandRequest> queued;
    // These two differ in the value alone and could be collapsed; cancelled while still queued,
    // both must end in Error.
    for (const uint8_t value : { 10, 11 })
        queued.push_back (manager().enqueue (makeRequest (paramScrollId, { 0, 1, 2, value }, 3600 * 1000)));
    queued.push_back (manager().enqueue (makeRequest (dumpId, {}, 3600 * 1000)));

    manager().cancelAll();
    EXPECT_EQ (blocker.waitForResult(), CommandState::Error);
    for (const auto& request : queued)
        EXPECT_EQ (request.waitForResult(), CommandState::Error);
    // The dump was queued last, and its cancellation is the last error recorded.
    EXPECT_EQ (manager().getLastError(), "ERROR: command cancelled - FX Edit Patch Dump");
    EXPECT_TRUE (manager().isQueueEmpty());

    // The queue itself goes on; the late reply to the cancelled run changes nothing.
    device().releaseHeld();
    EXPECT_NO_THROW (manager().executeAndWait (makeRequest (enterSyncId)));
}

TEST_F (CommandQueueTest, DestructionWakesTheWorkerAndEndsEveryRequest)
{
    // With an hour for both, destruction would hang if it waited for either.
    Timing::get().commandWorkerIdleWakeMs = 3600 * 1000;
    device().ignore (enterSyncPattern);

    auto running = makeRequest (enterSyncId, {}, 3600 * 1000);
    running.noCollapse = true;
    manager().enqueue (running);
    // Makes sure the first request has been sent before the second is queued, so that one is
    // running and the other still waiting when the link is destroyed.
    ASSERT_TRUE (device().waitForReceived (1));
    const auto queued = makeRequest (enterSyncId, {}, 3600 * 1000);
    manager().enqueue (queued);

    // Destroys the link on another thread, so that the test can measure the time it takes against
    // a limit.
    auto destroyed = std::async (std::launch::async, [this] { link.reset(); });
    ASSERT_EQ (destroyed.wait_for (std::chrono::seconds (60)), std::future_status::ready);
    // The requests hold on to their results themselves, so these can be read after the manager is
    // gone.
    EXPECT_EQ (running.waitForResult(), CommandState::Error);
    EXPECT_EQ (queued.waitForResult(), CommandState::Error);

    // An idle one too.
    link = std::make_unique<CommandLink>();
    // Nothing was registered or queued on this link, so its worker has no run to end and has to be
    // woken from its idle wait.
    destroyed = std::async (std::launch::async, [this] { link.reset(); });
    EXPECT_EQ (destroyed.wait_for (std::chrono::seconds (60)), std::future_status::ready);
}

TEST_F (CommandQueueTest, ARequestMayBeChangedAndSentAgain)
{
    device().replyTo (enterSyncPattern, { Device::respondence (0) });

    auto request = makeRequest (enterSyncId);
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        // The same request object goes out again with a new param. The run's context.value must
        // show this round's number and not that of an earlier run.
        request.param = i;
        const Command* ran = nullptr;
        ASSERT_NO_THROW (ran = manager().executeAndWait (request));
        EXPECT_EQ (ran->context.value, i);
    }

    // The run's own request, as the controller might pass it on, twice.
    const auto* ran = manager().executeAndWait (request);
    const auto again = ran->request;
    // This request was taken from a run that has already ended. It must still be accepted as a new
    // run, here and once more below.
    EXPECT_NO_THROW (manager().executeAndWait (again));
    EXPECT_NO_THROW (manager().executeAndWait (again));
    // Three runs in the loop, one after it and two of again make six messages, so none was
    // answered from an old result.
    EXPECT_EQ (device().receivedCount(), 6u);
}

TEST_F (CommandQueueTest, EnqueueHandsBackEachRunOfARequestSentAgain)
{
    device().replyTo (enterSyncPattern, { Device::respondence (0) });
    block();

    auto request = makeRequest (enterSyncId);
    // Keeps the three from being collapsed, so that there are three runs to tell apart.
    request.noCollapse = true;
    std::vector<CommandRequest> runs;
    for (uint32_t i = 0; i < 3; ++i)
    {
        request.param = i;
        // The returned request carries the result of this run. request itself keeps the result of
        // the first, so the later runs can be followed through the returned copies alone.
        runs.push_back (manager().enqueue (request));
    }

    // The first run shares the sender's result; the later ones have results of their own.
    EXPECT_EQ (runs[0].result, request.result);
    EXPECT_NE (runs[1].result, request.result);
    EXPECT_NE (runs[2].result, runs[1].result);

    device().releaseHeld();
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (runs[i].waitForResult(), CommandState::Completed);
        const auto record = runs[i].getRunRecord();
        ASSERT_NE (record, nullptr);
        // A record shared by the runs would show one and the same param; with their own they show
        // 0, 1 and 2.
        EXPECT_EQ (record->context.value, i);
        EXPECT_EQ (record->getState(), CommandState::Completed);
        EXPECT_TRUE (BasicRespondence (record->responses[0]).isOk());
    }
}

TEST_F (CommandQueueTest, WhatARunReceivedStaysWithItsSender)
{
    device().replyTo (enterSyncPattern, { Device::respondence (0) });

    // Points to what this run received, which has to stay as it is while another thread runs the
    // same command.
    const auto* first = manager().executeAndWait (makeRequest (enterSyncId));
    ASSERT_TRUE (BasicRespondence (first->responses[0]).isOk());

    // Another thread runs the command again, and the device answers it otherwise.
    device().setResponseCode (5, 1);
    // The changed code 5 applies to one reply, the one that this thread's run receives.
    std::thread other (
        [this]
        {
            const auto* second = manager().executeAndWait (makeRequest (enterSyncId));
            EXPECT_FALSE (BasicRespondence (second->responses[0]).isOk());
        });
    other.join();

    // The pointer leads to a record of the run and not to the registered command, so a later run
    // does not overwrite it.
    EXPECT_NE (first, manager().findCommand (enterSyncId));
    EXPECT_TRUE (BasicRespondence (first->responses[0]).isOk());
    EXPECT_EQ (first->getState(), CommandState::Completed);
}

TEST_F (CommandQueueTest, AHandlerThatWaitsForARunFailsAtOnceAndOneThatQueuesIsServed)
{
    struct Outcome
    {
        std::mutex lock;
        std::string waited;
        std::optional<CommandRequest> queued;
        std::atomic<bool> done{ false };
    };

    for (const bool onWorker : { false, true })
    {
        SCOPED_TRACE (onWorker ? "preparing a request, on the worker"
                               : "taking a message, on the input thread");
        SetUp();
        device().replyTo (enterSyncPattern, { Device::respondence (0) });

        auto outcome = std::make_shared<Outcome>();
        const auto nested = [this, outcome]
        {
            std::string text = "no exception";
            // A handler on the worker would wait for a run that the worker itself has to carry
            // out, and one on the input thread for a reply that has to arrive through that thread.
            // The wait must therefore fail at once instead of lasting its full second.
            try
            {
                // Long enough that waiting for it would show as its time-out.
                manager().executeAndWait (makeRequest (enterSyncId, {}, 1000));
            }
            catch (const std::exception& e)
            {
                text = e.what();
            }
            auto queued = makeRequest (enterSyncId);
            queued.noCollapse = true;
            // Queuing does not wait for the run, so the handler can return and let the worker and
            // the input thread carry it out.
            manager().enqueue (queued);

            std::lock_guard<std::mutex> guard (outcome->lock);
            outcome->waited = text;
            outcome->queued = queued;
            // Set last and under the lock: a test that sees done and then takes the lock finds the
            // other two fields filled.
            outcome->done = true;
        };

        if (onWorker)
        {
            manager().addCommand (Command ("Patch Param Edit", 0x6403B,
                                           { paramChangeMessage, paramChangeMessage }, {},
                                           [nested] (Command& c, bool isReply)
                                           {
                                               // The command has two requests, so the index check
                                               // keeps nested to the preparation of the first.
                                               if (!isReply && c.nextRequestIndex == 0)
                                                   nested();
                                               return false;
                                           }));
            manager().enqueue (makeRequest (0x6403B));
        }
        else
        {
            manager().addListenerCommand (Command ("Rhythm Looper Info", 0xF0002B, {},
                                                   { rhythmLooperInfoReply },
                                                   [nested] (Command&, bool)
                                                   {
                                                       nested();
                                                       return true;
                                                   }));
            device().sendUnsolicited (Device::hex ("F0 52 00 6E 64 2B 01 F7"));
        }

        ASSERT_TRUE (eventually ([&] { return outcome->done.load(); }));
        std::lock_guard<std::mutex> guard (outcome->lock);
        // The text ends in Error and not in Timeout, which shows that the wait was refused and did
        // not run out.
        EXPECT_EQ (outcome->waited, "ERROR executing command : Enter Sync mode - Error");
        EXPECT_EQ (outcome->queued->waitForResult(), CommandState::Completed);
    }
}

TEST_F (CommandQueueTest, ARunThatHasEndedSendsNothingMore)
{
    for (const bool cancelled : { false, true })
    {
        SCOPED_TRACE (cancelled ? "cancelled while its handler takes the first reply"
                                : "failed by its handler");
        SetUp();
        answerTwoStepRead (device());
        device().replyTo (enterSyncPattern, { Device::respondence (0) });

        std::atomic<bool> entered{ false }, cancelReturned{ false };
        manager().addCommand (twoStepRead (
            [&, cancelled] (Command& c, bool isReply)
            {
                // Index 1 means that the first reply has just been taken, the moment before the
                // follow-up 60 05 00 is due. Other calls pass straight through.
                if (!isReply || c.nextResponseIndex != 1)
                    return true;
                if (!cancelled)
                {
                    // Ends the run in Error from inside the handler, after which the follow-up
                    // must not be sent.
                    c.fail();
                    return false;
                }
                entered = true;
                // Keeps the handler inside the first reply until the cancel has returned, so the
                // run is over before the follow-up can be released. This needs a cancel that does
                // not wait for a running handler.
                eventually ([&] { return cancelReturned.load(); });
                return true;
            }));

        const auto run = makeRequest (0x6011);
        manager().enqueue (run);
        if (cancelled)
        {
            ASSERT_TRUE (eventually ([&] { return entered.load(); }));
            manager().cancelCurrentCommand();
            cancelReturned = true;
        }
        EXPECT_EQ (run.waitForResult(), CommandState::Error);

        // Follow-ups always leave before the next command's first request.
        EXPECT_NO_THROW (manager().executeAndWait (makeRequest (enterSyncId)));
        // The request 60 11 is followed directly by the next command's 50; the acknowledgement 60
        // 05 00 of the ended run is not among the messages.
        EXPECT_EQ (receivedBytes(), (std::vector<Bytes>{ Device::hex ("F0 52 00 6E 60 11 F7"),
                                                         Device::hex (enterSyncPattern) }));
    }
}

TEST_F (CommandQueueTest, AnythingAHandlerThrowsEndsTheRunInError)
{
    struct Case
    {
        const char* what;
        uint64_t id;
        const char* name;
    };
    const Case cases[] = {
        { "the reply's handler, on the input thread", 0x999, "Looper Query" },
        { "the handler preparing a request, on the worker", 0x6403B, "Patch Param Edit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        // Throws an enumerator, which a catch for std::exception does not match. There is no
        // message to quote, so the error text says unknown exception.
        const auto thrower = [] (Command&, bool) -> bool { throw Fault::Thrown; };
        manager().addCommand (Command ("Looper Query", 0x999,
                                       SysExMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x2E }, false, true),
                                       rhythmLooperInfoReply, thrower));
        manager().addCommand (
            Command ("Patch Param Edit", 0x6403B, { paramChangeMessage, paramChangeMessage }, {}, thrower));
        device().replyTo ("F0 52 00 6E 64 2E F7", { Device::hex ("F0 52 00 6E 64 2B 03 F7") });
        device().replyTo (enterSyncPattern, { Device::respondence (0) });

        // With a limit of one second, an exception that was swallowed without ending the run would
        // show as Timeout instead of Error.
        const auto run = makeRequest (c.id, {}, 1000);
        manager().enqueue (run);
        EXPECT_EQ (run.waitForResult(), CommandState::Error);
        // The text is kept with the registered command, so it can be looked up by id after the
        // run.
        EXPECT_EQ (manager().findCommand (c.id)->getLastError(),
                   std::string ("ERROR in command handler : ") + c.name + " - unknown exception");

        // The worker and the input thread go on.
        EXPECT_NO_THROW (manager().executeAndWait (makeRequest (enterSyncId)));
    }
}

namespace
{
/** The command queue with the message thread at hand: the test body runs on it. */
class CommandHandlerThreadTest : public MessageThreadTest
{
protected:
    void TearDown() override
    {
        // The link goes first, while the message thread is still set up, because its handlers may
        // post to that thread.
        link.reset();
        MessageThreadTest::TearDown();
    }

    std::unique_ptr<CommandLink> link;
};

/** A handler that hands work to the message thread and waits for it, as the views take device news. */
struct MessageThreadWaiter
{
    Command::Handler handler()
    {
        // The handler captures this, so the waiter must outlive the link that holds the handler.
        return [this] (Command&, bool isReply)
        {
            if (!isReply)
                return false;
            // Shared with the posted callback, which may run after the handler has given up
            // waiting and returned.
            auto reached = std::make_shared<std::promise<void>>();
            auto future = reached->get_future();
            juce::MessageManager::callAsync ([reached] { reached->set_value(); });
            // Set after the callback has been posted, so a test that sees it knows that the work
            // is already with the message thread.
            entered = true;
            // Becomes false if the message loop does not run the callback within 5 seconds. The
            // limit also frees the handler if the two threads should block each other.
            answered = future.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
            finished = true;
            return true;
        };
    }

    std::atomic<bool> entered{ false };
    std::atomic<bool> answered{ false };
    std::atomic<bool> finished{ false };
};
} // namespace

TEST_F (CommandHandlerThreadTest, AHandlerMayWaitForTheMessageThreadWhileItCancels)
{
    struct Case
    {
        const char* what;
        bool listener;
        void (CommandManager::*cancel)();
    };
    const Case cases[] = {
        { "the running command's handler, the run cancelled", false, &CommandManager::cancelCurrentCommand },
        { "a listener's handler, the run cancelled", true, &CommandManager::cancelCurrentCommand },
        { "a listener's handler, everything cancelled", true, &CommandManager::cancelAll },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool listener = c.listener;
        link = std::make_unique<CommandLink>();
        auto& manager = link->manager;
        auto& device = link->device;
        MessageThreadWaiter waiter;

        if (listener)
        {
            manager.addListenerCommand (
                Command ("Rhythm Looper Info", 0xF0002B, {}, { rhythmLooperInfoReply }, waiter.handler()));
            manager.addCommand (
                Command ("Enter Sync mode", enterSyncId, enterSyncModeRequest, respondenceMessage));
            // Without a reply the run stays open, so there is one to cancel while the listener's
            // handler is busy with the unsolicited message.
            device.ignore (enterSyncPattern);
            manager.enqueue (makeRequest (enterSyncId));
            ASSERT_TRUE (device.waitForReceived (1));
            device.sendUnsolicited (Device::hex ("F0 52 00 6E 64 2B 01 F7"));
        }
        else
        {
            manager.addCommand (Command ("Enter Sync mode", enterSyncId, enterSyncModeRequest,
                                         respondenceMessage, waiter.handler()));
            device.replyTo (enterSyncPattern, { Device::respondence (0) });
            manager.enqueue (makeRequest (enterSyncId));
        }

        // Without running the message loop: the handler now waits for this thread.
        ASSERT_TRUE (eventually ([&] { return waiter.entered.load(); }));
        (manager.*c.cancel)();
        // The cancel was called on the very thread the handler waits for. Had it waited for the
        // handler in turn, the 5 seconds would have run out and answered would be false. Since it
        // returned, the loop can now run the callback and let the handler finish.
        EXPECT_TRUE (pumpUntil ([&] { return waiter.finished.load(); }));
        EXPECT_TRUE (waiter.answered);
        // Ends the link's use of the handler before waiter, which the handler points to, goes out
        // of scope.
        link.reset();
    }
}
