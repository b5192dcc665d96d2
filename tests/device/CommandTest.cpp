/*
 * Drives Command objects by hand, without a manager or its worker, to pin down the life of one
 * run. start copies the request in and returns the first message; after that nextMessage builds
 * the following ones and processResponse matches incoming replies, which moves nextRequestIndex
 * and nextResponseIndex. The handler is called along the way and sees the state as Processing or
 * Completed. The outcome reaches the waiting side through a result that copies of a request share,
 * set once and waited for once. The simulated device serves here merely to turn hex text into
 * bytes.
 */
#include "device/Command.h"
#include "device/DeviceMessages.h"

#include "CommandLink.h"
#include "support/DebugLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using Bytes = SimulatedDevice::Bytes;

juce::MidiMessage sysEx (const std::string& hex)
{
    const auto bytes = SimulatedDevice::hex (hex);
    // createSysExMessage adds F0 and F7 itself, so both are cut from the bytes of the text: F0 52
    // F7 passes on just 52. The text must hold at least those two framing bytes.
    return juce::MidiMessage::createSysExMessage (bytes.data() + 1, (int) bytes.size() - 2);
}

// A stepwise exchange of two requests and two replies, as the file-system info read has.
Command twoStepCommand (Command::Handler handler)
{
    return Command ("FFS InfoRead", 0x6011, { fsInfoReadRequest, fsAckMessage },
                    { fsDataReply, fsResultMessage }, std::move (handler));
}
} // namespace

TEST (CommandStateTest, NamesAreTheStatesOwnTexts)
{
    const std::pair<CommandState, const char*> cases[] = {
        { CommandState::Idle, "Idle" },           { CommandState::Processing, "Processing" },
        { CommandState::Completed, "Completed" }, { CommandState::Timeout, "Timeout" },
        { CommandState::Error, "Error" },
    };

    Command command ("Enter Sync mode", 0x50, enterSyncModeRequest, respondenceMessage);
    for (const auto& [state, name] : cases)
    {
        command.state = state;
        EXPECT_EQ (command.getStateName(), name);
        EXPECT_EQ (commandStateName (state), name);
    }
}

TEST (CommandRequestTest, DefaultsAndSharedResult)
{
    const CommandRequest request;
    EXPECT_EQ (request.commandId, 0u);
    EXPECT_EQ (request.timeoutMs, 5000u);
    EXPECT_TRUE (request.resetParams);
    EXPECT_FALSE (request.noCollapse);
    EXPECT_EQ (request.args, (std::array<uint8_t, 10>{}));

    const CommandRequest copy = request;
    EXPECT_EQ (copy.result, request.result);
    EXPECT_NE (CommandRequest().result, request.result);
}

TEST (CommandRequestTest, ResultIsSetOnceAndTheFirstValueStays)
{
    CommandRequest request;
    const CommandRequest copy = request;

    EXPECT_FALSE (copy.hasResult());
    EXPECT_TRUE (copy.setResult (CommandState::Completed));
    // The copy has already set the shared result, so later calls return false and leave Completed
    // in place, whichever copy they come through.
    EXPECT_FALSE (request.setResult (CommandState::Error));
    EXPECT_FALSE (copy.setResult (CommandState::Timeout));

    EXPECT_TRUE (request.hasResult());
    EXPECT_EQ (request.waitForResult(), CommandState::Completed);
}

TEST (CommandRequestTest, WaitRunsOutAndCanBeDoneOnlyOnce)
{
    CommandRequest request;
    request.timeoutMs = 100;
    const CommandRequest copy = request;

    EXPECT_EQ (request.waitForResult(), CommandState::Timeout);
    // The first wait took the one future the shared result can give, so a second wait throws, even
    // through another copy and even though no result has been set yet.
    EXPECT_THROW (copy.waitForResult(), std::future_error);

    // Nobody looks any more, but a late set is still accepted once.
    EXPECT_TRUE (copy.setResult (CommandState::Completed));
}

