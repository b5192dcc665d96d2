#pragma once

#include "device/ErrorReporter.h"
#include "device/ThreadSafeBroadcaster.h"
#include "platform/MidiBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    Owner of the one MIDI input and the one MIDI output through which the application talks to the
    device. The device is known only by candidate fragments of its port names: a port belongs to it
    when its name contains one of them, earlier candidates winning over later ones.

    It tells the presence check whether the device is plugged in, opens both ports (on the message
    thread) and closes them, sends at once, and hands every incoming message synchronously, on the
    MIDI input thread, to its registered juce::MidiInputCallback listeners.

    Port failures are recorded in the error list and never thrown out of `open`. A send never overlaps
    the destruction of the port it uses. The ports are stopped outside the port lock, so a listener may
    send while the input is being closed.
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

    /** Clears the error list and opens both ports on the message thread, waiting for it. A failure is
        recorded ("Error opening output MIDI port: " or "Error opening input MIDI port: " with the name)
        and leaves both ports closed; nothing is thrown. */
    void open();

    /** Opens the output, then the input, and starts the input; on failure closes both and throws
        std::runtime_error with the recorded text. */
    void openPorts();

    /** Stops and closes whatever is open; does nothing for a port that is closed. */
    void closePorts();

    /** For shut-down: from now on `open` does nothing, and an `open` waiting for the message thread
        returns at once without opening. */
    void cancelOpening();

    /** Sends at once through the open output; dropped silently when none is open. */
    void sendMessage (const juce::MidiMessage& message);

    /** Both ports open. */
    bool isOpen() const;

    /** Hands the message to every listener in turn, in registration order, on the calling thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    struct PendingOpen;

    void openPortsRecorded();
    void failOpening (const std::string& text);

    const std::shared_ptr<MidiBackend> backend;

    mutable std::mutex namesLock;
    std::vector<std::string> portNames;

    mutable std::mutex portLock;
    std::unique_ptr<MidiBackend::OutputPort> midiOutput;
    std::unique_ptr<MidiBackend::InputPort> midiInput;

    std::mutex pendingLock;
    std::shared_ptr<PendingOpen> pendingOpen;
    bool openingCancelled = false;
};
