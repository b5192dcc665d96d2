#include "device/CommandManager.h"
#include "device/DeviceMessages.h"
#include "support/SimulatedDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Requests through the command queue to the simulated device and back, with no delay added by the device:
// what the queue, the worker, the sender and the reply matching cost per exchange.

namespace
{
constexpr uint64_t enterSyncId = 0x50;
constexpr uint64_t infoReadId = 0x6011;

class BenchLink : public CommandDelegate
{
public:
    BenchLink()
    {
        manager.add (this);
        device.setSink ([this] (const juce::MidiMessage& message)
                        { manager.handleIncomingMidiMessage (nullptr, message); });

        manager.addCommand (
            Command ("Enter Sync mode", enterSyncId, enterSyncModeRequest, respondenceMessage));
        manager.addCommand (Command ("FFS InfoRead", infoReadId, { fsInfoReadRequest, fsAckMessage },
                                     { fsDataReply, fsResultMessage }, [] (Command&, bool) { return true; }));

        device.replyTo ("F0 52 00 6E 50 F7", { SimulatedDevice::respondence (0) });
        device.replyTo ("F0 52 00 6E 60 11 F7",
                        { SimulatedDevice::hex ("F0 52 00 6E 60 04 00 00 00 01 02 F7") });
        device.replyTo ("F0 52 00 6E 60 05 00 F7", { SimulatedDevice::fsStatus (0) });
    }

    ~BenchLink() override
    {
        manager.remove (this);
        device.stop();
    }

    void sendMidi (const juce::MidiMessage& message) override { device.receive (message); }

    CommandManager manager;
    SimulatedDevice device;
};

CommandRequest request (uint64_t id)
{
    CommandRequest r;
    r.commandId = id;
    r.noCollapse = true;
    return r;
}

// Requests per second with the queue kept full: a batch is enqueued at once, then awaited.
void BM_CommandQueueThroughput (benchmark::State& state)
{
    BenchLink link;
    const auto batch = (size_t) state.range (0);
    std::vector<CommandRequest> requests;
    requests.reserve (batch);

    for (auto _ : state)
    {
        requests.clear();
        for (size_t i = 0; i < batch; ++i)
        {
            requests.push_back (request (enterSyncId));
            link.manager.enqueue (requests.back());
        }
        for (const auto& r : requests)
            if (r.waitForResult() != CommandState::Completed)
                state.SkipWithError ("a request did not complete");
    }

    const auto total = (double) state.iterations() * (double) batch;
    state.SetItemsProcessed ((int64_t) total);
    state.counters["requests/s"] = benchmark::Counter (total, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_CommandQueueThroughput)->Arg (200)->UseRealTime()->Unit (benchmark::kMillisecond);

// One request at a time from enqueueing to its result: one reply (Enter Sync mode) or a stepwise
// exchange of two requests and two replies (FFS InfoRead).
void BM_CommandQueueLatency (benchmark::State& state)
{
    BenchLink link;
    const auto id = state.range (0) == 0 ? enterSyncId : infoReadId;
    std::vector<double> micros;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        link.manager.executeAndWait (request (id));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (elapsed.count());
        micros.push_back (elapsed.count() * 1e6);
    }

    std::sort (micros.begin(), micros.end());
    if (!micros.empty())
    {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min (micros.size() - 1, micros.size() * 99 / 100)];
    }
    state.SetLabel (id == enterSyncId ? "one reply" : "stepwise, two replies");
}
BENCHMARK (BM_CommandQueueLatency)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
