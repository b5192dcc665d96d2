/*
 * Runs one exchange with the device: it fills request templates in turn, matches received messages
 * against reply templates and settles how the run ends. begin opens a run, firstMessage and
 * nextMessage yield what to send, and processResponse takes in what arrives. complete, fail and
 * timeOut compete through compare-and-exchange on the atomic state, so threads can't both claim
 * the same end. The end is signalled through a promise on which waitForEnd and wait block, and
 * closeRun then marks the run as over.
 */
#include "device/Command.h"

#include "constants/Utilities.h"

#include <algorithm>
#include <chrono>

namespace
{
std::vector<SysExMessage> one (const SysExMessage& message)
{
    return std::vector<SysExMessage>{ message };
}

// How deep the calling thread is in handler calls; the queue refuses to wait inside one.
thread_local int handlerDepth = 0;

// Counts by scope, so the depth also falls when a handler throws; a count rather than a flag keeps
// the outer call marked after a nested one returns.
struct InHandler
{
    InHandler() { ++handlerDepth; }
    ~InHandler() { --handlerDepth; }
    InHandler (const InHandler&) = delete;
    InHandler& operator= (const InHandler&) = delete;
};
} // namespace

Command::Command (const std::string& nameIn, uint64_t idIn, Handler handlerIn)
    : id (idIn)
    , handler (std::move (handlerIn))
    , name (nameIn)
    , noResponse (false)
    , stepwise (true)
{
    resetCompletion();
}

Command::Command (const std::string& nameIn, uint64_t idIn, const SysExMessage& requestTemplate,
                  Handler handlerIn)
    : id (idIn)
    , requests (one (requestTemplate))
    , handler (std::move (handlerIn))
    , name (nameIn)
    , noResponse (true)
    , stepwise (false)
{
    resetCompletion();
}

Command::Command (const std::string& nameIn, uint64_t idIn, const SysExMessage& requestTemplate,
                  const SysExMessage& replyTemplate, Handler handlerIn)
    : id (idIn)
    , requests (one (requestTemplate))
    , responses (one (replyTemplate))
    , handler (std::move (handlerIn))
    , name (nameIn)
    , noResponse (false)
    , stepwise (true)
{
    resetCompletion();
}

Command::Command (const std::string& nameIn, uint64_t idIn, const std::vector<SysExMessage>& requestTemplates,
                  const std::vector<SysExMessage>& replyTemplates, Handler handlerIn)
    : id (idIn)
    , requests (requestTemplates)
    , responses (replyTemplates)
    , handler (std::move (handlerIn))
    , name (nameIn)
    , noResponse (replyTemplates.empty())
    , stepwise (!replyTemplates.empty())
{
    resetCompletion();
}

// A promise can't be copied, so the copy gets a fresh completion. Context and the working values
// are left out as well; makeRecord adds them where they're wanted.
Command::Command (const Command& other)
    : ErrorReporter (other)
    , repeatIndex (other.repeatIndex)
    , nextRequestIndex (other.nextRequestIndex)
    , nextResponseIndex (other.nextResponseIndex)
    , request (other.request)
    , id (other.id)
    , requests (other.requests)
    , responses (other.responses)
    , state (other.state.load())
    , handler (other.handler)
    , name (other.name)
    , noResponse (other.noResponse)
    , stepwise (other.stepwise)
    , valueArgs (other.valueArgs)
{
    resetCompletion();
}

// The promise, its future and the run flag stay untouched, so assigning doesn't detach a waiter
// from this command's completion.
Command& Command::operator= (const Command& other)
{
    if (this == &other)
        return *this;

    ErrorReporter::operator= (other);
    repeatIndex = other.repeatIndex;
    nextRequestIndex = other.nextRequestIndex;
    nextResponseIndex = other.nextResponseIndex;
    request = other.request;
    id = other.id;
    requests = other.requests;
    responses = other.responses;
    state = other.state.load();
    handler = other.handler;
    name = other.name;
    noResponse = other.noResponse;
    stepwise = other.stepwise;
    valueArgs = other.valueArgs;
    return *this;
}

Command::~Command() = default;

juce::MidiMessage Command::start (const CommandRequest& runRequest)
{
    begin (runRequest);
    return firstMessage (runRequest);
}