TEST (CommandTest, ConstructorsChooseTheSendingMode)
{
    const auto noop = [] (Command&, bool) { return true; };
    struct Case
    {
        const char* what;
        Command command;
        size_t requests;
        size_t replies;
        bool noResponse;
        bool stepwise;
    };
    // noResponse follows from having requests and no replies, not from lacking replies alone: the
    // listener has neither and still counts as stepwise. In these rows the two flags are
    // opposites.
    const Case cases[] = {
        { "no templates", Command ("Listener", 0x1, noop), 0, 0, false, true },
        { "request only", Command ("Enter Tuner", 0x640B, enterTunerMessage), 1, 0, true, false },
        { "request and reply", Command ("Enter Sync mode", 0x50, enterSyncModeRequest, respondenceMessage), 1,
          1, false, true },
        { "lists with replies", twoStepCommand (noop), 2, 2, false, true },
        { "lists without replies",
          Command ("Patch Param Edit", 0x6403B, { paramChangeMessage, paramChangeMessage }, {}, noop), 2, 0,
          true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.command.requests.size(), c.requests);
        EXPECT_EQ (c.command.responses.size(), c.replies);
        EXPECT_EQ (c.command.noResponse, c.noResponse);
        EXPECT_EQ (c.command.stepwise, c.stepwise);
        EXPECT_EQ (c.command.repeatIndex, -1);
        EXPECT_EQ (c.command.getState(), CommandState::Idle);
    }
}

TEST (CommandTest, CopiesShareTheDefinitionButNotTheWorkingState)
{
    Command original ("Enter Sync mode", 0x50, enterSyncModeRequest, respondenceMessage);
    original.repeatIndex = 0;
    original.workingCounter = 7;
    original.workingFlag = true;
    original.context.value = 9;
    original.valueArgs = Command::parameterValueArgs;
    original.addError ("earlier failure");

    // Copy construction takes the definition and the request's shared result, but starts the
    // counter, flag, context and error text afresh; a dash stands for no error.
    const Command copy (original);
    EXPECT_EQ (copy.id, 0x50u);
    EXPECT_EQ (copy.name, "Enter Sync mode");
    EXPECT_EQ (copy.repeatIndex, 0);
    EXPECT_EQ (copy.valueArgs.first, 3);
    EXPECT_EQ (copy.request.result, original.request.result);
    EXPECT_EQ (copy.workingCounter, 0);
    EXPECT_FALSE (copy.workingFlag);
    EXPECT_EQ (copy.context.value, 0u);
    EXPECT_EQ (copy.getLastError(), "-");

    Command target ("Other", 0x51, exitSyncModeRequest, respondenceMessage);
    target.workingCounter = 3;
    target.context.value = 4;
    // Assignment differs from construction: the target keeps its own working values, 3 and 4 here,
    // rather than clearing them or taking 7 and 9.
    target = original;
    EXPECT_EQ (target.id, 0x50u);
    EXPECT_EQ (target.workingCounter, 3);
    EXPECT_EQ (target.context.value, 4u);
    EXPECT_EQ (target.getLastError(), "-");
}

TEST (CommandTest, FillPrefersDataThenTextThenArguments)
{
    // 52 00 6E 60 24, three placeholders, trailing data allowed.
    const SysExMessage request ({ 0x52, 0x00, 0x6E, 0x60, 0x24, 0xFF, 0xFF, 0xFF }, true, true);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        std::string text;
        std::array<uint8_t, 10> args;
        const char* expected;
    };
    // The sources are not mixed. Four bytes of data fill the three FF places and run on as
    // trailing data; the text gives 41 42 and leaves the third place 00, not the 07 that the
    // arguments hold there.
    const Case cases[] = {
        { "data", { 1, 2, 3, 4 }, "AB", { 5, 6, 7 }, "F0 52 00 6E 60 24 01 02 03 04 F7" },
        { "text", {}, "AB", { 5, 6, 7 }, "F0 52 00 6E 60 24 41 42 00 F7" },
        { "arguments", {}, "", { 5, 6, 7 }, "F0 52 00 6E 60 24 05 06 07 F7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Command command ("FFS Unlink", 0x6024, request, fsResultMessage);
        CommandRequest r;
        r.data = c.data;
        r.text = c.text;
        r.args = c.args;
        EXPECT_EQ (wireBytes (command.start (r)), SimulatedDevice::hex (c.expected));
        EXPECT_EQ (command.nextRequestIndex, 1u);
    }
}

