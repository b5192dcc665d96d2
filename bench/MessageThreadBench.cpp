#include "catalogue/server/ServerConnection.h"
#include "constants/AppGlobals.h"
#include "constants/Timing.h"
#include "controller/TW.h"
#include "pages/editor/EditorPlaceholderPage.h"
#include "platform/PlatformFolders.h"
#include "support/DeviceModel.h"
#include "support/DeviceProfiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/ServerFixtures.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/TestEnvironment.h"
#include "support/VirtualMidiBackend.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

// The message thread while the 500-patch device connects, paced at the USB full-speed MIDI rate, with
// the editor page drawn as a window showing it would be: a 10 ms timer ticks on the message thread, and the
// run reports the longest gap between its ticks and the time the thread was kept from its ticks (each gap
// beyond the period, summed), each against an idle run of the same length. The connect must never hold the
// message thread beyond what a redraw of the page takes.

namespace
{
constexpr double usbFullSpeedRate = 0.9e6;
constexpr int tickMs = 10;

using Clock = std::chrono::steady_clock;

class TickMeter : private juce::Timer
{
public:
    TickMeter() { startTimer (tickMs); }
    ~TickMeter() override { stopTimer(); }

    double longestGapMs() const { return longest; }
    double heldMs() const { return held; }

private:
    void timerCallback() override
    {
        const auto now = Clock::now();
        if (started)
        {
            const std::chrono::duration<double, std::milli> gap = now - last;
            longest = std::max (longest, gap.count());
            held += std::max (0.0, gap.count() - tickMs);
        }
        started = true;
        last = now;
    }

    bool started = false;
    Clock::time_point last;
    double longest = 0.0;
    double held = 0.0;
};

/** Paints the page at the screen's rate, as a window showing it would (no window: this process is
    no application, and the painting is what costs the message thread). */
class PageDrawer : private juce::Timer
{
public:
    explicit PageDrawer (juce::Component& c)
        : page (c)
    {
        startTimerHz (30);
    }
    ~PageDrawer() override { stopTimer(); }

private:
    void timerCallback() override
    {
        juce::Graphics g (frame);
        page.paintEntireComponent (g, true);
    }

    juce::Component& page;
    juce::Image frame{ juce::Image::ARGB, 1280, 602, true };
};

/** Runs the message loop until done or the limit; the seconds it ran. */
double runLoop (const std::function<bool()>& done, double limitSeconds)
{
    const auto start = Clock::now();
    auto* mm = juce::MessageManager::getInstance();
    while (!done() && std::chrono::duration<double> (Clock::now() - start).count() < limitSeconds)
        mm->runDispatchLoopUntil (5);
    return std::chrono::duration<double> (Clock::now() - start).count();
}

struct Rig
{
    Rig()
    {
        auto& timing = Timing::get();
        timing.presenceCheckMs = 20;
        timing.connectSettleMs = 0;
        timing.disconnectSettleMs = 0;
        timing.disconnectDrainPollMs = 1;

        DeviceProfiles::apply (DeviceProfiles::large(), model, device);
        std::vector<ServerFixtures::ModelVersion> versions;
        for (const auto id : DeviceProfiles::deviceIds())
            versions.push_back ({ id, "1.10", false });
        ServerFixtures::fill (server, versions, DeviceProfiles::deviceIds(), DeviceProfiles::emulatedModelId);
        device.setByteRate (usbFullSpeedRate);

        controller = std::make_unique<TW> (backend, server);
        controller->setPortNames ({ SimulatedDevicePorts::defaultName });
        page = std::make_unique<EditorPlaceholderPage> (*controller);
        page->setSize (1280, 602);
        page->setVisible (true);
    }

    ~Rig()
    {
        page = nullptr;
        controller->shutdown();
        controller.reset();
        Timing::get().reset();
    }

    ScopedUserFolders folders;
    ScopedHostSettings hosts{ LoopbackHttpServer::refusedUrl(), LoopbackHttpServer::refusedUrl() };
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice device;
    SimulatedDevicePorts ports{ *backend, device };
    DeviceModel model{ device };
    ServerConnection server;
    std::unique_ptr<TW> controller;
    std::unique_ptr<EditorPlaceholderPage> page;
};

void BM_MessageThreadWhileConnecting (benchmark::State& state)
{
    for (auto _ : state)
    {
        Rig rig;
        double connectSeconds = 0.0, busyLongest = 0.0, busyHeld = 0.0;
        {
            PageDrawer drawer (*rig.page);
            TickMeter meter;
            rig.controller->start();
            rig.ports.plug();
            connectSeconds = runLoop (
                [&] {
                    return rig.controller->getState() == DeviceState::Connected &&
                           !rig.controller->isConnectRunning();
                },
                120.0);
            busyLongest = meter.longestGapMs();
            busyHeld = meter.heldMs();
        }
        if (rig.controller->getState() != DeviceState::Connected)
        {
            state.SkipWithError ("the connect failed");
            return;
        }

        double idleLongest = 0.0, idleHeld = 0.0;
        {
            PageDrawer drawer (*rig.page);
            TickMeter meter;
            runLoop ([] { return false; }, connectSeconds);
            idleLongest = meter.longestGapMs();
            idleHeld = meter.heldMs();
        }

        state.SetIterationTime (connectSeconds);
        state.counters["connect_s"] = connectSeconds;
        state.counters["longest_gap_ms"] = busyLongest;
        state.counters["idle_longest_gap_ms"] = idleLongest;
        state.counters["longest_gap_ratio"] = idleLongest > 0.0 ? busyLongest / idleLongest : 0.0;
        state.counters["held_ms"] = busyHeld;
        state.counters["idle_held_ms"] = idleHeld;
        state.counters["held_ratio"] = idleHeld > 0.0 ? busyHeld / idleHeld : 0.0;
    }
    state.SetLabel ("500 patches, paced at USB full-speed MIDI rate, editor page showing");
}
BENCHMARK (BM_MessageThreadWhileConnecting)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    TestEnvironment environment;
    // JUCE goes down at the end of main, before the statics it may still point at.
    juce::ScopedJuceInitialiser_GUI juce;
    // The page's fonts read the language from the settings: give them storage in the temporary home.
    juce::PropertiesFile::Options options;
    options.applicationName = "Tonewright bench";
    options.filenameSuffix = "settings";
    options.folderName = PlatformFolders::applicationSupport().getFullPathName();
    options.millisecondsBeforeSaving = -1;
    getAppProperties()->setStorageParameters (options);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
