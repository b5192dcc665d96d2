#include "device/VornDevice.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"

#include <stdexcept>
#include <system_error>

namespace
{
// The states of a long device operation, during which the presence check holds back.
bool isHeld (DeviceState state)
{
    switch (state)
    {
        case DeviceState::Loading:
        case DeviceState::AllInitializing:
        case DeviceState::Unloading:
        case DeviceState::UpgradingFx:
            return true;
        default:
            return false;
    }
}
} // namespace

VornDevice::PresenceAction VornDevice::decidePresence (bool isUserDisconnected, bool present,
                                                       bool presentBefore, DeviceState current)
{
    if (isUserDisconnected)
        return !present && presentBefore ? PresenceAction::GoOffline : PresenceAction::Rearm;

    if (present == (current == DeviceState::Connected) || isHeld (current))
        return PresenceAction::Rearm;

    return present ? PresenceAction::Connect : PresenceAction::TakeDown;
}

VornDevice::VornDevice (std::vector<std::string> portNames, std::shared_ptr<MidiBackend> midiBackend)
    : midiManager (std::move (portNames), std::move (midiBackend))
{
    commandManager.add (this);
}

VornDevice::~VornDevice()
{
    stopLink (false);
}

void VornDevice::start()
{
    midiManager.add (&commandManager);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        timerCallback();
        return;
    }

    // Posted through the timer rather than waited for: the caller may be what holds up the message
    // thread, and shut-down stops a tick that has not run yet.
    rearmAfter (0);
}

void VornDevice::shutdown()
{
    stopLink (true);
}

void VornDevice::stopLink (bool derivedDisconnect)
{
    if (shutDown.exchange (true))
        return;

    {
        std::lock_guard<std::mutex> guard (rearmLock);
        stopping = true;
        stopTimer();
    }
    {
        std::lock_guard<std::mutex> guard (stopWaitLock);
        stopWait.notify_all();
    }

    // A connect under way may wait for the message thread (opening the ports) or for the device: release
    // both, so that joining it here never waits for a time-out or deadlocks.
    midiManager.cancelOpening();
    commandManager.cancelAll();
    // A connect that passed its stop check just before may still queue one more request: keep
    // cancelling until it has ended.
    while (connectRunning && std::this_thread::get_id() != connectThreadId.load())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (Timing::get().shutdownCancelPollMs.load()));
        commandManager.cancelAll();
    }
    joinConnectThread();

    try
    {
        if (derivedDisconnect)
            disconnect();
        else
            VornDevice::disconnect();
    }
    catch (const std::exception& e)
    {
        debugLog ("%s", e.what());
    }
    catch (...)
    {
        debugLog ("ERROR disconnecting: unknown exception");
    }

    midiManager.remove (&commandManager);
    commandManager.remove (this);
}

void VornDevice::resetConnection()
{
    clearErrors();
    userDisconnected = false;
}

void VornDevice::connect (std::function<void (bool)>)
{
    userDisconnected = false;

    if (isConnected())
    {
        debugLog ("Error connecting: already connected!");
        return;
    }

    // Ports opened after shut-down would stay open for good.
    if (stopping)
        return;

    clearErrors();
    setState (DeviceState::Loading);
    midiManager.open();
}

void VornDevice::disconnect()
{
    userDisconnected = true;
    midiManager.closePorts();
    setState (DeviceState::Disconnected);
    commandManager.cancelCurrentCommand();
}

DeviceState VornDevice::getState() const
{
    return state.load();
}

bool VornDevice::isConnected() const
{
    return state.load() == DeviceState::Connected;
}

void VornDevice::setState (DeviceState newState)
{
    state.exchange (newState);
}

void VornDevice::setPortNames (std::vector<std::string> names)
{
    midiManager.setPortNames (std::move (names));
}

void VornDevice::sendMidi (const juce::MidiMessage& message)
{
    midiManager.sendMessage (message);
}

void VornDevice::sendCommand (const CommandRequest& request)
{
    if (getState() == DeviceState::Offline)
    {
        // Dropped: a sender that waits on its copy learns it at once instead of after the time-out.
        request.setResult (CommandState::Error);
        return;
    }

    commandManager.enqueue (request);
}

Command* VornDevice::executeCommand (const CommandRequest& request)
{
    // The connect sequence is abandoned at shut-down, so that joining its thread takes no time-outs.
    if (stopping && std::this_thread::get_id() == connectThreadId.load())
    {
        const auto* command = commandManager.findCommand (request.commandId);
        const auto text = "ERROR executing command : " +
                          (command != nullptr ? command->name : std::to_string (request.commandId)) + " - " +
                          commandStateName (CommandState::Error);
        request.setResult (CommandState::Error);
        addError (text);
        throw std::runtime_error (text);
    }

    return commandManager.executeAndWait (request);
}

