/*
 * Carries MIDI messages both ways between a test and the code under test. Messages for the host go
 * from sendToHost() through the queue to run(), which calls the input callbacks on the delivery
 * thread; messages from the host go through an Output to deliverToDevice() and on to the receiver
 * on the caller's thread. The state is guarded by lock, which is released before a callback,
 * receiver or hook is called, so these may call back into the backend. deliveryLock is held for a
 * whole delivery, and where both are needed it is taken first. Handles refer to the backend and
 * must be destroyed before it.
 */
#include "support/VirtualMidiBackend.h"

#include <algorithm>
#include <chrono>

// Shared by the port list, the open handles and the queued deliveries. An unplugged port stays in
// the list with plugged false, so its sent messages and counts can still be read by identifier.
struct VirtualMidiBackend::Port
{
    std::string identifier;
    std::string name;
    bool input = true;
    bool plugged = true;
    bool refusesOpen = false;
    bool stalled = false;
    int stalledSends = 0;
    int open = 0;
    std::function<void (const juce::MidiMessage&)> receiver;
    std::vector<juce::MidiMessage> sent;
};

// The backend keeps a raw pointer to each handle from openInput() until the destructor takes it
// out again.
class VirtualMidiBackend::Input : public MidiBackend::InputPort
{
public:
    Input (VirtualMidiBackend& b, std::shared_ptr<Port> p, juce::MidiInputCallback* c)
        : backend (b)
        , port (std::move (p))
        , callback (c)
    {
    }

    ~Input() override { backend.closeInput (*this); }

    // Takes the state lock alone, so a handle can be started from inside a callback. Messages
    // delivered before the start are not kept for it.
    void start() override
    {
        std::lock_guard<std::mutex> guard (backend.lock);
        started = true;
    }

    void stop() override { backend.stopInput (*this); }

    VirtualMidiBackend& backend;
    const std::shared_ptr<Port> port;
    juce::MidiInputCallback* const callback;
    bool started = false; // guarded by the backend's lock
};

class VirtualMidiBackend::Output : public MidiBackend::OutputPort
{
public:
    Output (VirtualMidiBackend& b, std::shared_ptr<Port> p)
        : backend (b)
        , port (std::move (p))
    {
    }
    ~Output() override { backend.closeOutput (port); }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        backend.deliverToDevice (port, message);
    }
    // Sends run on the caller's thread, so there is no background thread to stop.
    void stopBackgroundThread() override {}

private:
    VirtualMidiBackend& backend;
    const std::shared_ptr<Port> port;
};

// run() uses the locks, the queue and the flags at once, so deliveryThread must stay the last
// member declared: members are constructed in that order.
VirtualMidiBackend::VirtualMidiBackend()
    : deliveryThread ([this] { run(); })
{
}

VirtualMidiBackend::~VirtualMidiBackend()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // Set under the lock so that a thread about to wait cannot miss it. Stalled sends give up,
        // while run() still works through the messages left in the queue before the join returns.
        stopping = true;
        changed.notify_all();
    }
    deliveryThread.join();
}

std::string VirtualMidiBackend::plug (const std::string& name, bool input)
{
    auto port = std::make_shared<Port>();
    port->name = name;
    port->input = input;

    std::lock_guard<std::mutex> guard (lock);
    // One counter serves both directions: an input plugged first and an output second become
    // "virtual-in-1" and "virtual-out-2". Identifiers stay distinct even when names repeat.
    port->identifier = (input ? "virtual-in-" : "virtual-out-") + std::to_string (nextId++);
    ports.push_back (port);
    return port->identifier;
}

std::string VirtualMidiBackend::plugInput (const std::string& name)
{
    return plug (name, true);
}

std::string VirtualMidiBackend::plugOutput (const std::string& name)
{
    return plug (name, false);
}

// The caller must hold lock, which is not recursive. Unplugged ports are found too, so callers
// that need a live port check plugged themselves.
std::shared_ptr<VirtualMidiBackend::Port> VirtualMidiBackend::find (const std::string& identifier) const
{
    for (const auto& port : ports)
        if (port->identifier == identifier)
            return port;
    return nullptr;
}

