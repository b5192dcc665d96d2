#include "device/CommandManager.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

CommandManager::CommandManager()
    : ring (queueSlots)
    , replaced (queueSlots)
{
    sender = std::thread ([this] { runSender(); });
    try
    {
        worker = std::thread ([this] { run(); });
    }
    catch (...)
    {
        {
            std::lock_guard<std::mutex> guard (senderLock);
            senderStop = true;
        }
        senderCondition.notify_all();
        sender.join();
        throw;
    }
}

CommandManager::~CommandManager()
{
    // Refuse new requests, end the waiting ones and the run under way, and wake the worker, so that
    // shutting down never waits for a time-out.
    {
        std::lock_guard<std::mutex> guard (queueLock);
        stop = true;
    }
    endQueued ("ERROR: command queue stopped - ");
    signalRequest();
    worker.join();

    {
        std::lock_guard<std::mutex> guard (senderLock);
        senderStop = true;
    }
    senderCondition.notify_all();
    sender.join();
}

void CommandManager::addCommand (const Command& command)
{
    requestCommands.push_back (command);
}

void CommandManager::addListenerCommand (const Command& command)
{
    listenerCommands.push_back (command);
}

Command* CommandManager::findCommand (uint64_t id)
{
    for (auto& command : requestCommands)
        if (command.id == id)
            return &command;
    for (auto& command : listenerCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

std::vector<CommandRequest> CommandManager::takeOutSameTarget (const CommandRequest& later)
{
    // From the newest back, across requests of the same command only: another command in between
    // keeps its order against both.
    std::vector<CommandRequest> earlier;
    for (auto i = writeIndex; i != readIndex;)
    {
        i = (i + queueSlots - 1) % queueSlots;
        if (ring[i].commandId != later.commandId)
            break;
        if (ring[i].noCollapse || !sameTarget (ring[i], later))
            continue;

        earlier = std::move (replaced[i]);
        earlier.push_back (std::move (ring[i]));
        // The requests behind it move up one slot, in order.
        for (auto j = i; (j + 1) % queueSlots != writeIndex; j = (j + 1) % queueSlots)
        {
            ring[j] = std::move (ring[(j + 1) % queueSlots]);
            replaced[j] = std::move (replaced[(j + 1) % queueSlots]);
        }
        writeIndex = (writeIndex + queueSlots - 1) % queueSlots;
        ring[writeIndex] = CommandRequest();
        replaced[writeIndex].clear();
        break;
    }
    return earlier;
}

CommandRequest CommandManager::enqueue (const CommandRequest& request)
{
    // A result serves one run: a request sent before runs again with a result of its own.
    CommandRequest queued = request;
    if (!queued.claimResult())
    {
        queued.renewResult();
        queued.claimResult();
    }

    const auto* command = findCommand (queued.commandId);
    if (command == nullptr)
    {
        const auto text = "ERROR enqueuing: unknown command - " + std::to_string (queued.commandId);
        addError (text);
        queued.setResult (CommandState::Error);
        throw std::runtime_error (text);
    }

    std::string refusal;
    {
        std::lock_guard<std::mutex> guard (queueLock);
        std::vector<CommandRequest> earlier;
        if (!stop && !queued.noCollapse)
            earlier = takeOutSameTarget (queued);

        if (stop)
            refusal = "ERROR enqueuing: command queue stopped - " + command->name;
        else if ((writeIndex + 1) % queueSlots == readIndex)
            refusal = "ERROR enqueuing: queue full - " + command->name;
        else
        {
            ring[writeIndex] = queued;
            replaced[writeIndex] = std::move (earlier);
            writeIndex = (writeIndex + 1) % queueSlots;
        }
    }

    if (!refusal.empty())
    {
        // The sender learns at once instead of waiting out its time-out.
        addError (refusal);
        queued.setResult (CommandState::Error);
        return queued;
    }

    signalRequest();
    return queued;
}

Command* CommandManager::executeAndWait (const CommandRequest& request)
{
    // A result of its own, so that the caller may send the same request again.
    CommandRequest own = request;
    own.renewResult();

    // The run could only go on after the handler (or the worker's pass) that waits for it.
    const auto* command = findCommand (own.commandId);
    if (command != nullptr && (Command::isInHandler() || std::this_thread::get_id() == worker.get_id()))
    {
        addError ("ERROR executing command inside a command handler : " + command->name);
        const auto text =
            "ERROR executing command : " + command->name + " - " + commandStateName (CommandState::Error);
        addError (text);
        throw std::runtime_error (text);
    }

    const auto run = enqueue (own);
    const auto result = run.waitForResult();
    if (result == CommandState::Completed)
    {
        // The caller's own copy: neither a later run nor another reader of the record ever sees it.
        thread_local std::shared_ptr<Command> lastRun;
        const auto record = run.getRunRecord();
        lastRun = record != nullptr ? record->makeRecord() : command->makeRecord();
        return lastRun.get();
    }

    // Name the request's own result: a refused request must not read as the
    // command's earlier "Completed".
    const auto text = "ERROR executing command : " + command->name + " - " + commandStateName (result);
    addError (text);
    throw std::runtime_error (text);
}

void CommandManager::execute (const juce::MidiMessage& message, bool async)
{
    if (async)
    {
        {
            std::lock_guard<std::mutex> guard (senderLock);
            if (senderStop)
                return;
            outgoing.push_back (message);
        }
        senderCondition.notify_all();
        return;
    }

    // Follow-ups already handed to the sender go out first.
    flushSender();
    sendToDelegate (message);
}

void CommandManager::cancelCurrentCommand()
{
    std::lock_guard<std::mutex> guard (runLock);
    if (current != nullptr)
        current->fail();
}

void CommandManager::cancelAll()
{
    endQueued ("ERROR: command cancelled - ");
}

void CommandManager::endQueued (const std::string& reason)
{
    std::vector<CommandRequest> left;
    {
        std::lock_guard<std::mutex> guard (queueLock);
        ++cancelEpoch;
        for (; readIndex != writeIndex; readIndex = (readIndex + 1) % queueSlots)
        {
            left.push_back (std::move (ring[readIndex]));
            for (auto& earlier : replaced[readIndex])
                left.push_back (std::move (earlier));
            replaced[readIndex].clear();
        }
    }

    // After the queue is empty, so that the worker takes nothing of it once this run ends.
    cancelCurrentCommand();

    for (const auto& request : left)
    {
        const auto* command = findCommand (request.commandId);
        addError (reason + (command != nullptr ? command->name : std::to_string (request.commandId)));
        request.setResult (CommandState::Error);
    }
}

bool CommandManager::isQueueEmpty() const
{
    std::lock_guard<std::mutex> guard (queueLock);
    return readIndex == writeIndex;
}

void CommandManager::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.isMidiClock())
        return;

    std::string currentName;
    bool taken = false;

    // Nothing may end the MIDI input thread.
    try
    {
        offer (message, currentName, taken);
    }
    catch (const std::exception& e)
    {
        addError (std::string ("ERROR processing incoming message : ") + e.what());
        return;
    }
    catch (...)
    {
        addError ("ERROR processing incoming message : unknown exception");
        return;
    }

    if (!taken)
        logUntaken (message, currentName);
}