TEST (CommandTest, OneRequestWithoutReplyCompletesAfterSending)
{
    int finalCalls = 0;
    Command command ("Patch Param FSW", 0x6403E, paramChangeMessage,
                     [&] (Command& c, bool isReply)
                     {
                         // Counts the final calls: with no reply to come, the handler is still
                         // told of the completion with isReply set. Its false return does not hold
                         // the completion back.
                         finalCalls += isReply && c.getState() == CommandState::Completed ? 1 : 0;
                         return false;
                     });

    CommandRequest request;
    request.args = { 0, 10, 7, 0x7F, 0x01 };
    EXPECT_EQ (wireBytes (command.start (request)),
               SimulatedDevice::hex ("F0 52 00 6E 64 03 00 0A 07 7F 01 00 00 00 F7"));
    EXPECT_EQ (command.getState(), CommandState::Processing);

    bool last = false;
    // The single request is already out, so asking for another yields the empty message, and it is
    // this call that completes the run.
    EXPECT_TRUE (Command::isEmptyMessage (command.nextMessage (last)));
    EXPECT_EQ (command.getState(), CommandState::Completed);
    EXPECT_EQ (finalCalls, 1);
    EXPECT_EQ (command.wait (0), CommandState::Completed);
}

TEST (CommandTest, StepwiseCommandBuildsItsSecondRequestAfterTheFirstReply)
{
    std::vector<CommandState> calls;
    auto command = twoStepCommand (
        [&] (Command& c, bool isReply)
        {
            EXPECT_TRUE (isReply);
            calls.push_back (c.getState());
            return true;
        });

    command.start (CommandRequest());
    EXPECT_EQ (command.nextRequestIndex, 1u);

    // Starts as true so that the check below proves processResponse writes false itself.
    bool done = true;
    EXPECT_TRUE (command.processResponse (sysEx ("F0 52 00 6E 60 04 00 00 00 0A 0B F7"), done));
    EXPECT_FALSE (done);
    EXPECT_EQ (command.nextResponseIndex, 1u);

    bool last = false;
    // This is the second of two requests, so last is raised, but the run stays open until the
    // reply to it arrives.
    EXPECT_EQ (wireBytes (command.nextMessage (last)), SimulatedDevice::hex ("F0 52 00 6E 60 05 00 F7"));
    EXPECT_TRUE (last);

    EXPECT_TRUE (command.processResponse (sysEx ("F0 52 00 6E 60 03 00 00 00 00 00 F7"), done));
    EXPECT_TRUE (done);
    EXPECT_EQ (calls, (std::vector<CommandState>{ CommandState::Processing, CommandState::Completed }));
    EXPECT_EQ (command.wait (0), CommandState::Completed);

    // The reply stays in its template for the handler to read.
    EXPECT_EQ (command.responses[0].bytes.size(), 10u);
    // Bytes are counted without F0, so index 9 of the ten is the closing 0B.
    EXPECT_EQ (command.responses[0].byteAt (9), 0x0B);
}

TEST (CommandTest, UnmatchedReplyChangesNothing)
{
    auto command = twoStepCommand ({});
    // With repeatIndex 1 the second reply may come out of turn as well, so a message must miss
    // both templates to be refused.
    command.repeatIndex = 1;
    command.start (CommandRequest());

    bool done = true;
    EXPECT_FALSE (command.processResponse (sysEx ("F0 52 00 6E 64 12 01 F7"), done));
    EXPECT_FALSE (done);
    EXPECT_EQ (command.nextResponseIndex, 0u);
    EXPECT_EQ (command.nextRequestIndex, 1u);
}

