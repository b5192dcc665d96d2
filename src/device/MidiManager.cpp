#include "device/MidiManager.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <system_error>

// An open handed to the message thread. The opener and the message share it, so either may go first.
// Once it is no longer waiting, the message does nothing when it finally runs.
struct MidiManager::PendingOpen
{
    enum class Outcome
    {
        Waiting,
        Running,
        Ran,
        CalledOff
    };

    PendingOpen (MidiManager& o, uint64_t g)
        : owner (&o)
        , generation (g)
    {
    }

    // Message thread.
    void run()
    {
        std::lock_guard<std::mutex> running (runLock);
        {
            std::lock_guard<std::mutex> guard (lock);
            if (outcome != Outcome::Waiting || owner == nullptr)
                return;
            outcome = Outcome::Running;
        }

        owner->openPortsRecorded (generation);

        std::lock_guard<std::mutex> guard (lock);
        outcome = Outcome::Ran;
        changed.notify_all();
    }

    /** Calls it off unless it has begun; returns the outcome it had. Never waits: a close that comes
        while it runs is caught by the close count instead. */
    Outcome callOff()
    {
        std::lock_guard<std::mutex> guard (lock);
        const auto before = outcome;
        if (outcome == Outcome::Waiting)
            outcome = Outcome::CalledOff;
        changed.notify_all();
        return before;
    }

    /** For the owner's shut-down: waits for a run under way, then makes sure none begins. */
    void detach()
    {
        std::lock_guard<std::mutex> running (runLock);
        std::lock_guard<std::mutex> guard (lock);
        owner = nullptr;
        if (outcome == Outcome::Waiting)
            outcome = Outcome::CalledOff;
        changed.notify_all();
    }

    /** Waits until it has run or been called off, at most ms (no bound when negative). */
    void wait (int ms)
    {
        std::unique_lock<std::mutex> guard (lock);
        const auto ended = [this] { return outcome == Outcome::Ran || outcome == Outcome::CalledOff; };
        if (ms < 0)
            changed.wait (guard, ended);
        else
            changed.wait_for (guard, std::chrono::milliseconds (ms), ended);
    }

private:
    // Held while the open runs, so that the owner's shut-down can wait for it.
    std::mutex runLock;
    std::mutex lock;
    std::condition_variable changed;
    MidiManager* owner;
    const uint64_t generation;
    Outcome outcome = Outcome::Waiting;
};

// The open output and what a send through it needs. Shared with the sends under way, so the last one
// to let go stops and destroys the port, never while a send uses it.
struct MidiManager::SharedOutput
{
    SharedOutput (std::shared_ptr<MidiBackend> b, std::unique_ptr<MidiBackend::OutputPort> p)
        : backend (std::move (b))
        , port (std::move (p))
    {
    }

    ~SharedOutput() { port->stopBackgroundThread(); }

    // Kept so that a send outliving the manager still has the backend of its port.
    const std::shared_ptr<MidiBackend> backend;
    const std::unique_ptr<MidiBackend::OutputPort> port;
    // A port's sends do not overlap.
    std::mutex sendLock;
};

namespace
{
class OpenMessage : public juce::MessageManager::MessageBase
{
public:
    explicit OpenMessage (std::function<void()> fn)
        : run (std::move (fn))
    {
    }
    void messageCallback() override { run(); }

private:
    std::function<void()> run;
};

// The identifier of the first port whose name is exactly the given one; empty when none is.
std::string identifierOf (const std::vector<MidiBackend::PortInfo>& ports, const std::string& name)
{
    if (name.empty())
        return {};

    for (const auto& port : ports)
        if (port.name == name)
            return port.identifier;

    return {};
}
} // namespace

MidiManager::MidiManager (std::vector<std::string> names, std::shared_ptr<MidiBackend> midiBackend)
    : backend (midiBackend != nullptr ? std::move (midiBackend) : MidiBackend::createDefault())
    , portNames (std::move (names))
{
}