namespace
{
// Marks what the input thread is handling, so that the worker neither restarts nor ends that run
// meanwhile. Taking the lock is all it waits for.
class HandlingMark
{
public:
    HandlingMark (std::mutex& lockIn, std::condition_variable& changedIn, std::vector<const Command*>& listIn,
                  const Command* commandIn)
        : lock (lockIn)
        , changed (changedIn)
        , list (listIn)
        , command (commandIn)
    {
    }

    ~HandlingMark()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            list.erase (std::find (list.begin(), list.end(), command));
        }
        changed.notify_all();
    }

    HandlingMark (const HandlingMark&) = delete;
    HandlingMark& operator= (const HandlingMark&) = delete;

private:
    std::mutex& lock;
    std::condition_variable& changed;
    std::vector<const Command*>& list;
    const Command* command;
};

class ListenerMark
{
public:
    ListenerMark (std::mutex& lockIn, std::condition_variable& changedIn, int& countIn)
        : lock (lockIn)
        , changed (changedIn)
        , count (countIn)
    {
        std::lock_guard<std::mutex> guard (lock);
        ++count;
    }

    ~ListenerMark()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            --count;
        }
        changed.notify_all();
    }

    ListenerMark (const ListenerMark&) = delete;
    ListenerMark& operator= (const ListenerMark&) = delete;

