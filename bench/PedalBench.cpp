#include "Percentile.h"
#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/AppGlobals.h"
#include "constants/Timing.h"
#include "controller/TW.h"
#include "pages/editor/EffectPedalComponent.h"
#include "support/ControllerRig.h"
#include "support/DeviceModel.h"
#include "support/DriveEditingPatch.h"
#include "support/MessageLoop.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/TestEnvironment.h"
#include "support/VirtualMidiBackend.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// A knob turned on an effect pedal, from EffectPedalComponent::applyKnobValue to the simulated
// device's input, against TW::setEffectParam called directly for the same knob in the same run:
// what the pedal's own path (the store into the editing patch, the refresh) adds to the wire time.

namespace
{
using Clock = std::chrono::steady_clock;
constexpr uint32_t driveId = 0x04000031;
constexpr uint8_t slot = 2;
constexpr uint8_t knobIndex = 1;

/** The controller connected to the simulated device (no reply delay) with an editing patch of three
    one-slot drives; made on the main thread, which serves as the message thread. */
class Rig : public ControllerRig
{
public:
    Rig()
    {
        static TestEnvironment environment;
        // The pedal's widgets read the language setting; the test environment's home holds the file.
        juce::PropertiesFile::Options settings;
        settings.applicationName = "VORN Tonewright pedal bench";
        settings.filenameSuffix = ".settings";
        getAppProperties()->setStorageParameters (settings);
        start();
        connected = connectDevice (60000);

        putDriveEditingPatch (*controller, catalogue, "PEDALBENCH.vf2", driveId);
        device.clearReceived();
    }

    ~Rig()
    {
        stop();
        pumpFor (10);
    }

    /** When the device received the knob's value, waiting up to 5 s; false when it did not. */
    bool waitForArrival (uint32_t value, Clock::time_point& at) const
    {
        const auto deadline = Clock::now() + std::chrono::seconds (5);
        for (;;)
        {
            for (const auto& r : device.received())
            {
                const auto& b = r.bytes;
                if (b.size() == 15 && b[4] == 0x64 && b[7] == slot && b[8] == knobIndex + 2 &&
                    ((uint32_t) b[9] | ((uint32_t) b[10] << 7)) == value)
                {
                    at = r.time;
                    return true;
                }
            }
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    }

    VfxEffectList catalogue;
    bool connected = false;
};

void BM_PedalKnobToWire (benchmark::State& state)
{
    Rig rig;
    if (!rig.connected)
        return state.SkipWithError ("the controller did not connect");
    EffectPedalComponent pedal (*rig.controller, slot, slot, EffectPedalValues::Whole);
    pedal.setSize (240, 260);
    if (pedal.getRecord().knobs.size() != 4)
        return state.SkipWithError ("the pedal found no effect in its slot");
    auto& knob = pedal.getKnob (knobIndex);

    std::vector<double> viaPedal, direct;
    uint32_t value = 0;
    for (auto _ : state)
    {
        for (int path = 0; path < 2; ++path)
        {
            rig.device.clearReceived();
            value = value % 100 + 1;
            Clock::time_point start;
            if (path == 0)
            {
                knob.setValue (value / 100.0, juce::dontSendNotification);
                start = Clock::now();
                pedal.applyKnobValue (&knob);
            }
            else
            {
                start = Clock::now();
                rig.controller->setEffectParam (slot, knobIndex, value);
            }
            Clock::time_point at;
            if (!rig.waitForArrival (value, at))
                return state.SkipWithError ("a knob value did not arrive");
            const std::chrono::duration<double, std::micro> elapsed = at - start;
            (path == 0 ? viaPedal : direct).push_back (elapsed.count());
        }
    }

    const auto median = percentile (viaPedal, 0.5), baseline = percentile (direct, 0.5);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = percentile (viaPedal, 0.99);
    state.counters["direct_median_us"] = baseline;
    state.counters["direct_p99_us"] = percentile (direct, 0.99);
    state.counters["ratio_to_direct"] = baseline > 0 ? median / baseline : 0;
}
BENCHMARK (BM_PedalKnobToWire)->Iterations (300)->UseRealTime()->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // JUCE goes down at the end of main, before the statics it may still point at.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
