#pragma once

#include "device/ErrorReporter.h"
#include "device/ThreadSafeBroadcaster.h"
#include "device/TrackedThreads.h"
#include "platform/MidiBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    Owner of the one MIDI input and the one MIDI output through which the application talks to the
    device. The device is known only by candidate fragments of its port names: a port belongs to it
    when its name contains one of them, earlier candidates winning over later ones. An empty candidate
    is passed over, since it would be contained in every name.

    It tells the presence check whether the device is plugged in, opens both ports (on the message
    thread) and closes them, sends at once, and hands every incoming message synchronously, on the
    MIDI input thread, to its registered juce::MidiInputCallback listeners.

    Port failures are recorded in the error list and never thrown out of `open`.

    Threads and locks: any thread may open, close and send. The port lock guards only the two port
    pointers and is never held across a call into the backend that may wait: a send, which blocks while
    the device does not read, holds the output it uses (and that output's own send lock) but not the
    port lock, so a close never waits for it; the output it uses then lives on until the send returns,
    and is stopped and destroyed by it. The ports are stopped outside the port lock, so a listener may
    send while the input is being closed. An open from another thread is posted to the message thread
    and waited for at most Timing::midiOpenWaitMs; a close, or shut-down, calls off an open that has not
    run yet, and a close that comes while the ports are being opened wins over the open.

    Stopping the input waits for a delivery under way, and a listener may be waiting for the message
    thread in that delivery. So once a close begins no new delivery reaches the listeners, and a close
    on the message thread that finds a delivery under way hands the stopping of the input to a tracked
    thread of ours and returns at once (the destructor waits for that thread); otherwise the input is
    stopped before the close returns.
*/
class MidiManager : public ErrorReporter,
                    public ThreadSafeBroadcaster<juce::MidiInputCallback*>,
                    public juce::MidiInputCallback
{
public:
    /** No port is open. Without a backend the default one (the system's ports) is used. */
    explicit MidiManager (std::vector<std::string> portNames, std::shared_ptr<MidiBackend> backend = nullptr);
    ~MidiManager() override;

    MidiManager (const MidiManager&) = delete;
    MidiManager& operator= (const MidiManager&) = delete;

    /** Replaces the candidate list as a whole; open ports stay open, the next lookup uses the new list. */
    void setPortNames (std::vector<std::string> names);
    std::vector<std::string> getPortNames() const;

    /** The system name of the device's input (or output) port, or "" when there is none. */
    std::string findPortName (bool input) const;

    /** Both an input and an output port found; the output is looked up only when the input is. */
    bool isDeviceAvailable() const;

    /** Clears the error list and opens both ports on the message thread: at once when called there,
        otherwise posted and waited for, at most Timing::midiOpenWaitMs. A failure is recorded ("Error
        opening output MIDI port: " or "Error opening input MIDI port: " with the name, or "Error opening
        MIDI ports: no answer from the message thread" when the wait ran out or there is no message loop;
        an open given up never runs later), logged as "ERROR opening Midi port!" and leaves both ports
        closed; nothing is thrown. An open called off by closePorts or cancelOpening returns at once and
        records nothing. */
    void open();

    /** Opens the output, then the input, and starts the input; on failure closes both and throws
        std::runtime_error with the recorded text. */
    void openPorts();

    /** Calls off the opens waiting for the message thread (their callers return at once) and any open
        under way, then stops and closes whatever is open; does nothing for a port that is closed. Never
        waits for a send under way. Later opens work as before. */
    void closePorts();

    /** For shut-down: from now on `open` does nothing, and an `open` waiting for the message thread
        returns at once without opening. Waits for an open that the message thread is running. */
    void cancelOpening();

    /** Sends at once through the open output, one send at a time per output; dropped silently when none
        is open. May block while the device does not read, holding no lock that a close takes. */
    void sendMessage (const juce::MidiMessage& message);

    /** Both ports open. */
    bool isOpen() const;

    /** Whether an open from another thread is waiting for the message thread. */
    bool isOpenPending() const;

    /** Hands the message to every listener in turn, in registration order, on the calling thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    struct PendingOpen;
    struct SharedOutput;

    void openPortsFor (uint64_t generation);
    void openPortsRecorded (uint64_t generation);
    void failOpening (const std::string& text);
    void closeOpenPorts();
    void stopInput (std::unique_ptr<MidiBackend::InputPort> input);

    const std::shared_ptr<MidiBackend> backend;

    mutable std::mutex namesLock;
    std::vector<std::string> portNames;

    // Guards the two pointers only; see the class comment.
    mutable std::mutex portLock;
    std::shared_ptr<SharedOutput> midiOutput;
    std::unique_ptr<MidiBackend::InputPort> midiInput;

    // Counts the closes, so that an open learns that one came while it was opening.
    std::atomic<uint64_t> closeGeneration{ 0 };

    mutable std::mutex pendingLock;
    std::vector<std::shared_ptr<PendingOpen>> pendingOpens;
    bool openingCancelled = false;

    // Deliveries to the listeners under way, and inputs being stopped (while any is, incoming
    // messages are dropped).
    std::mutex deliveryLock;
    int deliveriesUnderWay = 0;
    int closingInputs = 0;

    // Stops inputs closed on the message thread while a delivery was under way; joined by the
    // destructor.
    TrackedThreads inputStoppers;
};