private:
    std::mutex& lock;
    std::condition_variable& changed;
    int& count;
};
} // namespace

void CommandManager::offer (const juce::MidiMessage& message, std::string& currentName, bool& taken)
{
    Command* command = nullptr;
    {
        std::unique_lock<std::mutex> guard (runLock);

        // The worker's first messages go out, with their handler calls, before any reply is handled.
        runChanged.wait (guard, [this] { return current == nullptr || !sending; });
        if (current != nullptr)
        {
            currentName = current->name;

            // A run whose end has been decided takes nothing more.
            if (current->getState() == CommandState::Processing)
            {
                command = current;
                handling.push_back (command);
            }
        }
    }

    if (command != nullptr)
    {
        const HandlingMark mark (runLock, runChanged, handling, command);
        bool done = false;
        if (command->processResponse (message, done))
        {
            lastMatchTicks = std::chrono::steady_clock::now().time_since_epoch().count();
            taken = true;
            if (!done && command->stepwise)
                sendFollowUp (*command);
            return;
        }
    }

    const ListenerMark mark (runLock, runChanged, handlingListeners);
    for (auto& listener : listenerCommands)
    {
        bool done = false;
        if (!listener.processResponse (message, done))
            continue;

        taken = true;
        if (!listener.stepwise)
            return;

        try
        {
            bool last = false;
            const auto next = listener.nextMessage (last);
            if (!Command::isEmptyMessage (next))
                execute (next, true);
        }
        catch (const std::exception& e)
        {
            addError ("ERROR sending command : " + listener.name + " - " + e.what());
        }
        return;
    }
}

void CommandManager::sendFollowUp (Command& command)
{
    try
    {
        bool last = false;
        const auto next = command.nextMessage (last);
        if (Command::isEmptyMessage (next))
            return;

        {
            // Decided under the lock that cancelling takes: a run that has ended sends nothing more.
            std::lock_guard<std::mutex> guard (runLock);
            if (command.getState() != CommandState::Processing)
                return;
            execute (next, true);
        }

        if (last && command.lastRequestUnanswered())
            command.complete();
    }
    catch (const std::exception& e)
    {
        addError ("ERROR sending command : " + command.name + " - " + e.what());
        command.fail();
    }
    catch (...)
    {
        addError ("ERROR sending command : " + command.name + " - unknown exception");
        command.fail();
    }
}

bool CommandManager::isHandling (const Command& command) const
{
    return std::find (handling.begin(), handling.end(), &command) != handling.end() ||
           (handlingListeners > 0 && isListener (command));
}

bool CommandManager::isListener (const Command& command) const
{
    for (const auto& listener : listenerCommands)
        if (&listener == &command)
            return true;
    return false;
}

void CommandManager::logUntaken (const juce::MidiMessage& message, const std::string& currentName)
{
    if (message.isSysEx())
    {
        const auto size = message.getSysExDataSize();
        if (size >= 17)
            debugLog ("Undefined sysEx MIDI message processing cmd <%s>: %d bytes", currentName.c_str(),
                      size);
        else
            debugLog ("Undefined sysEx MIDI message processing cmd <%s>: %s", currentName.c_str(),
                      message.getDescription().toRawUTF8());
        return;
    }

    debugLog ("Received undefined MIDI message: %s\n\tisProgramChange: %d, isMeta: %d, isController: %d",
              message.getDescription().toRawUTF8(), message.isProgramChange() ? 1 : 0,
              message.isMetaEvent() ? 1 : 0, message.isController() ? 1 : 0);
}

