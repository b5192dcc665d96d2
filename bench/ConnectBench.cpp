#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TW.h"
#include "support/DeviceModel.h"
#include "support/DeviceProfiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/ServerFixtures.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

// The whole connect sequence against the 500-patch device, from the opened ports to the report: once
// with no delay on the wire (what the host costs alone), once with the wire paced at the MIDI byte rate
// of USB full speed. The paced run's ratio is its time over the time the wire needs for the bytes both
// ways; the DIN figure is what a 5-pin cable (one per direction) would need for the larger direction.

namespace
{
/** MIDI bytes per second over USB full speed. */
constexpr double usbFullSpeedRate = 0.9e6;
/** MIDI bytes per second over a 5-pin DIN cable. */
constexpr double dinRate = 3125.0;

struct ConnectRig
{
    ConnectRig()
    {
        auto& timing = Timing::get();
        timing.connectSettleMs = 0;
        timing.disconnectSettleMs = 0;
        timing.disconnectDrainPollMs = 1;

        DeviceProfiles::apply (DeviceProfiles::large(), model, device);
        std::vector<ServerFixtures::ModelVersion> versions;
        for (const auto id : DeviceProfiles::deviceIds())
            versions.push_back ({ id, "1.10", false });
        ServerFixtures::fill (server, versions, DeviceProfiles::deviceIds(), DeviceProfiles::emulatedModelId);

        controller = std::make_unique<TW> (backend, server);
        controller->setPortNames ({ SimulatedDevicePorts::defaultName });
        // Routes the replies to the command queue; its one presence tick finds nothing yet, and with no
        // message loop running no other tick follows, so the connects below are the benchmark's own.
        controller->start();
        ports.plug();
    }

    ~ConnectRig()
    {
        controller->shutdown();
        controller.reset();
        Timing::get().reset();
    }

    /** One connect and its disconnect; the connect's seconds, or a negative value when it failed. */
    double connectOnce()
    {
        bool ok = false;
        device.resetByteCounts();
        const auto start = std::chrono::steady_clock::now();
        controller->connect ([&ok] (bool result) { ok = result; });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        device.waitForIdle();
        fromHost = device.bytesFromHost();
        toHost = device.bytesToHost();
        controller->disconnect();
        controller->resetConnection();
        return ok ? elapsed.count() : -1.0;
    }

    ScopedUserFolders folders;
    ScopedHostSettings hosts{ LoopbackHttpServer::refusedUrl(), LoopbackHttpServer::refusedUrl() };
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice device;
    SimulatedDevicePorts ports{ *backend, device };
    DeviceModel model{ device };
    ServerConnection server;
    std::unique_ptr<TW> controller;
    uint64_t fromHost = 0;
    uint64_t toHost = 0;
};

void BM_Connect (benchmark::State& state)
{
    // The benchmark's thread serves as the message thread: the ports open on it at once.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const bool paced = state.range (0) != 0;
    if (std::getenv ("TW_BENCH_LOG") != nullptr)
        setDebugLogSink ([] (const std::string& line) { std::fprintf (stderr, "%s\n", line.c_str()); });
    ConnectRig rig;
    rig.device.setByteRate (paced ? usbFullSpeedRate : 0.0);

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto elapsed = rig.connectOnce();
        if (elapsed < 0.0)
        {
            state.SkipWithError ("the connect failed");
            break;
        }
        state.SetIterationTime (elapsed);
        seconds += elapsed;
    }
    if (state.iterations() == 0)
        return;

    const auto perConnect = seconds / (double) state.iterations();
    const auto both = (double) (rig.fromHost + rig.toHost);
    state.counters["bytes_to_device"] = (double) rig.fromHost;
    state.counters["bytes_from_device"] = (double) rig.toHost;
    state.counters["din_wire_s"] = (double) std::max (rig.fromHost, rig.toHost) / dinRate;
    if (paced)
        state.counters["ratio_to_wire"] = perConnect / (both / usbFullSpeedRate);
    state.SetLabel (paced ? "paced at USB full-speed MIDI rate" : "no added delay");
}
BENCHMARK (BM_Connect)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
