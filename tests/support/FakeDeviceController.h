#pragma once

#include "controller/ConnectionControl.h"
#include "controller/DeviceStatus.h"
#include "controller/TonewrightDeviceDelegate.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    A stand-in for the controller's status and connection concerns in view tests: answers set by the
    test, every call recorded by name (with its argument, e.g. "setAppScreen 9"), and broadcasts to
    the delegates sent from a thread of its own, as the controller sends them. Header only: it is
    built into the GUI test binary, the one that links the interfaces.

    Threads: set the answers before the views ask; broadcast joins its thread before it returns, so a
    test knows the callback has run (the views' own hand-over to the message thread may still be
    pending: pump the message loop). Later view issues add their concerns beside these.
    @code
    FakeDeviceController fake;
    NavBarComponent bar (fake, fake, server);
    fake.state = DeviceState::Connected;
    fake.broadcast ([] (TonewrightDeviceDelegate* d) { d->stateChanged(); });
    @endcode
*/
class FakeDeviceController : public DeviceStatus, public ConnectionControl
{
public:
    // DeviceStatus
    DeviceState getState() const override { return state.load(); }
    bool isConnected() const override { return state.load() == DeviceState::Connected; }
    uint32_t getDeviceId() const override { return deviceId.load(); }
    std::string getFirmwareVersion() const override
    {
        return locked ([this] { return firmwareVersion; });
    }
    uint32_t getEffectGenerationMask() const override { return generationMask.load(); }
    bool areAllEffectsLoaded() const override { return allEffectsLoaded.load(); }
    ServerModelInfo* getCurrentModel() const override { return currentModel.load(); }
    EmulatableModel* findEmulatableModel (uint32_t modelId) const override
    {
        return findModel ? findModel (modelId) : nullptr;
    }
    std::string getLastError() const override
    {
        return locked ([this] { return lastError; });
    }

    bool addDelegate (TonewrightDeviceDelegate* delegate) override
    {
        std::lock_guard<std::mutex> hold (lock);
        if (std::find (delegates.begin(), delegates.end(), delegate) != delegates.end())
            return false;
        delegates.push_back (delegate);
        return true;
    }

    bool removeDelegate (TonewrightDeviceDelegate* delegate) override
    {
        std::lock_guard<std::mutex> hold (lock);
        auto it = std::find (delegates.begin(), delegates.end(), delegate);
        if (it == delegates.end())
            return false;
        delegates.erase (it);
        return true;
    }

    // ConnectionControl
    void start() override { record ("start"); }
    void disconnect() override
    {
        record ("disconnect");
        if (onDisconnect)
            onDisconnect();
    }
    void resetConnection() override
    {
        record ("resetConnection");
        if (onResetConnection)
            onResetConnection();
    }
    void shutdown() override { record ("shutdown"); }
    bool setAppScreen (uint32_t screen, bool wait) override
    {
        record ("setAppScreen " + std::to_string (screen) + (wait ? " wait" : ""));
        return isConnected();
    }
    void EnterEditorPage() override { record ("EnterEditorPage"); }
    void LeaveEditorPage() override { record ("LeaveEditorPage"); }
    void AllInitialize() override { record ("AllInitialize"); }
    void changeEmulation (uint32_t modelId) override
    {
        record ("changeEmulation " + std::to_string (modelId));
    }

    /** Calls every delegate in turn, on a thread of its own, and waits for that thread. */
    void broadcast (const std::function<void (TonewrightDeviceDelegate*)>& callback)
    {
        std::thread sender (
            [this, callback]
            {
                for (auto* delegate : locked ([this] { return delegates; }))
                    callback (delegate);
            });
        sender.join();
    }

    /** The state, changed and told as the controller tells it. */
    void changeState (DeviceState newState)
    {
        state = newState;
        broadcast ([] (TonewrightDeviceDelegate* d) { d->stateChanged(); });
    }

    /** Every call so far, in order; and the calls whose text starts with prefix. */
    std::vector<std::string> calls (const std::string& prefix = {}) const
    {
        std::vector<std::string> matching;
        for (const auto& call : locked ([this] { return callLog; }))
            if (call.compare (0, prefix.size(), prefix) == 0)
                matching.push_back (call);
        return matching;
    }

    void clearCalls()
    {
        std::lock_guard<std::mutex> hold (lock);
        callLog.clear();
    }

    size_t delegateCount() const
    {
        return locked ([this] { return delegates.size(); });
    }

    void setFirmwareVersion (const std::string& version)
    {
        std::lock_guard<std::mutex> hold (lock);
        firmwareVersion = version;
    }

    void setLastError (const std::string& error)
    {
        std::lock_guard<std::mutex> hold (lock);
        lastError = error;
    }

    std::atomic<DeviceState> state{ DeviceState::Offline };
    std::atomic<uint32_t> deviceId{ 0 };
    std::atomic<uint32_t> generationMask{ 0 };
    std::atomic<bool> allEffectsLoaded{ true };
    std::atomic<ServerModelInfo*> currentModel{ nullptr };
    std::function<EmulatableModel*(uint32_t)> findModel;
    /** Run inside disconnect and resetConnection, on the caller's thread. */
    std::function<void()> onDisconnect;
    std::function<void()> onResetConnection;

private:
    template <typename F>
    auto locked (F&& f) const -> decltype (f())
    {
        std::lock_guard<std::mutex> hold (lock);
        return f();
    }

    void record (const std::string& call)
    {
        std::lock_guard<std::mutex> hold (lock);
        callLog.push_back (call);
    }

    mutable std::mutex lock;
    std::vector<TonewrightDeviceDelegate*> delegates;
    std::vector<std::string> callLog;
    std::string firmwareVersion;
    std::string lastError = "-";
};