bool VornDevice::waitUnlessStopping (int ms)
{
    std::unique_lock<std::mutex> guard (stopWaitLock);
    stopWait.wait_for (guard, std::chrono::milliseconds (ms), [this] { return stopping.load(); });
    return !stopping;
}

void VornDevice::timerCallback()
{
    // One-shot: every tick ends by re-arming, or hands that over to the connect thread.
    stopTimer();
    if (stopping)
        return;

    const bool present = midiManager.isDeviceAvailable();
    const bool presentBefore = lastPresent;
    lastPresent = present;

    switch (decidePresence (userDisconnected, present, presentBefore, getState()))
    {
        case PresenceAction::GoOffline:
            setState (DeviceState::Offline);
            userDisconnected = false;
            rearm();
            break;
        case PresenceAction::Rearm:
            rearm();
            break;
        case PresenceAction::Connect:
        case PresenceAction::TakeDown:
            if (!startConnectThread (present))
                rearm();
            break;
    }
}

void VornDevice::rearm()
{
    rearmAfter (Timing::get().presenceCheckMs);
}

void VornDevice::rearmAfter (int ms)
{
    std::lock_guard<std::mutex> guard (rearmLock);
    if (!stopping)
        startTimer (ms);
}

bool VornDevice::startConnectThread (bool present)
{
    std::lock_guard<std::mutex> guard (connectLock);

    // One connect at a time: a thread that is still winding down is waited for on a later tick.
    if (stopping || connectRunning)
        return false;
    if (connectThread.joinable())
        connectThread.join();

    connectRunning = true;
    try
    {
        connectThread = std::thread ([this, present] { runConnect (present); });
    }
    catch (const std::system_error& e)
    {
        connectRunning = false;
        debugLog ("%s", e.what());
        return false;
    }
    return true;
}

void VornDevice::runConnect (bool present)
{
    connectThreadId = std::this_thread::get_id();

    if (present)
        runConnectSequence();
    else
        runTakeDown();

    connectThreadId = std::thread::id();
    connectRunning = false;
}

void VornDevice::runConnectSequence()
{
    auto completed = std::make_shared<std::atomic<bool>> (false);
    std::string failure;
    try
    {
        connect (
            [this, completed] (bool ok)
            {
                completed->store (true);
                completeConnect (ok);
            });
    }
    catch (const std::exception& e)
    {
        failure = std::string ("ERROR connecting: ") + e.what();
    }
    catch (...)
    {
        failure = "ERROR connecting: unknown exception";
    }

    if (!failure.empty())
        recordFailure (failure);

    if (completed->load())
        return;

    // A connect that ended without its completion must not leave the presence check off for good, nor in
    // a state it holds back in; only a firmware update keeps it off, since the device is busy with itself
    // until it restarts. An Eject keeps the device off through the user's flag, whatever the state.
    const auto left = getState();
    if (!failure.empty() || isHeld (left))
        completeConnect (false);
    else if (left != DeviceState::UpdatingFirmware)
        rearm();
}

void VornDevice::runTakeDown()
{
    // Not broadcast: the views see Disconnected next.
    state.exchange (DeviceState::Unloading);

    std::string failure;
    try
    {
        disconnect();
    }
    catch (const std::exception& e)
    {
        failure = std::string ("ERROR disconnecting: ") + e.what();
    }
    catch (...)
    {
        failure = "ERROR disconnecting: unknown exception";
    }

    if (!failure.empty())
    {
        recordFailure (failure);

        // The ports went with the device; whatever the disconnect left undone, the link is down.
        midiManager.closePorts();
        if (!stopping)
            setState (DeviceState::Error);
    }

    // The device vanished rather than being ejected, so it connects again when it returns.
    userDisconnected = false;
    rearm();
}

void VornDevice::recordFailure (const std::string& text)
{
    addError (text);
    debugLog ("%s", text.c_str());
}

void VornDevice::completeConnect (bool ok)
{
    if (stopping)
        return;

    setState (ok ? DeviceState::Connected : DeviceState::Error);
    rearm();
}

void VornDevice::joinConnectThread()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard (connectLock);
        thread = std::move (connectThread);
    }

    if (!thread.joinable())
        return;

    // Shut down from inside its own connect: the thread cannot wait for itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}
