#pragma once

#include "device/Command.h"
#include "device/CommandDelegate.h"
#include "device/CommandRequest.h"
#include "device/ErrorReporter.h"
#include "device/ThreadSafeBroadcaster.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/**
    The single road between the device controller and the device.

    Owns the registered commands and a bounded queue of requests, which one worker thread runs one at a
    time: it starts the command, sends its messages through the first registered CommandDelegate, waits
    for the run to end and sets the request's result. On the MIDI input thread every incoming message is
    offered first to the running command and then to the listener commands in registration order (those
    take what the device sends by itself); MIDI clock is ignored.

    A request that waits behind a later one of the same command for the same target is skipped, and takes
    the result of the one that replaced it. A request that cannot run (queue full, unknown command, shut
    down) ends in Error at once, with the reason in the error list.

    Threads and locks: any thread may enqueue. The running command is guarded by one lock, held while it is
    started and sent, while a message is offered to it or to the listener commands, and while it is
    cancelled, never while waiting for the run. The follow-up requests of stepwise commands leave from one
    sender thread of our own, in order, and always before the next command's first message. Both threads
    end in the destructor, which wakes the worker and cancels the run under way; requests still queued
    then end in Error.

    The command lists are filled once, before the first request and before MIDI input starts, and never
    change afterwards, so the Command pointers handed out stay valid for the manager's life.
*/
class CommandManager : public ErrorReporter,
                       public juce::MidiInputCallback,
                       public ThreadSafeBroadcaster<CommandDelegate*>
{
public:
    /** Slots of the ring; at most one less wait at a time. */
    static constexpr size_t queueSlots = 256;

    CommandManager();
    ~CommandManager() override;

    /** Appends a copy to the request list. */
    void addCommand (const Command& command);
    /** Appends a copy to the listener list, which is offered every message the running command leaves. */
    void addListenerCommand (const Command& command);

    /** The first command with that id in the request list, else in the listener list, else null. */
    Command* findCommand (uint64_t id);

    /** Queues a copy of the request and returns without waiting. An id without a command records and
        throws "ERROR enqueuing: unknown command - <id>"; a full or stopped queue records its reason. In
        each of these cases the request's result is Error at once. */
    void enqueue (const CommandRequest& request);

    /** Enqueues and waits for the result, at most the request's time-out from now. Returns the registered
        command, whose context and reply templates hold the run's results. Any other result than Completed
        records and throws "ERROR executing command : <name> - <state name of the command>". */
    Command* executeAndWait (const CommandRequest& request);

    /** Sends one message through the first delegate. async hands it to the sender thread and returns;
        otherwise it is sent on the calling thread once the sender has sent everything before it. */
    void execute (const juce::MidiMessage& message, bool async);

    /** Ends the run under way, if any, in Error; the worker stops waiting for it. */
    void cancelCurrentCommand();

    /** Whether no request is waiting in the queue (a run under way does not count). */
    bool isQueueEmpty() const;

    /** The MIDI input callback: matches replies and unsolicited messages. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    void run();
    CommandState runCommand (Command& command, const CommandRequest& request);
    void processCommand (Command& command, const CommandRequest& request);
    bool waitForRequest (int timeoutMs);
    void signalRequest();
    bool sameTarget (const CommandRequest& earlier, const CommandRequest& later);
    void offer (const juce::MidiMessage& message, std::string& currentName, bool& taken);
    void sendToDelegate (const juce::MidiMessage& message);
    void runSender();
    void flushSender();
    void endRequest (const CommandRequest& request, CommandState state);
    void logUntaken (const juce::MidiMessage& message, const std::string& currentName);

    std::vector<CommandRequest> ring;
    uint64_t writeIndex = 0;
    uint64_t readIndex = 0;
    mutable std::mutex queueLock;

    std::mutex eventLock;
    std::condition_variable eventCondition;
    std::atomic<bool> eventFlag{ false };

    std::vector<Command> requestCommands;
    std::vector<Command> listenerCommands;

    // Guards `current`, the running command's fields and the listener commands.
    std::recursive_mutex currentLock;
    std::atomic<Command*> current{ nullptr };

    // Requests skipped in favour of the next one taken, waiting for its result. Worker only.
    std::vector<CommandRequest> collapsed;

    // One message at a time reaches the delegate.
    std::mutex sendLock;

    std::mutex senderLock;
    std::condition_variable senderCondition;
    std::deque<juce::MidiMessage> outgoing;
    bool senderBusy = false;
    bool senderStop = false;

    std::atomic<bool> stop{ false };
    std::thread sender;
    std::thread worker;
};
