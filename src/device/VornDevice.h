#pragma once

#include "device/Command.h"
#include "device/CommandDelegate.h"
#include "device/CommandManager.h"
#include "device/CommandRequest.h"
#include "device/DeviceState.h"
#include "device/ErrorReporter.h"
#include "device/MidiManager.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    The device link: owns the command queue and the MIDI ports, keeps the device state and watches,
    every presence interval, whether the device's ports are there. When they appear it connects on a
    thread of its own; when they vanish it takes the link down. Every request reaches the device, and
    every outgoing message leaves, through it.

    The controller derives from it and overrides start, connect, disconnect and setState with the
    device's own sequence; the presence check calls them virtually. connect runs on the connect thread
    and reports through its completion, called before connect returns, which sets Connected or Error
    and resumes the presence check.
    A connect that returns without calling it resumes the check as well, unless a firmware update is
    running (state UpdatingFirmware); when it leaves a state the check holds back in (Loading,
    AllInitializing, Unloading, UpgradingFx) it ends in Error, so that the device is tried again. A connect
    or take-down that throws, whatever it throws, is recorded ("ERROR connecting: " or "ERROR
    disconnecting: " with the exception's text, or "unknown exception") and ends in Error, unless its
    completion has already reported; a failed take-down closes the ports too. After a disconnect nobody
    has cleared (the user's Eject) a present device is left alone until it is unplugged, which gives
    Offline; resetConnection clears it.

    Threads: the presence tick runs on the message thread; at most one connect thread exists, and it is
    tracked: shutdown (and the destructor) end the run under way and join it. start, called elsewhere,
    posts the first tick rather than waiting for the message thread. disconnect (the user's Eject, on the
    message thread) calls off an open that waits for the message thread, and closing the ports never
    waits for a send under way (see MidiManager). A class that overrides connect or disconnect must call
    shutdown in its own destructor, before its members go. Destroy on the message thread.
*/
class VornDevice : public ErrorReporter, public juce::Timer, public CommandDelegate
{
public:
    /** What one presence tick does. */
    enum class PresenceAction
    {
        /** Look again after the presence interval. */
        Rearm,
        /** The device the user disconnected has been unplugged: Offline, flag cleared, look again. */
        GoOffline,
        /** The ports appeared: connect on the connect thread. */
        Connect,
        /** The ports vanished: take the link down on the connect thread. */
        TakeDown
    };

    /** The decision of one presence tick. */
    static PresenceAction decidePresence (bool userDisconnected, bool present, bool presentBefore,
                                          DeviceState state);

    /** Offline, presence check not running. Without a backend the system's MIDI ports are used. */
    explicit VornDevice (std::vector<std::string> portNames,
                         std::shared_ptr<MidiBackend> midiBackend = nullptr);
    ~VornDevice() override;

    VornDevice (const VornDevice&) = delete;
    VornDevice& operator= (const VornDevice&) = delete;

    /** Routes MIDI input to the command queue and runs the first presence tick: at once on the message
        thread; from any other thread it is posted to the message thread and start returns without
        waiting. */
    virtual void start();

    /** No more state changes from connects; presence check stopped; a connect under way ended and
        joined; link down; registrations removed. Later calls do nothing. */
    virtual void shutdown();

    /** Clears the error list and the user's disconnect, so that the next tick connects a present
        device (the user's Reload). */
    virtual void resetConnection();

    /** The base of the connect sequence: clears the user's disconnect; when already connected logs and
        returns; otherwise clears the errors, sets Loading and opens the ports. Calls no completion. */
    virtual void connect (std::function<void (bool)> completion);

    /** Marks the disconnect as the user's, closes the ports (calling off an open still waiting for the
        message thread), sets Disconnected and ends the command under way. */
    virtual void disconnect();

    virtual DeviceState getState() const;
    virtual bool isConnected() const;

    /** The presence tick. */
    void timerCallback() override;

    /** Sends through the MIDI output. */
    void sendMidi (const juce::MidiMessage& message) override;

    /** Stores the state. */
    virtual void setState (DeviceState newState);

    /** New candidate port names (the server's list). */
    void setPortNames (std::vector<std::string> names);

    /** Queues a copy of the request without waiting. While Offline the request is dropped and its
        result is Error at once. An unknown command id throws. */
    void sendCommand (const CommandRequest& request);

    /** Runs the request and waits for it, whatever the state; returns the caller's own copy of the command
        as its run ended (CommandManager::executeAndWait), or throws
        "ERROR executing command : <name> - <state>" when the run did not complete. On the connect thread
        after shutdown has begun it throws at once instead of waiting. */
    Command* executeCommand (const CommandRequest& request);

    CommandManager& getCommandManager() { return commandManager; }
    MidiManager& getMidiManager() { return midiManager; }

    bool isStopping() const { return stopping; }
    bool isUserDisconnected() const { return userDisconnected; }

    /** Whether a connect thread is running. */
    bool isConnectRunning() const { return connectRunning; }

protected:
    /** Waits ms milliseconds, or until shutdown begins; false when it did. For waits of the connect
        sequence, which must not hold up shut-down. */
    bool waitUnlessStopping (int ms);

    std::atomic<DeviceState> state{ DeviceState::Offline };
    CommandManager commandManager;
    MidiManager midiManager;
    std::atomic<bool> stopping{ false };
    std::atomic<bool> userDisconnected{ false };
    /** Whether the previous tick found the ports; message thread only. */
    bool lastPresent = false;

private:
    void stopLink (bool derivedDisconnect);
    void rearm();
    void rearmAfter (int ms);
    bool startConnectThread (bool present);
    void runConnect (bool present);
    void runConnectSequence();
    void runTakeDown();
    void recordFailure (const std::string& text);
    void completeConnect (bool ok);
    void joinConnectThread();

    // Serialises re-arming against shutdown, so the timer never runs again once stopping is set.
    std::mutex rearmLock;

    std::mutex stopWaitLock;
    std::condition_variable stopWait;

    std::mutex connectLock;
    std::thread connectThread;
    std::atomic<bool> connectRunning{ false };
    std::atomic<std::thread::id> connectThreadId{};
    std::atomic<bool> shutDown{ false };
};