TEST (CommandTest, RepeatIndexBeyondTheRepliesCountsAsNone)
{
    auto command = twoStepCommand ({});
    // There are two replies, at indexes 0 and 1, so 5 points past them. The message below is the
    // second reply, sent while the first is due, and is refused rather than matched through an
    // index outside the list.
    command.repeatIndex = 5;
    command.start (CommandRequest());

    bool done = false;
    EXPECT_FALSE (command.processResponse (sysEx ("F0 52 00 6E 60 03 00 00 00 00 00 F7"), done));
}

TEST (CommandTest, FreshParametersOrTheContextWrittenBefore)
{
    for (const bool reset : { true, false })
    {
        SCOPED_TRACE (reset ? "reset" : "kept");
        Command command ("Patch Load", 0x46, patchLoadRequest, patchDataMessage);
        command.context.text = "prepared";
        command.context.count = 12;

        CommandRequest request;
        request.param = 42;
        request.resetParams = reset;
        command.start (request);

        EXPECT_EQ (command.context.text, reset ? "" : "prepared");
        EXPECT_EQ (command.context.count, reset ? 0u : 12u);
        // param goes into a reset context; a kept one holds its value of 0 although the request
        // carries 42.
        EXPECT_EQ (command.context.value, reset ? 42u : 0u);
    }
}

TEST (CommandTest, BackToBackHandlerPreparesEachRequest)
{
    // The handler writes the command's own request before each message is built.
    Command command ("Patch Param Edit", 0x6403B, { paramChangeMessage, paramChangeMessage }, {},
                     [] (Command& c, bool isReply)
                     {
                         if (isReply)
                             return false;
                         // Writes the command's own copy, which replaces the 0x55 values given to
                         // start. The index still names the message about to be built: 0 puts 0A
                         // in the second place, 1 puts 02 there.
                         c.request.args = { 0, (uint8_t) (c.nextRequestIndex == 0 ? 10 : 2), 5, 9 };
                         return true;
                     });

    CommandRequest given;
    given.args = { 0, 0x55, 0x55 };
    EXPECT_EQ (wireBytes (command.start (given)),
               SimulatedDevice::hex ("F0 52 00 6E 64 03 00 0A 05 09 00 00 00 00 F7"));

    bool last = false;
    EXPECT_EQ (wireBytes (command.nextMessage (last)),
               SimulatedDevice::hex ("F0 52 00 6E 64 03 00 02 05 09 00 00 00 00 F7"));
    EXPECT_TRUE (last);
    EXPECT_TRUE (Command::isEmptyMessage (command.nextMessage (last)));
    EXPECT_EQ (command.getState(), CommandState::Completed);
}

TEST (CommandTest, HandlerExceptionIsRecordedAndTheRunGoesOn)
{
    auto command = twoStepCommand (
        [] (Command& c, bool) -> bool
        {
            // Throws on the first reply alone, since the state is already Completed when the
            // second one calls the handler.
            if (c.getState() == CommandState::Processing)
                throw std::runtime_error ("ERROR: Fetching UINT32_L7 from message at pos: 12, data size: 10");
            return true;
        });
    command.start (CommandRequest());

    bool done = false;
    EXPECT_TRUE (command.processResponse (sysEx ("F0 52 00 6E 60 04 00 00 00 0A 0B F7"), done));
    // The exception's text becomes the last error, but the reply still counts as taken and the run
    // stays open. The second reply then completes it, and the result is Completed, not Error.
    EXPECT_EQ (command.getLastError(), "ERROR: Fetching UINT32_L7 from message at pos: 12, data size: 10");
    EXPECT_EQ (command.getState(), CommandState::Processing);

    bool last = false;
    command.nextMessage (last);
    EXPECT_TRUE (command.processResponse (sysEx ("F0 52 00 6E 60 03 00 00 00 00 00 F7"), done));
    EXPECT_TRUE (done);
    EXPECT_EQ (command.wait (0), CommandState::Completed);
}