void CommandManager::run()
{
    while (!stop)
    {
        Taken taken;
        if (!takeNext (taken))
        {
            waitForRequest (Timing::get().commandWorkerIdleWakeMs);
            continue;
        }

        // Nothing may end the worker, and every request taken gets its result.
        auto state = CommandState::Error;
        std::shared_ptr<const Command> record;
        try
        {
            if (auto* command = findCommand (taken.request.commandId))
                state = runCommand (*command, taken, record);
            else
                addError ("ERROR sending: unknown command - " + std::to_string (taken.request.commandId));
        }
        catch (const std::exception& e)
        {
            addError (std::string ("ERROR running command : ") + e.what());
        }
        catch (...)
        {
            addError ("ERROR running command : unknown exception");
        }
        endTaken (taken, state, record);
    }

    // Whatever still waits will never run.
    endQueued ("ERROR: command queue stopped - ");
}

bool CommandManager::takeNext (Taken& taken)
{
    std::lock_guard<std::mutex> guard (queueLock);
    if (readIndex == writeIndex)
        return false;

    taken.cancelEpoch = cancelEpoch;
    for (;;)
    {
        auto request = std::move (ring[readIndex]);
        for (auto& earlier : replaced[readIndex])
            taken.skipped.push_back (std::move (earlier));
        replaced[readIndex].clear();
        readIndex = (readIndex + 1) % queueSlots;

        // The next request does the same to the same target, so this one need not go out.
        if (!request.noCollapse && readIndex != writeIndex && sameTarget (request, ring[readIndex]))
        {
            taken.skipped.push_back (std::move (request));
            continue;
        }

        taken.request = std::move (request);
        return true;
    }
}

CommandState CommandManager::runCommand (Command& command, const Taken& taken,
                                         std::shared_ptr<const Command>& record)
{
    const auto& request = taken.request;
    {
        std::unique_lock<std::mutex> guard (runLock);

        // Checked under the lock that cancelling takes, so that no cancellation slips in before us.
        if (stop)
        {
            addError ("ERROR: command queue stopped - " + command.name);
            return CommandState::Error;
        }
        if (taken.cancelEpoch != cancelEpoch.load())
        {
            addError ("ERROR: command cancelled - " + command.name);
            return CommandState::Error;
        }

        // A message still being handled for this command goes first.
        runChanged.wait (guard, [&] { return !isHandling (command); });
        command.begin (request);
        current = &command;
        sending = true;
    }

    try
    {
        processCommand (command, request);
    }
    catch (const std::exception& e)
    {
        addError ("ERROR sending command : " + command.name + " - " + e.what());
        command.fail();
    }
    catch (...)
    {
        addError ("ERROR sending command : " + command.name + " - unknown exception");
        command.fail();
    }

    {
        std::lock_guard<std::mutex> guard (runLock);
        sending = false;
        lastMatchTicks = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    runChanged.notify_all();

    const auto ended = waitForRunEnd (command, request);

    std::unique_lock<std::mutex> guard (runLock);

    // A reply being handled when the time ran out still belongs to the run; then the end is decided.
    runChanged.wait (guard, [&] { return !isHandling (command); });
    if (!ended)
        command.timeOut();
    const auto state = command.getState();

    try
    {
        record = command.makeRecord();
    }
    catch (const std::exception& e)
    {
        addError ("ERROR keeping the run of command : " + command.name + " - " + e.what());
    }
    command.closeRun();
    current = nullptr;
    return state;
}

bool CommandManager::waitForRunEnd (Command& command, const CommandRequest& request)
{
    if (request.silenceTimeoutMs == 0)
        return command.waitForEnd (request.timeoutMs);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (request.timeoutMs);
    const auto silence = std::chrono::milliseconds (request.silenceTimeoutMs);
    for (;;)
    {
        const auto quietUntil = Clock::time_point (Clock::duration (lastMatchTicks.load())) + silence;
        const auto until = std::min (deadline, quietUntil);
        const auto now = Clock::now();
        if (now >= until)
            return false;

        // Woken at the latest when the silence would have lasted long enough, then looked at again.
        const auto slice = std::chrono::duration_cast<std::chrono::milliseconds> (until - now).count() + 1;
        if (command.waitForEnd ((uint32_t) std::min<long long> (slice, 0xFFFFFFFFll)))
            return true;
    }
}

void CommandManager::processCommand (Command& command, const CommandRequest& request)
{
    // Each message is constructed afresh rather than assigned: juce::MidiMessage's
    // move assignment drops the heap block of the message it overwrites.
    std::optional<juce::MidiMessage> message (command.firstMessage (request));

    // A run that a handler failed or someone cancelled sends nothing more.
    while (!Command::isEmptyMessage (*message) && command.getState() == CommandState::Processing)
    {
        execute (*message, false);

        // A stepwise command's later requests go out as its replies arrive.
        if (command.stepwise)
            break;

        bool last = false;
        message.emplace (command.nextMessage (last));
    }
}

bool CommandManager::waitForRequest (int timeoutMs)
{
    if (eventFlag.exchange (false))
        return true;
    if (timeoutMs <= 0)
        return false;

    std::unique_lock<std::mutex> guard (eventLock);
    const auto set = eventCondition.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                              [this] { return eventFlag.load(); });
    eventFlag = false;
    return set;
}

