#pragma once

#include "platform/MidiBackend.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    MIDI ports that exist only in the test: named ports listed in the order they were plugged in,
    plugged and unplugged at will, optionally refusing to open.

    Unplugging takes a port out of the lists and kills every open handle on it: sends through it are
    dropped and nothing more arrives through it, until the handle is closed and a newly plugged port
    is opened. Plugging the same name again makes a new port with a new identifier.

    The far side: messages for the host are queued and delivered, in order, on the backend's own
    thread, as the system's MIDI input thread would; messages the host sends reach the port's receiver
    on the sending thread.
*/
class VirtualMidiBackend : public MidiBackend
{
public:
    VirtualMidiBackend();
    ~VirtualMidiBackend() override;

    /** Plug in a port; returns its identifier. */
    std::string plugInput (const std::string& name);
    std::string plugOutput (const std::string& name);

    /** Take a port away; open handles on it go dead. Unknown identifiers are ignored. */
    void unplug (const std::string& identifier);

    /** While set, opening the port fails. */
    void setRefusesOpen (const std::string& identifier, bool refuses);

    /** While set, a send through the output port blocks, as with a device that stops reading: it goes on
        once the stall is lifted, and is dropped when the port is unplugged or the backend destroyed. */
    void setStalled (const std::string& outputIdentifier, bool stalled);

    /** Sends blocked on the port's stall now. */
    int stalledSends (const std::string& outputIdentifier) const;

    /** Called on the opening thread, outside the backend's lock, as each port begins to open; for tests
        that act while the ports are opening. Empty: nothing is called. */
    void setOpenHook (std::function<void()> hook);

    /** Queues a message from the device; it reaches every open, started handle of the input port on
        the delivery thread. Dropped when the port is unknown or unplugged, then or at delivery. */
    void sendToHost (const std::string& inputIdentifier, const juce::MidiMessage& message);

    /** Called on the host's sending thread with every message sent through the output port. */
    void setReceiver (const std::string& outputIdentifier,
                      std::function<void (const juce::MidiMessage&)> receiver);

    /** Every message the host has sent through the output port that reached it. */
    std::vector<juce::MidiMessage> sentMessages (const std::string& outputIdentifier) const;

    /** Handles open on the port now. */
    int openCount (const std::string& identifier) const;

    /** Open input handles on the port that are started. */
    int startedCount (const std::string& identifier) const;

    /** The thread of the latest successful or refused open. */
    std::thread::id lastOpenThread() const;

    std::thread::id deliveryThreadId() const { return deliveryThread.get_id(); }

    /** Waits (at most timeoutMs) until everything queued so far has been delivered or dropped. */
    bool flush (int timeoutMs = 5000);

    std::vector<PortInfo> getInputPorts() override;
    std::vector<PortInfo> getOutputPorts() override;
    std::unique_ptr<InputPort> openInput (const std::string& identifier,
                                          juce::MidiInputCallback* callback) override;
    std::unique_ptr<OutputPort> openOutput (const std::string& identifier) override;

private:
    struct Port;
    class Input;
    class Output;

    struct Delivery
    {
        std::shared_ptr<Port> port;
        juce::MidiMessage message;
    };

    std::string plug (const std::string& name, bool input);
    std::shared_ptr<Port> find (const std::string& identifier) const;
    std::vector<PortInfo> list (bool input) const;
    void deliverToDevice (const std::shared_ptr<Port>& port, const juce::MidiMessage& message);
    void stopInput (Input& input);
    void closeInput (Input& input);
    void closeOutput (const std::shared_ptr<Port>& port);
    void callOpenHook();
    void run();

    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Port>> ports;
    std::vector<Input*> inputs;
    std::deque<Delivery> queue;
    uint64_t queuedCount = 0;
    uint64_t finishedCount = 0;
    int nextId = 1;
    std::thread::id openThread;
    std::function<void()> openHook;
    bool stopping = false;

    // Held while a delivery runs, so that stopping an input waits for it.
    std::mutex deliveryLock;
    std::thread deliveryThread;
};