MidiManager::~MidiManager()
{
    cancelOpening();

    std::shared_ptr<SharedOutput> output;
    std::unique_ptr<MidiBackend::InputPort> input;
    {
        std::lock_guard<std::mutex> guard (portLock);
        output = std::move (midiOutput);
        input = std::move (midiInput);
    }

    // The input goes first, so that nothing arrives while the output is being taken down.
    if (input != nullptr)
        input->stop();
    input.reset();
    output.reset();
    inputStoppers.joinAll();
}

void MidiManager::setPortNames (std::vector<std::string> names)
{
    std::lock_guard<std::mutex> guard (namesLock);
    portNames = std::move (names);
}

std::vector<std::string> MidiManager::getPortNames() const
{
    std::lock_guard<std::mutex> guard (namesLock);
    return portNames;
}

std::string MidiManager::findPortName (bool input) const
{
    const auto candidates = getPortNames();
    const auto ports = input ? backend->getInputPorts() : backend->getOutputPorts();

    // Candidate order decides first; among ports matching the same candidate, system order. An empty
    // candidate (a blank line of the server's list) is in every name, so it would take any port.
    for (const auto& candidate : candidates)
        for (const auto& port : ports)
            if (!candidate.empty() && port.name.find (candidate) != std::string::npos)
                return port.name;

    return {};
}

bool MidiManager::isDeviceAvailable() const
{
    return !findPortName (true).empty() && !findPortName (false).empty();
}

void MidiManager::open()
{
    clearErrors();

    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    std::shared_ptr<PendingOpen> pending;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard (pendingLock);
        if (openingCancelled)
            return;
        generation = closeGeneration;
        if (!onMessageThread)
        {
            pending = std::make_shared<PendingOpen> (*this, generation);
            pendingOpens.push_back (pending);
        }
    }

    if (onMessageThread)
    {
        openPortsRecorded (generation);
        return;
    }

    // A message loop that has gone or is quitting never runs the open, and one that is held up must not
    // hold up the opener for good: past the bound the open is called off.
    if ((new OpenMessage ([pending] { pending->run(); }))->post())
        pending->wait (Timing::get().midiOpenWaitMs);

    switch (pending->callOff())
    {
        case PendingOpen::Outcome::Waiting:
            addError ("Error opening MIDI ports: no answer from the message thread");
            debugLog ("ERROR opening Midi port!");
            break;
        case PendingOpen::Outcome::Running:
            // The message thread is opening right now: its outcome stands, so wait for it.
            pending->wait (-1);
            break;
        case PendingOpen::Outcome::Ran:
        case PendingOpen::Outcome::CalledOff:
            break;
    }

    std::lock_guard<std::mutex> guard (pendingLock);
    pendingOpens.erase (std::remove (pendingOpens.begin(), pendingOpens.end(), pending), pendingOpens.end());
}

void MidiManager::cancelOpening()
{
    std::vector<std::shared_ptr<PendingOpen>> pending;
    {
        std::lock_guard<std::mutex> guard (pendingLock);
        openingCancelled = true;
        pending = pendingOpens;
    }

    for (const auto& open : pending)
        open->detach();
}

void MidiManager::openPortsRecorded (uint64_t generation)
{
    try
    {
        openPortsFor (generation);
    }
    catch (...)
    {
        // Recorded already when it was ours; nothing may escape into the message loop.
        debugLog ("ERROR opening Midi port!");
    }
}

void MidiManager::failOpening (const std::string& text)
{
    addError (text);
    throw std::runtime_error (text);
}

void MidiManager::openPorts()
{
    openPortsFor (closeGeneration);
}

