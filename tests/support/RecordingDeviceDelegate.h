#pragma once

#include "controller/TonewrightDeviceDelegate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

/**
    A device delegate that records every callback it gets, on whatever thread, and lets a test wait
    until n of them (or n of one kind) have arrived. Header only: it is built into the controller's
    test binary, the one that links the delegate interface.

    Threads: callbacks arrive concurrently on the broadcaster's threads; every member takes one
    internal lock. Register it with the controller before it runs and keep it alive until the
    controller has drained its broadcasts (its destructor does).
    @code
    RecordingDeviceDelegate delegate;
    controller.add (&delegate);
    ...
    ASSERT_TRUE (delegate.waitFor ("effectStorageStatus", 1));
    EXPECT_EQ (delegate.count ("effectStorageStatus"), 1u);
    @endcode
*/
class RecordingDeviceDelegate : public TonewrightDeviceDelegate
{
public:
    struct Event
    {
        /** The callback's name, e.g. "patchEvent". */
        std::string name;
        /** The code, stage or flag the callback carried (ok as 0 or 1); 0 without one. */
        int code = 0;
        float fraction = 0.0f;
        const DevicePatch* patch = nullptr;
        std::vector<UpdatedEffectInfo> updates;
    };

    void stateChanged() override { record (make ("stateChanged")); }
    void deviceInfoReceived() override { record (make ("deviceInfoReceived")); }
    void effectListChanged() override { record (make ("effectListChanged")); }
    void effectsUpdated (const std::vector<UpdatedEffectInfo>& updates) override
    {
        auto event = make ("effectsUpdated");
        event.updates = updates;
        record (event);
    }
    void editingPatchChanged() override { record (make ("editingPatchChanged")); }
    void irListChanged() override { record (make ("irListChanged")); }
    void effectParamValueChanged (const DevicePatch* patch) override
    {
        record (make ("effectParamValueChanged", 0, 0.0f, patch));
    }
    void editingPatchRestored (const DevicePatch* patch) override
    {
        record (make ("editingPatchRestored", 0, 0.0f, patch));
    }
    void patchEvent (int code) override { record (make ("patchEvent", code)); }
    void patchListChanged() override { record (make ("patchListChanged")); }
    void deviceModeChanged (int code) override { record (make ("deviceModeChanged", code)); }
    void effectStorageStatus (bool ok) override { record (make ("effectStorageStatus", ok ? 1 : 0)); }
    void editorPageLeft() override { record (make ("editorPageLeft")); }
    void deviceUiLockChanged (int code) override { record (make ("deviceUiLockChanged", code)); }
    void rhythmLooperInfoReceived() override { record (make ("rhythmLooperInfoReceived")); }
    void progressChanged (int stage, float fraction) override
    {
        record (make ("progressChanged", stage, fraction));
    }

    /** Waits at most timeoutMs until n events in all have arrived. */
    bool waitFor (size_t n, int timeoutMs = 5000) const
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                 [&] { return log.size() >= n; });
    }

    /** Waits at most timeoutMs until n events of that name have arrived. */
    bool waitFor (const std::string& name, size_t n, int timeoutMs = 5000) const
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                 [&] { return countLocked (name) >= n; });
    }

    std::vector<Event> events() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return log;
    }

    /** The events of that name, in arrival order. */
    std::vector<Event> events (const std::string& name) const
    {
        std::lock_guard<std::mutex> guard (lock);
        std::vector<Event> found;
        std::copy_if (log.begin(), log.end(), std::back_inserter (found),
                      [&] (const Event& e) { return e.name == name; });
        return found;
    }

    size_t count (const std::string& name) const
    {
        std::lock_guard<std::mutex> guard (lock);
        return countLocked (name);
    }

    size_t size() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return log.size();
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard (lock);
        log.clear();
    }

private:
    static Event make (const char* name, int code = 0, float fraction = 0.0f,
                       const DevicePatch* patch = nullptr)
    {
        Event event;
        event.name = name;
        event.code = code;
        event.fraction = fraction;
        event.patch = patch;
        return event;
    }

    void record (const Event& event)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            log.push_back (event);
        }
        changed.notify_all();
    }

    size_t countLocked (const std::string& name) const
    {
        return (size_t) std::count_if (log.begin(), log.end(),
                                       [&] (const Event& e) { return e.name == name; });
    }

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Event> log;
};