TEST (CommandTest, LateReplyCallsTheHandlerButSignalsNothing)
{
    DebugLogCapture log;
    int finalCalls = 0;
    Command command ("Enter Sync mode", 0x50, enterSyncModeRequest, respondenceMessage,
                     [&] (Command& c, bool)
                     {
                         finalCalls += c.getState() == CommandState::Completed ? 1 : 0;
                         return true;
                     });
    command.start (CommandRequest());
    // This wait uses up the run's one future. The reply below still matches, since timing out does
    // not close the command to it, and the handler is called with Completed.
    EXPECT_EQ (command.wait (10), CommandState::Timeout);

    bool done = false;
    EXPECT_TRUE (command.processResponse (sysEx ("F0 52 00 6E 00 00 F7"), done));
    EXPECT_EQ (finalCalls, 1);
    EXPECT_EQ (command.getState(), CommandState::Completed);

    // This run has been waited for already.
    EXPECT_EQ (command.wait (10), CommandState::Error);
    // The second wait meets the future already taken; wait logs that and returns Error, where
    // waitForResult on the request would throw.
    EXPECT_TRUE (log.contains ("Future Error: "));
}

TEST (CommandTest, FailAndCompleteMayBothComeWithoutHarm)
{
    Command command ("Enter Sync mode", 0x50, enterSyncModeRequest, respondenceMessage);
    command.start (CommandRequest());
    command.fail();
    // The first fail set the result to Error; neither call after it can replace that, and neither
    // throws.
    command.complete();
    command.fail();
    EXPECT_EQ (command.wait (0), CommandState::Error);
}

TEST (CommandTest, EmptyMessages)
{
    const Bytes none;
    // A SysEx frame with nothing between F0 and F7 counts as empty, like the message nextMessage
    // gives when nothing is left. A program change is not empty, although it carries no SysEx
    // data.
    const std::pair<juce::MidiMessage, bool> cases[] = {
        { juce::MidiMessage(), true },
        { juce::MidiMessage::createSysExMessage (none.data(), 0), true },
        { sysEx ("F0 52 F7"), false },
        { juce::MidiMessage::programChange (1, 5), false },
    };
    for (const auto& [message, empty] : cases)
        EXPECT_EQ (Command::isEmptyMessage (message), empty) << message.getDescription();
}