void Command::begin (const CommandRequest& runRequest)
{
    nextRequestIndex = 0;
    nextResponseIndex = 0;

    // The run's result belongs to its sender; the handler has no business setting it.
    request = runRequest;
    request.result = nullptr;

    if (runRequest.context.has_value())
        context = *runRequest.context;
    else if (runRequest.resetParams)
    {
        context = CommandContext();
        context.value = runRequest.param;
    }
    workingCounter = runRequest.workingCounter;
    workingFlag = runRequest.workingFlag;

    // The new completion has to exist before the state becomes Processing, because complete, fail
    // and timeOut take that state as permission to end the run and would otherwise act on the
    // previous run's promise.
    resetCompletion();
    runOpen = true;
    state = CommandState::Processing;
}

juce::MidiMessage Command::firstMessage (const CommandRequest& runRequest)
{
    // Testing stepwise first keeps the handler from being called for stepwise commands, whose
    // handler runs on replies only.
    if (!stepwise && callHandler (false))
        return buildMessage (request);
    return buildMessage (runRequest);
}

juce::MidiMessage Command::buildMessage (const CommandRequest& r)
{
    if (nextRequestIndex >= requests.size())
        return {};

    auto& message = requests[nextRequestIndex++];
    if (!r.data.empty())
        return message.fill (r.data);
    if (!r.text.empty())
        return message.fill (r.text);
    return message.fill (r.args.data(), r.args.size());
}

juce::MidiMessage Command::nextMessage (bool& last)
{
    // With nothing left to send, last keeps the value the caller gave it.
    if (nextRequestIndex >= requests.size())
    {
        if (noResponse)
            complete();
        return {};
    }

    // Worked out before buildMessage advances the index: of three requests, index 1 gives 3 <= 2,
    // false, and index 2 gives 3 <= 3, true.
    last = requests.size() <= (size_t) nextRequestIndex + 1;
    if (!stepwise)
        callHandler (false);
    return buildMessage (request);
}

bool Command::processResponse (const juce::MidiMessage& message, bool& isDone)
{
    isDone = false;
    if (responses.empty())
        return false;

    // A stepwise command with two requests and one reply has a request that gets no answer, so
    // matching the only reply must not finish the run; isDone stays false.
    const auto moreRequestsThanReplies = stepwise && requests.size() > responses.size();

    // Clamped so that once all replies have matched, further messages are still tried against the
    // last template: with two replies, index 2 becomes 1.
    const auto expected = std::min<size_t> (nextResponseIndex, responses.size() - 1);
    nextResponseIndex = (uint32_t) expected;

    if (responses[expected].match (message))
    {
        // Advanced before the handler runs, so that the handler finds the matched reply just below
        // the index and may move the index itself.
        nextResponseIndex = (uint32_t) expected + 1;
        if (nextResponseIndex < responses.size() || noResponse || moreRequestsThanReplies)
        {
            callHandler (true);
        }
        else
        {
            isDone = true;
            complete();
        }
        return true;
    }

    // An index the registry set beyond the replies counts as none.
    if (repeatIndex < 0 || (size_t) repeatIndex >= responses.size())
        return false;

    if (responses[(size_t) repeatIndex].match (message))
    {
        // Continues from the reply after the repeated one: with repeatIndex 0 of three replies,
        // template 1 is expected next.
        nextResponseIndex = (uint32_t) repeatIndex + 1;
        callHandler (true);

        // Checked after the handler call, since the handler may have moved either index back to
        // ask for another round.
        if (nextResponseIndex >= responses.size() && nextRequestIndex >= requests.size() && !noResponse &&
            !moreRequestsThanReplies)
        {
            isDone = true;
            complete();
        }
        return true;
    }

    nextResponseIndex = (uint32_t) expected;
    return false;
}

