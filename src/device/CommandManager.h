#pragma once

#include "device/Command.h"
#include "device/CommandDelegate.h"
#include "device/CommandRequest.h"
#include "device/ErrorReporter.h"
#include "device/ThreadSafeBroadcaster.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/**
    The single road between the device controller and the device.

    Owns the registered commands and a bounded queue of requests, which one worker thread runs one at a
    time: it starts the command, sends its messages through the first registered CommandDelegate, waits
    for the run to end and sets the request's result, with the record of the run (a copy of the command
    as the run left it, CommandRequest::getRunRecord). On the MIDI input thread every incoming message is
    offered first to the running command and then to the listener commands in registration order (those
    take what the device sends by itself); MIDI clock is ignored.

    A request that waits behind a later one of the same command for the same target is skipped, and takes
    the result of the one that replaced it: a request enqueued while one for its target still waits
    takes the earlier one out and goes to the end of the queue, so that a fast knob keeps one slot
    however long the queue: requests of the same command for other targets (other knobs) may lie in
    between, a request of another command may not. A request that
   cannot run (queue full, unknown command, shut down, cancelled) ends in Error at once, with the reason in
   the error list.

    A run ends once: by its last reply or request (Completed), by its handler or a cancellation (Error),
    or by its time-out, counted from the end of sending (Timeout). A reply being handled when the time
    runs out still belongs to the run; once the end is decided the run takes no reply and sends nothing
    more, and a late reply goes to the listener commands like any other message.

    Threads and locks: any thread may enqueue. No lock is held while a handler runs, and the locks that the
    message thread can take (cancelling, enqueueing) are only ever held for a few steps, so a handler may
    hand work to the message thread and wait for it, and may enqueue or cancel. A handler never waits for
    a run, though: the run could only go on once the handler returns (on the worker, the next run; on the
    MIDI input thread, the replies), so executeAndWait inside a handler fails at once. Replies wait while
    the worker sends a run's first messages, including the handler calls that prepare back-to-back
    requests; those calls must therefore not wait for other threads. The handler calls of one run never
    overlap. The follow-up requests of stepwise commands leave from one sender thread of our own, in
    order, and always before the next command's first message. Both threads end in the destructor, which
    ends the run under way and every queued request in Error; MIDI input must no longer reach the manager
    by then, since the worker lets a message being handled finish first.

    The command lists are filled once, before the first request and before MIDI input starts, and never
    change afterwards, so the Command pointers of findCommand stay valid for the manager's life. Code
    outside the handlers never writes into a registered command: a run's parameters, starting context
    and further values travel in its CommandRequest.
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

    /** The first command with that id in the request list, else in the listener list, else null. For
        its definition; its run fields belong to the queue's runs. */
    Command* findCommand (uint64_t id);

    /** Queues a copy of the request and returns it without waiting: the handle of this run, whose result
        and run record tell how it went. The copy shares the request's result the first time; a request
        whose result a run has claimed or that has one already runs with a result of its own, so a
        request may be changed and queued again. An id without a command records and throws "ERROR
        enqueuing: unknown command - <id>"; a full or stopped queue records its reason. In each of these
        cases the result is Error at once. */
    CommandRequest enqueue (const CommandRequest& request);

    /** Runs a copy of the request with a result of its own and waits for it, at most the request's
        time-out from now; the request itself may be sent again afterwards. Returns the record of the run:
        a copy of the command as the run ended (reply templates with the received bytes, context, own
        request, state), owned by the calling thread and left alone until that thread's next
        executeAndWait; later runs of the command never touch it. Any other result than Completed records
        and throws "ERROR executing command : <name> - <state name of the result>". Inside a handler, or
        on the worker, it cannot wait: it records "ERROR executing command inside a command handler :
        <name>" and throws with the state name Error at once. */
    Command* executeAndWait (const CommandRequest& request);

    /** Sends one message through the first delegate. async hands it to the sender thread and returns;
        otherwise it is sent on the calling thread once the sender has sent everything before it. */
    void execute (const juce::MidiMessage& message, bool async);

    /** Ends the run under way, if any, in Error; the worker stops waiting for it. Never waits for a
        handler. */
    void cancelCurrentCommand();

    /** Ends the run under way and every queued request in Error at once ("ERROR: command cancelled -
        <name>" for each queued one), so that no sender waits out its time-out; requests queued later run
        as usual. For shutting the device link down. */
    void cancelAll();

    /** Whether no request is waiting in the queue (a run under way does not count). */
    bool isQueueEmpty() const;

    /** The MIDI input callback: matches replies and unsolicited messages. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    /** A request taken from the queue, with those skipped in its favour. */
    struct Taken
    {
        CommandRequest request;
        std::vector<CommandRequest> skipped;
        uint64_t cancelEpoch = 0;
    };

    void run();
    bool takeNext (Taken& taken);
    /** Takes the waiting request of the later one's target out of the queue, with those it replaced;
        the caller holds the queue lock. */
    std::vector<CommandRequest> takeOutSameTarget (const CommandRequest& later);
    CommandState runCommand (Command& command, const Taken& taken, std::shared_ptr<const Command>& record);
    void processCommand (Command& command, const CommandRequest& request);
    /** Waits for the run's end as its time-out and its silence time-out allow; whether it ended. */
    bool waitForRunEnd (Command& command, const CommandRequest& request);
    bool waitForRequest (int timeoutMs);
    void signalRequest();
    bool sameTarget (const CommandRequest& earlier, const CommandRequest& later);
    void offer (const juce::MidiMessage& message, std::string& currentName, bool& taken);
    void sendFollowUp (Command& command);
    bool isHandling (const Command& command) const;
    bool isListener (const Command& command) const;
    void sendToDelegate (const juce::MidiMessage& message);
    void runSender();
    void flushSender();
    void endTaken (const Taken& taken, CommandState state, const std::shared_ptr<const Command>& record);
    void endQueued (const std::string& reason);
    void logUntaken (const juce::MidiMessage& message, const std::string& currentName);

    std::vector<CommandRequest> ring;
    /** By slot: the waiting requests that the slot's request replaced; they share its outcome. */
    std::vector<std::vector<CommandRequest>> replaced;
    uint64_t writeIndex = 0;
    uint64_t readIndex = 0;
    // Counts the cancellations of the whole queue, so that a request taken just before one does not run.
    std::atomic<uint64_t> cancelEpoch{ 0 };
    mutable std::mutex queueLock;

    std::mutex eventLock;
    std::condition_variable eventCondition;
    std::atomic<bool> eventFlag{ false };

    std::vector<Command> requestCommands;
    std::vector<Command> listenerCommands;

    // Guards the fields below: the run under way, whether the worker is still sending its first
    // messages, and which commands the input thread is handling a message for. Never held while a
    // handler runs or while anyone waits for something else than this lock's own condition.
    mutable std::mutex runLock;
    std::condition_variable runChanged;
    Command* current = nullptr;
    // When the run under way last matched a reply (or finished sending), for its silence time-out.
    std::atomic<std::chrono::steady_clock::rep> lastMatchTicks{ 0 };
    bool sending = false;
    std::vector<const Command*> handling;
    int handlingListeners = 0;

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