void VirtualMidiBackend::unplug (const std::string& identifier)
{
    std::lock_guard<std::mutex> guard (lock);
    if (const auto port = find (identifier))
        port->plugged = false;
    // Wakes sends stalled on the port, which then see it unplugged and drop their message.
    changed.notify_all();
}

void VirtualMidiBackend::setRefusesOpen (const std::string& identifier, bool refuses)
{
    std::lock_guard<std::mutex> guard (lock);
    if (const auto port = find (identifier))
        port->refusesOpen = refuses;
}

void VirtualMidiBackend::setStalled (const std::string& outputIdentifier, bool stalled)
{
    std::lock_guard<std::mutex> guard (lock);
    if (const auto port = find (outputIdentifier))
        port->stalled = stalled;
    changed.notify_all();
}

int VirtualMidiBackend::stalledSends (const std::string& outputIdentifier) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto port = find (outputIdentifier);
    return port != nullptr ? port->stalledSends : 0;
}

void VirtualMidiBackend::setOpenHook (std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard (lock);
    openHook = std::move (hook);
}

void VirtualMidiBackend::callOpenHook()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard (lock);
        // The hook is copied and run without the lock, so it can itself plug, unplug or change
        // ports.
        hook = openHook;
    }
    if (hook)
        hook();
}

void VirtualMidiBackend::sendToHost (const std::string& inputIdentifier, const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto port = find (inputIdentifier);
    if (port == nullptr || !port->input || !port->plugged)
        return;

    queue.push_back ({ port, message });
    // Counts accepted messages only; one dropped above must not leave flush() waiting for it.
    ++queuedCount;
    changed.notify_all();
}

void VirtualMidiBackend::setReceiver (const std::string& outputIdentifier,
                                      std::function<void (const juce::MidiMessage&)> receiver)
{
    std::lock_guard<std::mutex> guard (lock);
    if (const auto port = find (outputIdentifier))
        port->receiver = std::move (receiver);
}

std::vector<juce::MidiMessage> VirtualMidiBackend::sentMessages (const std::string& outputIdentifier) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto port = find (outputIdentifier);
    return port != nullptr ? port->sent : std::vector<juce::MidiMessage>{};
}

int VirtualMidiBackend::openCount (const std::string& identifier) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto port = find (identifier);
    return port != nullptr ? port->open : 0;
}

int VirtualMidiBackend::startedCount (const std::string& identifier) const
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) std::count_if (inputs.begin(), inputs.end(),
                                [&] (const Input* in)
                                { return in->started && in->port->identifier == identifier; });
}

std::thread::id VirtualMidiBackend::lastOpenThread() const
{
    std::lock_guard<std::mutex> guard (lock);
    return openThread;
}

bool VirtualMidiBackend::flush (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    // Fixes the goal at the time of the call: with 3 queued and 1 finished it waits for the count
    // to reach 3, whatever is queued later. From inside an input callback it can only time out,
    // because the message being delivered is counted after its callbacks return.
    const auto target = queuedCount;
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                             [&] { return finishedCount >= target; });
}

std::vector<MidiBackend::PortInfo> VirtualMidiBackend::list (bool input) const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<PortInfo> result;
    for (const auto& port : ports)
        if (port->input == input && port->plugged)
            result.push_back ({ port->name, port->identifier });
    return result;
}

std::vector<MidiBackend::PortInfo> VirtualMidiBackend::getInputPorts()
{
    return list (true);
}

std::vector<MidiBackend::PortInfo> VirtualMidiBackend::getOutputPorts()
{
    return list (false);
}

std::unique_ptr<MidiBackend::InputPort> VirtualMidiBackend::openInput (const std::string& identifier,
                                                                       juce::MidiInputCallback* callback)
{
    // Runs before the port is looked up, so an unplug or a refusal made by the hook already
    // applies to this open.
    callOpenHook();
    std::lock_guard<std::mutex> guard (lock);
    openThread = std::this_thread::get_id();
    const auto port = find (identifier);
    if (port == nullptr || !port->input || !port->plugged || port->refusesOpen)
        return nullptr;

    auto input = std::make_unique<Input> (*this, port, callback);
    inputs.push_back (input.get());
    ++port->open;
    return input;
}

