#include "Percentile.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "controller/PatchCommandIds.h"
#include "controller/TW.h"
#include "support/ControllerRig.h"
#include "support/DeviceModel.h"
#include "support/MessageLoop.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/TestEnvironment.h"
#include "support/VirtualMidiBackend.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Knob turns from the controller's editing entry to the simulated device's input: the cost of the
// controller's path over the bare command queue, and what the queue's collapse makes of a fast turn.

namespace
{
namespace Ids = PatchCommandIds;
using Clock = std::chrono::steady_clock;
using Bytes = SimulatedDevice::Bytes;

/** The controller connected to the simulated device over the virtual ports; made on the main thread,
    which serves as the message thread. */
class Rig : public ControllerRig
{
public:
    Rig()
    {
        static TestEnvironment environment;
        static juce::ScopedJuceInitialiser_GUI juce;
        // The bare connect: the knob path needs the link and the identity, not the whole sequence.
        start();
        connected = connectDevice();
    }

    ~Rig()
    {
        stop();
        pumpFor (10);
    }

    /** The time the device received a parameter message for the module with the value; none yet: false. */
    bool arrival (uint8_t module, uint32_t value, Clock::time_point& at,
                  size_t* parameterMessages = nullptr) const
    {
        bool found = false;
        size_t count = 0;
        for (const auto& r : device.received())
        {
            const auto& b = r.bytes;
            if (b.size() != 15 || b[4] != 0x64 || b[7] != module)
                continue;
            ++count;
            const auto v = (uint32_t) b[9] | ((uint32_t) b[10] << 7) | ((uint32_t) b[11] << 14);
            if (v == value && !found)
            {
                found = true;
                at = r.time;
            }
        }
        if (parameterMessages != nullptr)
            *parameterMessages = count;
        return found;
    }

    bool waitForArrival (uint8_t module, uint32_t value, Clock::time_point& at, size_t* count = nullptr) const
    {
        const auto deadline = Clock::now() + std::chrono::seconds (5);
        while (!arrival (module, value, at, count))
        {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        return true;
    }

    bool connected = false;
};

CommandRequest rawKnob (uint8_t module, uint32_t value)
{
    CommandRequest r;
    r.commandId = Ids::paramEdit;
    r.args = { 0, module, 2 };
    for (size_t k = 0; k < 5; ++k)
        r.args[3 + k] = (uint8_t) ((value >> (7 * k)) & 0x7F);
    r.args[8] = 255;
    return r;
}

// One knob value from enqueueParamChange to the device, against the same message put on the queue raw.
void BM_KnobTurnToWire (benchmark::State& state)
{
    Rig rig;
    if (!rig.connected)
        return state.SkipWithError ("the controller did not connect");

    std::vector<double> viaController, viaQueue;
    uint32_t value = 0;
    for (auto _ : state)
    {
        for (int path = 0; path < 2; ++path)
        {
            rig.device.clearReceived();
            value = (value + 1) % 1000;
            const auto start = Clock::now();
            if (path == 0)
                rig.controller->enqueueParamChange (255, 2, 2, value, Ids::paramEdit, true, false);
            else
                rig.controller->getCommandManager().enqueue (rawKnob (2, value));
            Clock::time_point at;
            if (!rig.waitForArrival (2, value, at))
                return state.SkipWithError ("a knob value did not arrive");
            const std::chrono::duration<double, std::micro> elapsed = at - start;
            (path == 0 ? viaController : viaQueue).push_back (elapsed.count());
        }
    }

    const auto median = percentile (viaController, 0.5), baseline = percentile (viaQueue, 0.5);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = percentile (viaController, 0.99);
    state.counters["queue_median_us"] = baseline;
    state.counters["queue_p99_us"] = percentile (viaQueue, 0.99);
    state.counters["ratio_to_queue"] = baseline > 0 ? median / baseline : 0;
}
BENCHMARK (BM_KnobTurnToWire)->Iterations (300)->UseRealTime()->Unit (benchmark::kMicrosecond);

// 1000 turns as fast as the caller can make them, of one knob or of two interleaved: how many messages
// go out, and how long until the last value (of each knob) is on the wire.
void BM_FastKnobTurns (benchmark::State& state)
{
    Rig rig;
    if (!rig.connected)
        return state.SkipWithError ("the controller did not connect");

    const bool twoKnobs = state.range (0) != 0;
    constexpr uint32_t turns = 1000;
    double messages = 0, lastMs = 0;
    for (auto _ : state)
    {
        rig.device.clearReceived();
        const auto start = Clock::now();
        for (uint32_t i = 0; i < turns; ++i)
        {
            const uint8_t module = twoKnobs && i % 2 == 1 ? 3 : 2;
            rig.controller->enqueueParamChange (255, module, 2, i, Ids::paramEdit, true, false);
        }

        Clock::time_point lastAt{}, at;
        size_t count2 = 0, count3 = 0;
        const auto lastOfTwo = twoKnobs ? turns - 2 : turns - 1;
        if (!rig.waitForArrival (2, lastOfTwo, at, &count2))
            return state.SkipWithError ("the last value of the first knob did not arrive");
        lastAt = at;
        if (twoKnobs)
        {
            if (!rig.waitForArrival (3, turns - 1, at, &count3))
                return state.SkipWithError ("the last value of the second knob did not arrive");
            lastAt = std::max (lastAt, at);
        }
        rig.arrival (2, lastOfTwo, at, &count2);
        messages = (double) (count2 + count3);
        lastMs = std::chrono::duration<double, std::milli> (lastAt - start).count();
        state.SetIterationTime (lastMs / 1000.0);
    }
    state.counters["messages_sent"] = messages;
    state.counters["ms_to_last_value"] = lastMs;
    state.SetLabel (twoKnobs ? "two knobs interleaved" : "one knob");
}
BENCHMARK (BM_FastKnobTurns)
    ->Arg (0)
    ->Arg (1)
    ->Iterations (5)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
} // namespace
