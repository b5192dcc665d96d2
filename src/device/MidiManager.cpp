#include "device/MidiManager.h"

#include "constants/Utilities.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <stdexcept>

// An open handed to the message thread. The waiter and the message share it, so either may go first;
// cancelling clears the owner, after which the message does nothing when it finally runs.
struct MidiManager::PendingOpen
{
    explicit PendingOpen (MidiManager* o)
        : owner (o)
    {
    }

    void run()
    {
        std::lock_guard<std::mutex> guard (lock);
        if (owner != nullptr)
            owner->openPortsRecorded();
        finish();
    }

    void cancel()
    {
        std::lock_guard<std::mutex> guard (lock);
        owner = nullptr;
        finish();
    }

    void wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        finished.wait (guard, [this] { return done; });
    }

private:
    void finish()
    {
        done = true;
        finished.notify_all();
    }

    std::mutex lock;
    std::condition_variable finished;
    MidiManager* owner;
    bool done = false;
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

    std::unique_ptr<MidiBackend::OutputPort> output;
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

    if (output != nullptr)
        output->stopBackgroundThread();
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

    // Candidate order decides first; among ports matching the same candidate, system order.
    for (const auto& candidate : candidates)
        for (const auto& port : ports)
            if (!port.name.empty() && port.name.find (candidate) != std::string::npos)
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

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        {
            std::lock_guard<std::mutex> guard (pendingLock);
            if (openingCancelled)
                return;
        }
        openPortsRecorded();
        return;
    }

    auto pending = std::make_shared<PendingOpen> (this);
    {
        std::lock_guard<std::mutex> guard (pendingLock);
        if (openingCancelled)
            return;
        pendingOpen = pending;
    }

    // A message loop that has gone or is quitting would never run the open.
    if ((new OpenMessage ([pending] { pending->run(); }))->post())
        pending->wait();
    else
        debugLog ("ERROR opening Midi port!");

    std::lock_guard<std::mutex> guard (pendingLock);
    if (pendingOpen == pending)
        pendingOpen.reset();
}

void MidiManager::cancelOpening()
{
    std::shared_ptr<PendingOpen> pending;
    {
        std::lock_guard<std::mutex> guard (pendingLock);
        openingCancelled = true;
        pending = std::move (pendingOpen);
    }

    if (pending != nullptr)
        pending->cancel();
}

void MidiManager::openPortsRecorded()
{
    try
    {
        openPorts();
    }
    catch (const std::exception&)
    {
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
    try
    {
        const auto inputName = findPortName (true);
        const auto outputName = findPortName (false);

        // Whatever was open before goes first, so a port is never held twice.
        closePorts();

        auto output = backend->openOutput (identifierOf (backend->getOutputPorts(), outputName));
        auto input = backend->openInput (identifierOf (backend->getInputPorts(), inputName), this);

        if (output == nullptr)
            failOpening ("Error opening output MIDI port: " + outputName);
        if (input == nullptr)
            failOpening ("Error opening input MIDI port: " + inputName);

        std::lock_guard<std::mutex> guard (portLock);
        midiOutput = std::move (output);
        midiInput = std::move (input);
        midiInput->start();
    }
    catch (...)
    {
        closePorts();
        throw;
    }
}

void MidiManager::closePorts()
{
    std::unique_ptr<MidiBackend::OutputPort> output;
    std::unique_ptr<MidiBackend::InputPort> input;
    {
        std::lock_guard<std::mutex> guard (portLock);
        output = std::move (midiOutput);
        input = std::move (midiInput);
    }

    // Outside the lock: stopping the input waits for a delivery under way, and that delivery may send.
    if (output != nullptr)
    {
        output->stopBackgroundThread();
        output.reset();
    }

    if (input != nullptr)
    {
        input->stop();
        input.reset();
    }
}

void MidiManager::sendMessage (const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> guard (portLock);
    if (midiOutput != nullptr)
        midiOutput->sendMessageNow (message);
}

bool MidiManager::isOpen() const
{
    std::lock_guard<std::mutex> guard (portLock);
    return midiOutput != nullptr && midiInput != nullptr;
}

void MidiManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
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
}
