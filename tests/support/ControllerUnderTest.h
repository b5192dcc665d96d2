#pragma once

#include "constants/Timing.h"
#include "controller/TW.h"

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

/** The controller with its model and its patch-event helpers within the test's reach. */
class ControllerUnderTest : public TW
{
public:
    using TW::armDeviceSignal;
    using TW::deviceSignal;
    using TW::notifyEditingPatchRestored;
    using TW::notifyEffectParamValueChanged;
    using TW::TW;
    using TW::waitForOperationThreads;
    using TW::withModel;

    // The states stored, in order: a state held only for a stretch is seen, unlike the broadcasts.
    void setState (DeviceState newState) override
    {
        {
            std::lock_guard<std::mutex> guard (statesLock);
            states.push_back (newState);
        }
        TW::setState (newState);
    }

    std::vector<DeviceState> statesSet() const
    {
        std::lock_guard<std::mutex> guard (statesLock);
        return states;
    }

    // Connect sequence
    /** When set, connect runs the controller's whole sequence; otherwise only what the tests of single
        replies need: the ports opened (Loading) and the device identified, then the report. */
    std::atomic<bool> fullConnect{ false };

    void connect (std::function<void (bool)> completion) override
    {
        if (fullConnect)
            return TW::connect (std::move (completion));

        const auto previous = getState();
        try
        {
            if (!waitUnlessStopping (Timing::get().connectSettleMs))
                return;
            VornDevice::connect ({});
            CommandRequest identity;
            identity.commandId = 0x6;
            executeCommand (identity);
        }
        catch (const std::exception&)
        {
            setState (previous);
            if (completion)
                completion (false);
            return;
        }
        if (completion)
            completion (true);
    }

private:
    mutable std::mutex statesLock;
    std::vector<DeviceState> states;
};
