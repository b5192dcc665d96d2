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
#include <string>
#include <vector>

/**
    One kind of exchange with the device: the request messages sent, the replies expected, in which
    order, and the controller's handler that supplies parameters and consumes replies.

    Registered once and run again for every request that names its id. A stepwise command sends one
    request per matched reply; otherwise all its requests go out back to back. The handler is called with
    isReply false just before a back-to-back request is built, and with isReply true after each matched
    reply and at completion (state Completed during that last call). It may move the request and reply
    indexes to repeat steps. A std::exception leaving the handler is recorded in this command's error list
    and counts as false; the run goes on.

    No lock of its own: the command queue runs one command at a time and serialises the worker, the MIDI
    input thread and cancellation around it. Only the state and the completion signal are safe to use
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
        result is then shared); the copy has its own error list, context, counters and completion. */
    Command (const Command& other);
    /** As the copy, keeping this command's own error list, context, counters and completion. */
    Command& operator= (const Command& other);
    ~Command() override;

    /** Resets the run and returns its first message (the empty message without request templates). */
    juce::MidiMessage start (const CommandRequest& runRequest);

    /** Fills the request template at nextRequestIndex from r (data, else text, else args) and advances
        the index; the empty message when no template is left. */
    juce::MidiMessage buildMessage (const CommandRequest& r);

    /** The next request built from the command's own request, or the empty message when all were sent
        (completing a command that expects no response). last tells whether it is the final request. */
    juce::MidiMessage nextMessage (bool& last);

    /** Offers a received message; true when it was one of this command's replies. done tells whether it
        completed the command. */
    virtual bool processResponse (const juce::MidiMessage& message, bool& done);

    /** Ends the run in Completed and calls the handler one last time. */
    virtual void complete();

    /** Ends the run in Error. */
    virtual void fail();

    /** Whether the request just sent by a stepwise command gets no reply. */
    bool lastRequestUnanswered() const;

    /** Runs the handler; false when there is none or it threw. */
    bool callHandler (bool isReply);

    /** Waits for the end of the run at most timeoutMs; Timeout (also stored) when it did not end. A
        second wait on one run logs "Future Error: %s" and gives Error. */
    CommandState wait (uint32_t timeoutMs);

    CommandState getState() const { return state.load(); }
    std::string getStateName() const;

    /** A default-constructed message, or a SysEx message without data. */
    static bool isEmptyMessage (const juce::MidiMessage& message);

    /** -1, or a reply template tried whenever the expected one does not match. */
    int32_t repeatIndex = -1;
    uint32_t nextRequestIndex = 0;
    /** The reply matched last is responses[nextResponseIndex - 1]. */
    uint32_t nextResponseIndex = 0;
    /** The command's own parameters, from which its later messages are built. */
    CommandRequest request;
    CommandContext context;
    /** Further handler values, set by the controller before runs that use them; never reset by start. */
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
};