std::unique_ptr<MidiBackend::OutputPort> VirtualMidiBackend::openOutput (const std::string& identifier)
{
    callOpenHook();
    std::lock_guard<std::mutex> guard (lock);
    openThread = std::this_thread::get_id();
    const auto port = find (identifier);
    if (port == nullptr || port->input || !port->plugged || port->refusesOpen)
        return nullptr;

    ++port->open;
    return std::make_unique<Output> (*this, port);
}

void VirtualMidiBackend::deliverToDevice (const std::shared_ptr<Port>& port, const juce::MidiMessage& message)
{
    std::function<void (const juce::MidiMessage&)> receiver;
    {
        std::unique_lock<std::mutex> guard (lock);
        if (port->stalled)
        {
            ++port->stalledSends;
            changed.notify_all();
            // Waiting releases the lock, which lets another thread lift the stall, unplug the port
            // or begin the shutdown.
            changed.wait (guard, [&] { return !port->stalled || !port->plugged || stopping; });
            --port->stalledSends;
        }
        // Checked after the stall, since the port may have gone meanwhile; it also drops sends
        // through a handle whose port was unplugged earlier.
        if (!port->plugged || stopping)
            return;
        // Recorded before the receiver runs, so a receiver that reads sentMessages() finds this
        // message there.
        port->sent.push_back (message);
        receiver = port->receiver;
    }

    if (receiver)
        receiver (message);
}

void VirtualMidiBackend::stopInput (Input& input)
{
    // Called from inside a delivery (the host closing its port from its own callback) it cannot wait.
    if (std::this_thread::get_id() == deliveryThread.get_id())
    {
        // run() already holds deliveryLock on this thread, and locking it again would deadlock.
        // The current callback goes on after this returns; later deliveries skip the handle.
        std::lock_guard<std::mutex> guard (lock);
        input.started = false;
        return;
    }

    // Waits for a running delivery, so no callback is in progress once this returns. The caller
    // must not hold a lock that the callback needs. Taking the two locks in the same order as
    // run() keeps them from deadlocking.
    std::lock_guard<std::mutex> delivering (deliveryLock);
    std::lock_guard<std::mutex> guard (lock);
    input.started = false;
}

void VirtualMidiBackend::closeInput (Input& input)
{
    // A delivery may begin between the stop and the erase, but it finds the handle either not
    // started or gone from the list, and does not call it.
    stopInput (input);

    std::lock_guard<std::mutex> guard (lock);
    inputs.erase (std::remove (inputs.begin(), inputs.end(), &input), inputs.end());
    --input.port->open;
}

void VirtualMidiBackend::closeOutput (const std::shared_ptr<Port>& port)
{
    std::lock_guard<std::mutex> guard (lock);
    --port->open;
}

void VirtualMidiBackend::run()
{
    for (;;)
    {
        Delivery next;
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return stopping || !queue.empty(); });
            // The wait ends with an empty queue only when stopping, so messages still queued at
            // shutdown are handled first.
            if (queue.empty())
                return;
            next = std::move (queue.front());
            queue.pop_front();
        }

        {
            std::lock_guard<std::mutex> delivering (deliveryLock);

            // A copy, because a callback may open or close handles and change inputs during the
            // loop. A handle opened by a callback does not get this message.
            std::vector<const Input*> targets;
            {
                std::lock_guard<std::mutex> guard (lock);
                for (const auto* in : inputs)
                    if (in->port == next.port)
                        targets.push_back (in);
            }

            // Inputs stop and close under the delivery lock, except from inside a delivery: so a
            // handle is looked up again before each call, in case the call before closed it.
            for (const auto* target : targets)
            {
                juce::MidiInputCallback* callback = nullptr;
                {
                    std::lock_guard<std::mutex> guard (lock);
                    // Compares addresses only; the target may already be destroyed, so it is not
                    // dereferenced until it is found.
                    const bool live = std::find (inputs.begin(), inputs.end(), target) != inputs.end();
                    if (live && target->started && next.port->plugged)
                        callback = target->callback;
                }
                // The source argument is null, as there is no juce::MidiInput behind a virtual
                // port.
                if (callback != nullptr)
                    callback->handleIncomingMidiMessage (nullptr, next.message);
            }
        }

        std::lock_guard<std::mutex> guard (lock);
        // Counted even when no handle took the message, so flush() also ends for dropped ones.
        ++finishedCount;
        changed.notify_all();
    }
}
