#pragma once

#include "device/CommandContext.h"
#include "device/CommandRequest.h"
#include "device/CommandState.h"
#include "device/ErrorReporter.h"
#include "device/SysExMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

/**
    One kind of exchange with the device: the request messages sent, the replies expected, in which
    order, and the controller's handler that supplies parameters and consumes replies.

    Registered once and run again for every request that names its id. A stepwise command sends one
    request per matched reply; otherwise all its requests go out back to back. The handler is called with
    isReply false just before a back-to-back request is built, and with isReply true after each matched
    reply and at completion (state Completed during that last call, in which it may still fail the run).
    It may move the request and reply indexes to repeat steps. A std::exception leaving the handler is
    recorded in this command's error list and counts as false; the run goes on. Anything else thrown is
    recorded ("ERROR in command handler : <name> - unknown exception") and ends the run in Error.

    A run goes from start (Processing) to one end, decided once: complete (Completed), fail or a
    cancellation (Error), or its time-out (Timeout). A time-out never replaces an end that came first,
    and a late complete or fail changes nothing, except that fail may still turn Completed into Error
    from the handler's last call. A command that is never started (a listener) is completed and failed
    as often as its messages come. Once the waiter has closed the run, a late reply is treated as a
    listener's: the handler sees it, nothing is signalled.

    Nothing outside a run writes into a registered command: the run's parameters come in its
    CommandRequest, and what it received is copied out (makeRecord) for the sender before the next run.

    No lock of its own: the command queue runs one command at a time and never lets the worker and the
    MIDI input thread work on it at once. Only the state, the completion signal and fail are safe to use
    from two threads at once.
*/
class Command : public ErrorReporter
{
public:
    using Handler = std::function<bool (Command&, bool isReply)>;

    /** The argument bytes [first, first + count) of a request that carry a value rather than name what
        the value is for. Two queued requests of the command that differ only there address the same
        target, so the earlier may be skipped; with count 0 only requests alike in every parameter do. */
    struct ValueArgs
    {
        uint8_t first;
        uint8_t count;
    };

    /** Parameter messages: 0, module, parameter number, then the value in five 7-bit groups. */
    static constexpr ValueArgs parameterValueArgs{ 3, 5 };

    /** No templates; stepwise. */
    Command (const std::string& name, uint64_t id, Handler handler = {});
    /** One request and no reply; back to back, expects no response. */
    Command (const std::string& name, uint64_t id, const SysExMessage& request, Handler handler = {});
    /** One request and one reply; stepwise. */
    Command (const std::string& name, uint64_t id, const SysExMessage& request, const SysExMessage& reply,
             Handler handler = {});
    /** Both lists; without replies it expects no response and sends back to back, otherwise stepwise. */
    Command (const std::string& name, uint64_t id, const std::vector<SysExMessage>& requests,
             const std::vector<SysExMessage>& replies, Handler handler = {});

    /** Copies the definition (id, templates, handler, name, flags, indexes, state, own request, whose
        result is then shared); the copy has its own error list, context, counters and completion, and no
        run under way. */
    Command (const Command& other);
    /** As the copy, keeping this command's own error list, context, counters and completion. */
    Command& operator= (const Command& other);
    ~Command() override;

    /** Resets the run and returns its first message (the empty message without request templates):
        begin, then firstMessage. */
    juce::MidiMessage start (const CommandRequest& runRequest);

    /** Resets for a run of runRequest: indexes 0; own request a copy of it without a result; context from
        its context, else fresh with its param when it asks for fresh parameters, else kept; further
        values from it; state Processing and a fresh completion. Calls no handler. */
    void begin (const CommandRequest& runRequest);

    /** The first message of the run begun: a back-to-back command asks its handler first and, when it
        answers true, builds from its own request; otherwise from runRequest. */
    juce::MidiMessage firstMessage (const CommandRequest& runRequest);

    /** Fills the request template at nextRequestIndex from r (data, else text, else args) and advances
        the index; the empty message when no template is left. */
    juce::MidiMessage buildMessage (const CommandRequest& r);

    /** The next request built from the command's own request, or the empty message when all were sent
        (completing a command that expects no response). last tells whether it is the final request. */
    juce::MidiMessage nextMessage (bool& last);

    /** Offers a received message; true when it was one of this command's replies. done tells whether it
        completed the command. */
    virtual bool processResponse (const juce::MidiMessage& message, bool& done);

    /** Ends the run in Completed and calls the handler one last time; nothing when the run has ended
        already. Without a run, sets Completed and calls the handler. */
    virtual void complete();

    /** Ends the run in Error; nothing when it has ended already. Without a run, sets Error. */
    virtual void fail();

    /** Ends the run in Timeout when it is still Processing; false (and nothing changes) otherwise. */
    bool timeOut();

    /** Waits at most timeoutMs for the run to end by complete or fail; whether it did. Does not end it. */
    bool waitForEnd (uint32_t timeoutMs);

    /** Closes the run once its end has been read: later replies are handled as a listener's. */
    void closeRun();

    /** Whether the request just sent by a stepwise command gets no reply. */
    bool lastRequestUnanswered() const;

    /** Runs the handler; false when there is none or it threw. */
    bool callHandler (bool isReply);

    /** Waits for the end of the run at most timeoutMs, ends it in Timeout when it is still under way,
        closes it and returns its state (an end that came first stands). A second wait on one run logs
        "Future Error: %s" and gives Error. */
    CommandState wait (uint32_t timeoutMs);

    CommandState getState() const { return state.load(); }
    std::string getStateName() const;

    /** A copy of the command as it stands, for reading after the run: definition, indexes, reply
        templates with their received bytes, own request, context, further values, state; no handler. */
    std::shared_ptr<Command> makeRecord() const;

    /** Whether the calling thread is inside a handler call of any command. */
    static bool isInHandler();

    /** A default-constructed message, or a SysEx message without data. */
    static bool isEmptyMessage (const juce::MidiMessage& message);

    /** -1, or a reply template tried whenever the expected one does not match. */
    int32_t repeatIndex = -1;
    uint32_t nextRequestIndex = 0;
    /** The reply matched last is responses[nextResponseIndex - 1]. */
    uint32_t nextResponseIndex = 0;
    /** The command's own parameters, from which its later messages are built: a copy of the run's
        request, without its result, that the handler may change during the run. */
    CommandRequest request;
    CommandContext context;
    /** Further handler values; each run starts with those of its request. */
    int32_t workingCounter = 0;
    bool workingFlag = false;
    uint64_t id = 0;
    std::vector<SysExMessage> requests;
    /** A successful match leaves the received bytes in the template. */
    std::vector<SysExMessage> responses;
    std::atomic<CommandState> state{ CommandState::Idle };
    Handler handler;
    std::string name;
    bool noResponse = false;
    bool stepwise = true;
    ValueArgs valueArgs{ 0, 0 };

private:
    void resetCompletion();
    void signalCompletion();

    std::promise<void> done;
    std::future<void> doneFuture;
    std::atomic<bool> doneSignalled{ false };
    std::atomic<bool> runOpen{ false };
};