void CommandManager::signalRequest()
{
    std::lock_guard<std::mutex> guard (eventLock);
    if (!eventFlag.exchange (true))
        eventCondition.notify_one();
}

bool CommandManager::sameTarget (const CommandRequest& earlier, const CommandRequest& later)
{
    // A run that brings a context of its own is never the same as another.
    if (earlier.commandId != later.commandId || earlier.param != later.param ||
        earlier.userData != later.userData || earlier.resetParams != later.resetParams ||
        earlier.text != later.text || earlier.data != later.data ||
        earlier.workingCounter != later.workingCounter || earlier.workingFlag != later.workingFlag ||
        earlier.context.has_value() || later.context.has_value())
        return false;

    const auto* command = findCommand (earlier.commandId);
    const auto values = command != nullptr ? command->valueArgs : Command::ValueArgs{ 0, 0 };
    for (size_t i = 0; i < earlier.args.size(); ++i)
    {
        const auto isValue = i >= values.first && i < (size_t) values.first + values.count;
        if (!isValue && earlier.args[i] != later.args[i])
            return false;
    }
    return true;
}

void CommandManager::endTaken (const Taken& taken, CommandState state,
                               const std::shared_ptr<const Command>& record)
{
    taken.request.setResult (state, record);

    // Requests skipped in favour of this one share its outcome.
    for (const auto& skipped : taken.skipped)
        skipped.setResult (state, record);
}

void CommandManager::sendToDelegate (const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> guard (sendLock);
    bool sent = false;
    callSync (
        [&] (CommandDelegate* delegate)
        {
            // Only the first delegate ever sends.
            if (!sent)
            {
                sent = true;
                delegate->sendMidi (message);
            }
        });
}

void CommandManager::runSender()
{
    std::unique_lock<std::mutex> guard (senderLock);
    for (;;)
    {
        senderCondition.wait (guard, [this] { return senderStop || !outgoing.empty(); });
        if (senderStop)
            return;

        const auto message = std::move (outgoing.front());
        outgoing.pop_front();
        senderBusy = true;
        guard.unlock();

        try
        {
            sendToDelegate (message);
        }
        catch (const std::exception& e)
        {
            addError (std::string ("ERROR sending message : ") + e.what());
        }
        catch (...)
        {
            addError ("ERROR sending message : unknown exception");
        }

        guard.lock();
        senderBusy = false;
        senderCondition.notify_all();
    }
}

void CommandManager::flushSender()
{
    std::unique_lock<std::mutex> guard (senderLock);
    senderCondition.wait (guard, [this] { return senderStop || (outgoing.empty() && !senderBusy); });
}