void Command::complete()
{
    if (runOpen)
    {
        // Only a run still under way completes; a time-out or a failure that came first stands.
        auto expected = CommandState::Processing;
        if (!state.compare_exchange_strong (expected, CommandState::Completed))
            return;

        // The handler runs before the signal, so a waiter wakes only once the last reply has been
        // consumed. If the handler fails the run here, fail signals first and the call below has
        // no effect.
        callHandler (true);
        signalCompletion();
        return;
    }

    // Without a run the handler is called on every completion, but the signal is attempted only if
    // the state was Processing or the command has no reply templates.
    const auto previous = state.exchange (CommandState::Completed);
    callHandler (true);
    if (previous == CommandState::Processing || responses.empty())
        signalCompletion();
}

void Command::fail()
{
    if (!runOpen)
    {
        state = CommandState::Error;
        signalCompletion();
        return;
    }

    // Under way, or in the handler's last call before completion is signalled.
    auto current = state.load();
    // The weak exchange may fail spuriously or because another thread changed the state. Either
    // way current is reloaded, so the test for an open run has to be repeated before each try.
    for (;;)
    {
        const bool open = current == CommandState::Processing ||
                          (current == CommandState::Completed && !doneSignalled.load());
        if (!open)
            return;
        if (state.compare_exchange_weak (current, CommandState::Error))
            break;
    }
    signalCompletion();
}

bool Command::timeOut()
{
    // The exchange succeeds only from Processing, so a completion or failure that gets in first
    // keeps its state and the caller receives false.
    auto expected = CommandState::Processing;
    if (!state.compare_exchange_strong (expected, CommandState::Timeout))
        return false;

    signalCompletion();
    return true;
}

bool Command::waitForEnd (uint32_t timeoutMs)
{
    // Once wait has given up the future, only the flag can tell whether completion was signalled.
    if (!doneFuture.valid())
        return doneSignalled.load();

    // A steady clock keeps the deadline unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    return doneFuture.wait_until (deadline) == std::future_status::ready;
}

void Command::closeRun()
{
    runOpen = false;
}

bool Command::lastRequestUnanswered() const
{
    return noResponse || requests.size() > responses.size();
}

bool Command::callHandler (bool isReply)
{
    if (!handler)
        return false;

    const InHandler inHandler;
    try
    {
        return handler (*this, isReply);
    }
    catch (const std::exception&)
    {
        reportException (std::current_exception());
        return false;
    }
    catch (...)
    {
        addError ("ERROR in command handler : " + name + " - unknown exception");
        fail();
        return false;
    }
}

CommandState Command::wait (uint32_t timeoutMs)
{
    if (!doneFuture.valid())
    {
        const std::future_error error (std::future_errc::future_already_retrieved);
        debugLog ("Future Error: %s", error.what());
        state = CommandState::Error;
        return CommandState::Error;
    }

    const auto ended = waitForEnd (timeoutMs);
    // Dropping the future is what lets a second wait on this run be recognised above.
    doneFuture = std::future<void>();
    // The run may still end between the expired wait and this call. timeOut then changes nothing,
    // which is why the result is read from the state and not from ended.
    if (!ended)
        timeOut();
    closeRun();
    return state.load();
}

std::shared_ptr<Command> Command::makeRecord() const
{
    // The copy constructor omits context and working values, so they're added here. Without a
    // handler, callHandler on the record simply returns false.
    auto record = std::make_shared<Command> (*this);
    record->context = context;
    record->workingCounter = workingCounter;
    record->workingFlag = workingFlag;
    record->handler = nullptr;
    return record;
}

bool Command::isInHandler()
{
    return handlerDepth > 0;
}

std::string Command::getStateName() const
{
    return commandStateName (state.load());
}

bool Command::isEmptyMessage (const juce::MidiMessage& message)
{
    // The raw size of a SysEx message includes the F0 and F7 bytes, so two bytes mean no data.
    // JUCE's default-constructed message is itself such an empty SysEx.
    const auto size = message.getRawDataSize();
    return message.isSysEx() ? size <= 2 : size <= 0;
}

void Command::resetCompletion()
{
    // A promise can be fulfilled once and its future taken once, so every run needs a new pair,
    // and the flag is cleared to match.
    done = std::promise<void>();
    doneFuture = done.get_future();
    doneSignalled = false;
}

// Setting a promise twice throws std::future_error; the atomic exchange lets one caller through.
void Command::signalCompletion()
{
    // Completion and cancellation may both try; only the first counts.
    if (!doneSignalled.exchange (true))
        done.set_value();
}
