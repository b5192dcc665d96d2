#include "device/CommandManager.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"

#include <chrono>
#include <optional>
#include <stdexcept>

CommandManager::CommandManager()
    : ring (queueSlots)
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
    // Wake the worker and end the run under way, so shutting down never waits for a time-out.
    stop = true;
    cancelCurrentCommand();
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

void CommandManager::enqueue (const CommandRequest& request)
{
    const auto* command = findCommand (request.commandId);
    if (command == nullptr)
    {
        const auto text = "ERROR enqueuing: unknown command - " + std::to_string (request.commandId);
        addError (text);
        request.setResult (CommandState::Error);
        throw std::runtime_error (text);
    }

    std::string refusal;
    {
        std::lock_guard<std::mutex> guard (queueLock);
        if (stop)
            refusal = "ERROR enqueuing: command queue stopped - " + command->name;
        else if ((writeIndex + 1) % queueSlots == readIndex)
            refusal = "ERROR enqueuing: queue full - " + command->name;
        else
        {
            ring[writeIndex] = request;
            writeIndex = (writeIndex + 1) % queueSlots;
        }
    }

    if (!refusal.empty())
    {
        // The sender learns at once instead of waiting out its time-out.
        addError (refusal);
        request.setResult (CommandState::Error);
        return;
    }

    signalRequest();
}

Command* CommandManager::executeAndWait (const CommandRequest& request)
{
    enqueue (request);

    auto* command = findCommand (request.commandId);
    const auto result = request.waitForResult();
    if (result == CommandState::Completed)
        return command;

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
    std::lock_guard<std::recursive_mutex> guard (currentLock);
    if (auto* command = current.load())
        command->fail();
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

void CommandManager::offer (const juce::MidiMessage& message, std::string& currentName, bool& taken)
{
    std::lock_guard<std::recursive_mutex> guard (currentLock);

    const auto sendFollowUp = [this] (Command& command, bool isRun)
    {
        try
        {
            bool last = false;
            const auto next = command.nextMessage (last);
            if (Command::isEmptyMessage (next))
                return;

            execute (next, true);
            if (isRun && last && command.lastRequestUnanswered())
                command.complete();
        }
        catch (const std::exception& e)
        {
            addError ("ERROR sending command : " + command.name + " - " + e.what());
            if (isRun)
                command.fail();
        }
    };

    if (auto* command = current.load())
    {
        currentName = command->name;
        bool done = false;
        if (command->processResponse (message, done))
        {
            taken = true;
            if (!done && command->stepwise)
                sendFollowUp (*command, true);
            return;
        }
    }

    for (auto& listener : listenerCommands)
    {
        bool done = false;
        if (listener.processResponse (message, done))
        {
            taken = true;
            if (listener.stepwise)
                sendFollowUp (listener, false);
            return;
        }
    }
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
        std::optional<CommandRequest> taken;
        bool skipped = false;
        {
            std::lock_guard<std::mutex> guard (queueLock);
            if (readIndex != writeIndex)
            {
                taken = std::move (ring[readIndex]);
                readIndex = (readIndex + 1) % queueSlots;

                // The next request does the same to the same target, so this one need not go out.
                if (!taken->noCollapse && readIndex != writeIndex && sameTarget (*taken, ring[readIndex]))
                {
                    collapsed.push_back (std::move (*taken));
                    skipped = true;
                }
            }
        }

        if (!taken)
        {
            waitForRequest (Timing::get().commandWorkerIdleWakeMs);
            continue;
        }
        if (skipped)
            continue;

        auto* command = findCommand (taken->commandId);
        if (command == nullptr)
        {
            const auto text = "ERROR sending: unknown command - " + std::to_string (taken->commandId);
            addError (text);
            endRequest (*taken, CommandState::Error);
            continue;
        }

        endRequest (*taken, runCommand (*command, *taken));
    }

    // Whatever still waits will never run.
    std::vector<CommandRequest> left;
    {
        std::lock_guard<std::mutex> guard (queueLock);
        for (; readIndex != writeIndex; readIndex = (readIndex + 1) % queueSlots)
            left.push_back (std::move (ring[readIndex]));
    }
    for (const auto& request : left)
    {
        const auto* command = findCommand (request.commandId);
        addError ("ERROR: command queue stopped - " +
                  (command != nullptr ? command->name : std::to_string (request.commandId)));
        endRequest (request, CommandState::Error);
    }
    for (const auto& request : collapsed)
        request.setResult (CommandState::Error);
    collapsed.clear();
}

CommandState CommandManager::runCommand (Command& command, const CommandRequest& request)
{
    {
        std::lock_guard<std::recursive_mutex> guard (currentLock);

        // Checked under the lock so that a cancellation from the destructor cannot slip in before us.
        if (stop)
        {
            addError ("ERROR: command queue stopped - " + command.name);
            return CommandState::Error;
        }

        current = &command;
        try
        {
            processCommand (command, request);
        }
        catch (const std::exception& e)
        {
            addError ("ERROR sending command : " + command.name + " - " + e.what());
            command.fail();
        }
    }

    command.wait (request.timeoutMs);

    std::lock_guard<std::recursive_mutex> guard (currentLock);
    const auto state = command.getState();
    current = nullptr;
    return state;
}

void CommandManager::processCommand (Command& command, const CommandRequest& request)
{
    // Each message is constructed afresh rather than assigned: juce::MidiMessage's
    // move assignment drops the heap block of the message it overwrites.
    std::optional<juce::MidiMessage> message (command.start (request));
    while (!Command::isEmptyMessage (*message))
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
    if (earlier.commandId != later.commandId || earlier.param != later.param ||
        earlier.userData != later.userData || earlier.resetParams != later.resetParams ||
        earlier.text != later.text || earlier.data != later.data)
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

void CommandManager::endRequest (const CommandRequest& request, CommandState state)
{
    request.setResult (state);

    // Requests skipped in favour of this one share its outcome.
    for (const auto& skipped : collapsed)
        skipped.setResult (state);
    collapsed.clear();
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