TEST (CommandTest, ATimeOutNeverReplacesACompletionThatCameFirst)
{
    // The last reply arrives just before the time-out, and the handler's last call is still running.
    std::atomic<bool> inLastCall{ false }, waited{ false };
    Command command ("Enter Sync mode", 0x50, enterSyncModeRequest, respondenceMessage,
                     [&] (Command& c, bool)
                     {
                         if (c.getState() == CommandState::Completed)
                         {
                             inLastCall = true;
                             // Holds the handler inside its final call until the main thread has
                             // waited. The loop is bounded at 5000 sleeps of 1 ms, so a failure
                             // cannot hang the test.
                             for (int i = 0; i < 5000 && !waited; ++i)
                                 std::this_thread::sleep_for (std::chrono::milliseconds (1));
                         }
                         return true;
                     });
    command.start (CommandRequest());

    std::thread input (
        [&]
        {
            bool done = false;
            command.processResponse (sysEx ("F0 52 00 6E 00 00 F7"), done);
        });
    for (int i = 0; i < 5000 && !inLastCall; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (inLastCall);

    // The state became Completed before the handler's last call, so even a wait of 0 has to report
    // that instead of Timeout, and must not overwrite the state.
    const auto state = command.wait (0);
    waited = true;
    // Joined before the test ends, since the thread uses the command and both flags by reference.
    input.join();

    EXPECT_EQ (state, CommandState::Completed);
    EXPECT_EQ (command.getState(), CommandState::Completed);
}

TEST (CommandTest, EachRunStartsFromACopyOfItsRequest)
{
    std::vector<uint64_t> seen;
    Command command ("Patch Param Edit", 0x6403B, { paramChangeMessage, paramChangeMessage }, {},
                     [&] (Command& c, bool isReply)
                     {
                         if (isReply)
                             return false;
                         // The handler is called before the message is built, so the 33 written
                         // below replaces the 0A of the first request on the wire.
                         seen.push_back (c.request.userData);
                         // Left behind for the second message of this run only.
                         c.request.args[1] = 0x33;
                         return true;
                     });

    CommandRequest first;
    first.userData = 7;
    first.args = { 0, 10, 5, 9 };
    EXPECT_EQ (wireBytes (command.start (first)),
               SimulatedDevice::hex ("F0 52 00 6E 64 03 00 33 05 09 00 00 00 00 F7"));
    EXPECT_EQ (command.request.result, nullptr) << "the run's result is its sender's";

    CommandRequest second;
    second.userData = 9;
    second.args = { 0, 11, 6, 8 };
    // Started while the first run still has a message to build. The new request replaces the old
    // copy, so userData is 9 and args[2] is 6, and the handler is called once more.
    command.start (second);
    EXPECT_EQ (command.request.userData, 9u);
    EXPECT_EQ (command.request.args[2], 6);
    EXPECT_EQ (seen, (std::vector<uint64_t>{ 7, 9 }));
}

TEST (CommandTest, ARunTakesItsStartingRecordAndFurtherValuesFromItsRequest)
{
    // In order: each run after the first may keep what the one before left.
    Command command ("Patch Load", 0x46, patchLoadRequest, patchDataMessage);

    struct Case
    {
        const char* what;
        bool giveContext;
        bool reset;
        const char* text;
        uint32_t value;
    };
    // In the first row the given context wins even though a reset is asked for. The second row
    // depends on the first having run: with no context and no reset, it finds "prepared" and 5
    // still there and ignores param. The third resets and takes 42 from param.
    const Case cases[] = {
        { "its own record, whatever resetParams says", true, true, "prepared", 5 },
        { "the record of the run before", false, false, "prepared", 5 },
        { "fresh parameters", false, true, "", 42 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CommandRequest request;
        request.param = 42;
        request.resetParams = c.reset;
        request.workingCounter = 3;
        request.workingFlag = true;
        if (c.giveContext)
        {
            CommandContext context;
            context.text = "prepared";
            context.value = 5;
            context.workingBytes[5] = 1;
            request.context = context;
        }
        command.start (request);

        EXPECT_EQ (command.context.text, c.text);
        EXPECT_EQ (command.context.value, c.value);
        EXPECT_EQ (command.workingCounter, 3);
        EXPECT_TRUE (command.workingFlag);
    }
}

TEST (CommandTest, TheRecordOfARunIsACopyWithoutTheHandler)
{
    auto command = twoStepCommand ([] (Command& c, bool) { return ++c.context.count > 0; });
    CommandRequest request;
    request.param = 8;
    request.workingCounter = 2;
    command.start (request);
    bool done = false;
    command.processResponse (sysEx ("F0 52 00 6E 60 04 00 00 00 0A 0B F7"), done);

    // Unlike a copy-constructed command, the record keeps the working state: value 8 from param,
    // count 1 from the one handler call, and the received reply bytes. It must be taken before the
    // next start, which resets the command's own context.
    const auto record = command.makeRecord();
    command.start (CommandRequest());

    EXPECT_FALSE (record->handler);
    EXPECT_EQ (record->context.value, 8u);
    EXPECT_EQ (record->context.count, 1u);
    EXPECT_EQ (record->workingCounter, 2);
    EXPECT_EQ (record->nextResponseIndex, 1u);
    EXPECT_EQ (record->responses[0].byteAt (9), 0x0B);
    EXPECT_EQ (record->getState(), CommandState::Processing);
    EXPECT_EQ (command.context.value, 0u);
}