void MidiManager::openPortsFor (uint64_t generation)
{
    try
    {
        const auto inputName = findPortName (true);
        const auto outputName = findPortName (false);

        // Whatever was open before goes first, so a port is never held twice.
        closeOpenPorts();

        auto output = backend->openOutput (identifierOf (backend->getOutputPorts(), outputName));
        auto input = backend->openInput (identifierOf (backend->getInputPorts(), inputName), this);

        if (output == nullptr)
            failOpening ("Error opening output MIDI port: " + outputName);
        if (input == nullptr)
            failOpening ("Error opening input MIDI port: " + inputName);

        auto shared = std::make_shared<SharedOutput> (backend, std::move (output));
        {
            std::lock_guard<std::mutex> guard (portLock);

            // A close that came while the ports were opening wins: they go again at once, below.
            if (closeGeneration == generation)
            {
                midiOutput = std::move (shared);
                midiInput = std::move (input);
                midiInput->start();
            }
        }
    }
    catch (...)
    {
        closeOpenPorts();
        throw;
    }
}

void MidiManager::closePorts()
{
    std::vector<std::shared_ptr<PendingOpen>> pending;
    {
        std::lock_guard<std::mutex> guard (pendingLock);
        ++closeGeneration;
        pending = pendingOpens;
    }

    for (const auto& open : pending)
        open->callOff();

    closeOpenPorts();
}

void MidiManager::closeOpenPorts()
{
    std::shared_ptr<SharedOutput> output;
    std::unique_ptr<MidiBackend::InputPort> input;
    {
        std::lock_guard<std::mutex> guard (portLock);
        output = std::move (midiOutput);
        input = std::move (midiInput);
    }

    // Outside the lock: stopping the input waits for a delivery under way, and that delivery may send.
    // A send under way keeps the output; the last one out stops and destroys it.
    output.reset();

    if (input == nullptr)
        return;

    // From here on no new delivery reaches the listeners, so only one already under way can hold up
    // the stop. It may be waiting for the message thread: never wait for it there.
    bool deliveryUnderWay = false;
    {
        std::lock_guard<std::mutex> guard (deliveryLock);
        ++closingInputs;
        deliveryUnderWay = deliveriesUnderWay > 0;
    }

    auto* const messages = juce::MessageManager::getInstanceWithoutCreating();
    if (deliveryUnderWay && messages != nullptr && messages->isThisTheMessageThread())
    {
        auto held = std::make_shared<std::unique_ptr<MidiBackend::InputPort>> (std::move (input));
        try
        {
            inputStoppers.start ([this, held] { stopInput (std::move (*held)); });
            return;
        }
        catch (const std::system_error&)
        {
            input = std::move (*held); // no thread to be had: stop it here after all
        }
    }

    stopInput (std::move (input));
}

void MidiManager::stopInput (std::unique_ptr<MidiBackend::InputPort> input)
{
    input->stop();
    input.reset();

    std::lock_guard<std::mutex> guard (deliveryLock);
    --closingInputs;
}

void MidiManager::sendMessage (const juce::MidiMessage& message)
{
    std::shared_ptr<SharedOutput> output;
    {
        std::lock_guard<std::mutex> guard (portLock);
        output = midiOutput;
    }

    // Outside the port lock: the send may block while the device does not read.
    if (output != nullptr)
    {
        std::lock_guard<std::mutex> guard (output->sendLock);
        output->port->sendMessageNow (message);
    }
}

bool MidiManager::isOpen() const
{
    std::lock_guard<std::mutex> guard (portLock);
    return midiOutput != nullptr && midiInput != nullptr;
}

bool MidiManager::isOpenPending() const
{
    std::lock_guard<std::mutex> guard (pendingLock);
    return !pendingOpens.empty();
}

void MidiManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    {
        std::lock_guard<std::mutex> guard (deliveryLock);
        if (closingInputs > 0)
            return; // the input is being closed
        ++deliveriesUnderWay;
    }

    // The MIDI input thread is the system's; nothing may escape into it.
    try
    {
        callSync ([source, &message] (juce::MidiInputCallback* listener)
                  { listener->handleIncomingMidiMessage (source, message); });
    }
    catch (const std::exception& e)
    {
        debugLog ("%s", e.what());
    }
    catch (...)
    {
        debugLog ("ERROR: a MIDI input listener threw an unknown exception");
    }

    std::lock_guard<std::mutex> guard (deliveryLock);
    --deliveriesUnderWay;
}
