/*
 * Runs the device link against a simulated device on virtual MIDI ports and checks when its
 * periodic presence check connects, takes the link down or holds back, and how ejects, exceptions
 * and shut-down cut into a running connect. Each test hands ScriptedDevice the sequences its next
 * connects shall run, plugs ports, starts the link and pumps the message loop until the wanted
 * state shows. Connects run on a thread of their own, so what they record is shared with the test
 * under a mutex or as atomics. Scripts have to be in place before start(), which may begin a
 * connect at once when ports are present.
 */
#include "device/VornDevice.h"
#include "constants/Timing.h"
#include "device/CommandRegistry.h"
#include "support/DebugLogCapture.h"
#include "support/MessageLoop.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

// GoogleTest calls this to show a DeviceState in a failed expectation. It stands outside the
// anonymous namespace so that argument-dependent lookup can find it.
static void PrintTo (DeviceState state, std::ostream* os)
{
    // Indexed by the enumerator's numeric value, so the order here has to follow the enum; index 3
    // prints "Connected".
    static const char* const names[] = { "Offline",   "Loading",         "UpgradingFx",
                                         "Connected", "Disconnected",    "Unloading",
                                         "Error",     "AllInitializing", "UpdatingFirmware" };
    // A value outside 0 to 8 prints "?" instead of reading past the table; the bound has to grow
    // together with the names.
    const auto index = (int) state;
    *os << (index >= 0 && index < 9 ? names[index] : "?");
}

namespace
{
using Action = VornDevice::PresenceAction;
using Bytes = SimulatedDevice::Bytes;

constexpr uint64_t identityId = 0x6;
constexpr uint64_t enterAsyncId = 0x52;
const std::string identityPattern = "F0 7E ?? 06 01 F7";
const Bytes identityReply = SimulatedDevice::hex ("F0 7E 00 06 02 52 6E 00 10 00 31 2E 30 30 F7");

/** What a connect sequence or a take-down throws in the tests that make them fail. */
enum class Thrown
{
    Nothing,
    Standard,
    Other
};

// Returns normally for Nothing, so a caller can invoke it unconditionally.
void throwAs (Thrown thrown)
{
    if (thrown == Thrown::Standard)
        throw std::runtime_error ("port gone");
    // An int does not derive from std::exception, so a handler for that type misses it and only a
    // catch-all stops it. It carries no text either, which is why detailOf expects a fixed wording
    // for it.
    if (thrown == Thrown::Other)
        throw 42;
}

/** The text the link records for what was thrown. */
std::string detailOf (Thrown thrown)
{
    return thrown == Thrown::Standard ? "port gone" : "unknown exception";
}

/** Waits, without running the message loop, until cond holds; false when it did not in time. */
bool holdsWithoutPumping (const std::function<bool()>& cond)
{
    // At most 5000 sleeps of at least 1 ms each, so a condition that never holds costs five
    // seconds or somewhat more.
    for (int i = 0; i < 5000 && !cond(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // Asked once more after the loop, so a condition that came true during the last sleep still
    // counts.
    return cond();
}

/**
    The device link with a connect sequence written by the test, as the controller's would be: by
    default it opens the ports, identifies the device and reports success. It records the states it
    would broadcast, and every connect and disconnect.
*/
class ScriptedDevice : public VornDevice
{
public:
    using Completion = std::function<void (bool)>;
    using Script = std::function<void (ScriptedDevice&, const Completion&)>;

    explicit ScriptedDevice (std::shared_ptr<MidiBackend> backend)
        : VornDevice ({ "RKV-9" }, std::move (backend))
    {
        // The link refuses ids it does not know by throwing, so the commands are registered before
        // a script can execute "Identity".
        registerDeviceCommands (commandManager, {});
    }

    // Shut-down has to happen in this destructor, not only in the base's: a running script still
    // uses the overrides, the mutex and the vectors of this class, which are gone by the time the
    // base destructor runs.
    ~ScriptedDevice() override { shutdown(); }

    /** The default sequence: base connect, "Identity", success; false when Identity failed. */
    static void identify (ScriptedDevice& device, const Completion& completion)
    {
        device.baseConnect();
        completion (device.tryIdentity());
    }

    // Takes the next queued script, or the fallback when none is left, and runs it on the calling
    // thread. The completion is handed on untouched, so a script may report true, report false,
    // throw or never call it, and the tests cover each of these endings.
    void connect (std::function<void (bool)> completion) override
    {
        ++connects;
        connectThreadSeen = std::this_thread::get_id();

        Script run;
        {
            // Held only while the script is picked. Scripts call setState and tryIdentity, which
            // lock the same non-recursive mutex, so running one under this guard would deadlock.
            std::lock_guard<std::mutex> guard (lock);
            if (!scripts.empty())
            {
                // Copied out before the erase, which destroys the stored function.
                run = scripts.front();
                scripts.erase (scripts.begin());
            }
        }
        if (!run)
        {
            std::lock_guard<std::mutex> guard (lock);
            run = fallback;
        }
        run (*this, completion);
    }

    void disconnect() override
    {
        // Counted before the throw below, so a disconnect that fails still shows in the count.
        ++disconnects;
        // The exchange disarms the throw as it reads it, so one disconnect fails and the following
        // one runs normally.
        throwAs (disconnectThrows.exchange (Thrown::Nothing));
        VornDevice::disconnect();
    }

    void setState (DeviceState newState) override
    {
        // The base stores the state first, and it is recorded only if the link is not stopping. A
        // state set during shut-down is therefore visible through getState() but missing from
        // states(), as in the shut-down test that ends in Disconnected with just Loading recorded.
        VornDevice::setState (newState);
        if (!isStopping())
        {
            std::lock_guard<std::mutex> guard (lock);
            broadcast.push_back (newState);
        }
    }

    // The qualified call bypasses the override above; a plain connect() would take another script
    // and recurse. The completion stays empty because the script itself reports the outcome.
    void baseConnect() { VornDevice::connect ({}); }

    // Turns the exception with which executeCommand reports a failure into false, and keeps its
    // text for connectFailures(). The exception thus does not leave the script, which goes on to
    // its next step.
    bool tryIdentity (uint32_t timeoutMs = 1000)
    {
        try
        {
            CommandRequest request;
            request.commandId = identityId;
            request.timeoutMs = timeoutMs;
            executeCommand (request);
            return true;
        }
        catch (const std::exception& e)
        {
            std::lock_guard<std::mutex> guard (lock);
            failures.push_back (e.what());
            return false;
        }
    }

    // Gives scripts a wait that is meant to end early once shut-down begins.
    bool pause (int ms) { return waitUnlessStopping (ms); }

    /** Scripts for the next connects, in order; later connects use the default. */
    void script (std::vector<Script> next)
    {
        std::lock_guard<std::mutex> guard (lock);
        // Replaces the queue: scripts from an earlier call that have not run yet are dropped.
        scripts = std::move (next);
    }

    /** The script of every connect that has no script of its own. */
    void setFallback (Script script)
    {
        std::lock_guard<std::mutex> guard (lock);
        fallback = std::move (script);
    }

    // Returns a copy made under the lock, so the caller can walk it while the connect thread goes
    // on appending.
    std::vector<DeviceState> states() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return broadcast;
    }

    std::vector<std::string> connectFailures() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return failures;
    }

    // Atomic because connects count on their own thread while the test reads from the message
    // thread.
    std::atomic<int> connects{ 0 };
    std::atomic<int> disconnects{ 0 };
    /** What the next disconnect throws before doing anything. */
    std::atomic<Thrown> disconnectThrows{ Thrown::Nothing };
    std::atomic<std::thread::id> connectThreadSeen{};

private:
    // Guards the four members below, and is mutable so that the const getters can lock it.
    mutable std::mutex lock;
    std::vector<Script> scripts;
    Script fallback = identify;
    std::vector<DeviceState> broadcast;
    std::vector<std::string> failures;
};

// Gives each test a fresh backend, a simulated device that answers the identity request, unplugged
// ports and a link that is not started yet.
class VornDeviceTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        // Short enough for many checks within one test; letTicksRun pumps for ten intervals, here
        // 10 * 20 = 200 ms.
        Timing::get().presenceCheckMs = 20;
        sim.replyTo (identityPattern, { identityReply });
    }

    void TearDown() override
    {
        // The link goes first, so that its shut-down runs before the base fixture takes down the
        // message-thread support.
        device.reset();
        MessageThreadTest::TearDown();
    }

    // Asks for the state and for the end of the connect together. A script can set a state well
    // before it returns, and counting connects or unplugging at that moment would race with the
    // rest of the sequence.
    bool reaches (DeviceState expected)
    {
        // A loaded machine under the sanitizers may take a while; only a state never reached fails.
        return pumpUntil ([&] { return device->getState() == expected && !device->isConnectRunning(); },
                          20000);
    }

    /** Lets the presence check run for several intervals. */
    void letTicksRun() { pumpFor (10 * Timing::get().presenceCheckMs); }

    // Plugs before starting, so the first tick already finds the ports. It may take several
    // attempts to get to Connected, which tests with a failing first script rely on. A failed
    // ASSERT leaves only this helper, and the calling test runs on with the failure recorded.
    void connectDevice()
    {
        ports.plug();
        device->start();
        ASSERT_TRUE (reaches (DeviceState::Connected));
    }

    // Declaration order matters here: the ports refer to the backend and the simulated device, and
    // the link comes last so that it is destroyed first.
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice sim;
    // The port name contains "RKV-9", the name the link searches for.
    SimulatedDevicePorts ports{ *backend, sim, "VORN RKV-9 MIDI 1" };
    std::unique_ptr<ScriptedDevice> device = std::make_unique<ScriptedDevice> (backend);
};

//==============================================================================
struct TickCase
{
    bool ejected;
    bool present;
    // Whether the ports were there at the previous tick. It decides between two ejected rows: with
    // the ports gone, true gives GoOffline and false gives Rearm, so the step to Offline happens
    // once. For a Connected link without ports both values give TakeDown.
    bool presentBefore;
    DeviceState state;
    Action action;
};

// Needs neither ports nor a message loop, because decidePresence takes all its inputs as
// arguments. For example, no eject, ports present and state Error gives Connect, the retry after a
// failure, while the same row with Loading gives Rearm.
class PresenceTickTest : public ::testing::TestWithParam<TickCase>
{
};

TEST_P (PresenceTickTest, DecidesFromTheFlagThePortsAndTheState)
{
    const auto& c = GetParam();
    EXPECT_EQ (VornDevice::decidePresence (c.ejected, c.present, c.presentBefore, c.state), c.action);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, PresenceTickTest, ::testing::Values (
    // Ejected: a present device is left alone; the first tick that finds it gone goes Offline, once.
    TickCase { true,  true,  true,  DeviceState::Disconnected,     Action::Rearm },
    TickCase { true,  true,  false, DeviceState::Disconnected,     Action::Rearm },
    TickCase { true,  false, true,  DeviceState::Disconnected,     Action::GoOffline },
    TickCase { true,  false, false, DeviceState::Disconnected,     Action::Rearm },
    TickCase { true,  false, true,  DeviceState::Connected,        Action::GoOffline },
    // Ports appeared while not connected.
    TickCase { false, true,  false, DeviceState::Offline,          Action::Connect },
    TickCase { false, true,  true,  DeviceState::Disconnected,     Action::Connect },
    TickCase { false, true,  true,  DeviceState::Error,            Action::Connect },
    TickCase { false, true,  true,  DeviceState::UpdatingFirmware, Action::Connect },
    // ... unless a long device operation holds the state.
    TickCase { false, true,  true,  DeviceState::Loading,          Action::Rearm },
    TickCase { false, true,  true,  DeviceState::AllInitializing,  Action::Rearm },
    TickCase { false, true,  true,  DeviceState::Unloading,        Action::Rearm },
    TickCase { false, true,  true,  DeviceState::UpgradingFx,      Action::Rearm },
    // Presence matches the link.
    TickCase { false, true,  true,  DeviceState::Connected,        Action::Rearm },
    TickCase { false, false, false, DeviceState::Offline,          Action::Rearm },
    TickCase { false, false, true,  DeviceState::Disconnected,     Action::Rearm },
    TickCase { false, false, true,  DeviceState::Error,            Action::Rearm },
    TickCase { false, false, true,  DeviceState::AllInitializing,  Action::Rearm },
    // Ports vanished while connected.
    TickCase { false, false, true,  DeviceState::Connected,        Action::TakeDown },
    TickCase { false, false, false, DeviceState::Connected,        Action::TakeDown }));
// clang-format on

//==============================================================================
TEST_F (VornDeviceTest, APluggedDeviceGoesThroughLoadingToConnectedOnAThreadOfItsOwn)
{
    // Started without ports, the link has to let the ticks pass without a connect.
    device->start();
    letTicksRun();
    EXPECT_EQ (device->connects, 0);
    EXPECT_EQ (device->getState(), DeviceState::Offline);

    ports.plug();
    ASSERT_TRUE (reaches (DeviceState::Connected));

    // Compares the whole list, so an additional or repeated broadcast fails the test as well.
    EXPECT_EQ (device->states(), (std::vector<DeviceState>{ DeviceState::Loading, DeviceState::Connected }));
    EXPECT_TRUE (device->isConnected());
    EXPECT_NE (device->connectThreadSeen.load(), std::this_thread::get_id());
    EXPECT_TRUE (device->getMidiManager().isOpen());

    // The link is real: the identity request crossed the virtual ports.
    const auto received = sim.received();
    // Exactly one message, because the default sequence executes a single command.
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].bytes, SimulatedDevice::hex ("F0 7E 00 06 01 F7"));

    letTicksRun();
    EXPECT_EQ (device->connects, 1) << "a connected device is not connected again";
}

TEST_F (VornDeviceTest, PortsPresentAtStartConnectFromTheFirstTickWithoutHoldingUpStart)
{
    std::promise<void> release;
    // A shared_future can be copied into the script, which std::function requires; a plain future
    // can only be moved.
    auto released = release.get_future().share();
    device->script ({ [released] (ScriptedDevice& d, const ScriptedDevice::Completion& done)
                      {
                          released.wait();
                          ScriptedDevice::identify (d, done);
                      } });
    ports.plug();

    device->start();
    // The script cannot end before the release further down, so a start() that waited for its
    // connect would never get here.
    EXPECT_TRUE (device->isConnectRunning()) << "start returned while its connect runs";

    release.set_value();
    EXPECT_TRUE (reaches (DeviceState::Connected));
}

TEST_F (VornDeviceTest, UnpluggingAConnectedDeviceEndsInDisconnectedAndItReconnectsWhenBack)
{
    connectDevice();
    // Kept while the port exists, to ask for its open count after it has gone.
    const auto oldInput = ports.inputId();

    ports.unplug();
    ASSERT_TRUE (reaches (DeviceState::Disconnected));

    // Unloading is stored, not broadcast.
    const auto states = device->states();
    EXPECT_EQ (states.back(), DeviceState::Disconnected);
    EXPECT_EQ (std::count (states.begin(), states.end(), DeviceState::Unloading), 0);
    EXPECT_EQ (device->disconnects, 1);
    // The take-down goes through the same disconnect() as an eject, yet must not count as one:
    // with the flag set, the ticks would leave the device alone when it comes back.
    EXPECT_FALSE (device->isUserDisconnected());
    EXPECT_FALSE (device->getMidiManager().isOpen());
    EXPECT_EQ (backend->openCount (oldInput), 0);

    // Without an eject, absent ports and Disconnected give Rearm, so further ticks leave the state
    // as it is.
    letTicksRun();
    EXPECT_EQ (device->getState(), DeviceState::Disconnected) << "a vanished device is not Offline";

    ports.plug();
    ASSERT_TRUE (reaches (DeviceState::Connected));
    EXPECT_EQ (device->connects, 2);
}

TEST_F (VornDeviceTest, EjectKeepsAPresentDeviceOffUntilItIsUnpluggedThenOffline)
{
    connectDevice();

    // Called from outside the presence check, this is the user's eject. It sets the flag that
    // makes the ticks ignore the device while it stays present; otherwise Disconnected with ports
    // present would lead to a connect.
    device->disconnect();
    EXPECT_EQ (device->getState(), DeviceState::Disconnected);
    EXPECT_TRUE (device->isUserDisconnected());

    letTicksRun();
    EXPECT_EQ (device->connects, 1);
    EXPECT_EQ (device->getState(), DeviceState::Disconnected);

    ports.unplug();
    ASSERT_TRUE (reaches (DeviceState::Offline));
    // Going Offline clears the eject, which is what lets the next plug connect again.
    EXPECT_FALSE (device->isUserDisconnected());
    EXPECT_EQ (device->states().back(), DeviceState::Offline);

    ports.plug();
    ASSERT_TRUE (reaches (DeviceState::Connected));
    EXPECT_EQ (device->connects, 2);
}

TEST_F (VornDeviceTest, ReloadAfterEjectConnectsThePresentDeviceAgain)
{
    connectDevice();
    device->disconnect();
    device->addError ("old failure");
    letTicksRun();
    // Makes sure the eject held until here, so that the second connect can only come from the
    // reset.
    ASSERT_EQ (device->connects, 1);

    device->resetConnection();
    // The link reports "-" when no error is recorded.
    EXPECT_EQ (device->getLastError(), "-");
    EXPECT_FALSE (device->isUserDisconnected());
    ASSERT_TRUE (reaches (DeviceState::Connected));
    EXPECT_EQ (device->connects, 2);
}

TEST_F (VornDeviceTest, AFailedConnectIsRetriedWhileThePortsStay)
{
    // Only the first connect is scripted. It reports false and leaves Error, in which a present
    // device is connected again, and the second attempt runs the default. connectDevice() waits
    // through both.
    device->script ({ [] (ScriptedDevice& d, const ScriptedDevice::Completion& done)
                      {
                          d.baseConnect();
                          done (false);
                      } });
    connectDevice();

    EXPECT_EQ (device->connects, 2);
    EXPECT_EQ (device->states(), (std::vector<DeviceState>{ DeviceState::Loading, DeviceState::Error,
                                                            DeviceState::Loading, DeviceState::Connected }));
}

TEST_F (VornDeviceTest, APortThatRefusesToOpenFailsTheConnectUntilItOpens)
{
    std::vector<std::string> openErrors;
    std::mutex openErrorsLock;
    // A fallback instead of a script, because the number of attempts made before the port opens is
    // not known.
    device->setFallback (
        [&] (ScriptedDevice& d, const ScriptedDevice::Completion& done)
        {
            d.baseConnect();
            {
                // The connect thread appends here while the test polls through firstOpenError,
                // hence a lock of its own.
                std::lock_guard<std::mutex> guard (openErrorsLock);
                openErrors.push_back (d.getMidiManager().getLastError());
            }
            // The short timeout keeps each attempt brief while the port refuses.
            done (d.tryIdentity (300));
        });
    const auto firstOpenError = [&]
    {
        std::lock_guard<std::mutex> guard (openErrorsLock);
        return openErrors.empty() ? std::string() : openErrors.front();
    };

    ports.plug();
    // Set between plug and start, so that the very first attempt meets the refusal.
    backend->setRefusesOpen (ports.outputId(), true);
    device->start();
    ASSERT_TRUE (pumpUntil ([&] { return !device->connectFailures().empty(); }));
    ASSERT_TRUE (pumpUntil ([&] { return device->getState() == DeviceState::Error; }));

    EXPECT_EQ (firstOpenError(), "Error opening output MIDI port: VORN RKV-9 MIDI 1");
    // Searching backwards from position 0 can match only at the start, so 0 means the text begins
    // with this prefix. What follows the dash is left open.
    EXPECT_EQ (device->connectFailures()[0].rfind ("ERROR executing command : Identity - ", 0), 0u);

    backend->setRefusesOpen (ports.outputId(), false);
    ASSERT_TRUE (reaches (DeviceState::Connected));
    EXPECT_TRUE (device->getMidiManager().isOpen());
    // A lower bound, since timing decides how many attempts fail before the port opens.
    EXPECT_GE (device->connects, 2);
}

struct HalfDevice
{
    const char* what;
    bool input;
    bool output;
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class HalfDeviceTest : public VornDeviceTest, public ::testing::WithParamInterface<HalfDevice>
{
};

TEST_P (HalfDeviceTest, IsNeverConnectedUntilBothPortsAreThere)
{
    const auto& c = GetParam();
    // Plugs only one direction. Presence needs both, so the ticks must see no device until the
    // full plug below.
    ports.plug (c.input, c.output);
    device->start();
    letTicksRun();
    EXPECT_EQ (device->connects, 0) << c.what;
    EXPECT_EQ (device->getState(), DeviceState::Offline) << c.what;

    ports.plug();
    EXPECT_TRUE (reaches (DeviceState::Connected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, HalfDeviceTest,
                          ::testing::Values (HalfDevice{ "input only", true, false },
                                             HalfDevice{ "output only", false, true }));

//==============================================================================
TEST_F (VornDeviceTest, AConnectEndingWithoutItsCompletionStillResumesThePresenceCheck)
{
    // The device is not one the server knows: the sequence disconnects and ends without completing.
    device->script ({ [] (ScriptedDevice& d, const ScriptedDevice::Completion&)
                      {
                          d.baseConnect();
                          d.tryIdentity();
                          d.disconnect();
                      } });
    ports.plug();
    device->start();
    ASSERT_TRUE (reaches (DeviceState::Disconnected));
    // The completion normally marks the end of a connect; here the check has to resume merely
    // because the sequence returned.
    EXPECT_TRUE (device->isTimerRunning());

    // Left alone while present, like an eject; unplugging is noticed, so the check runs again.
    letTicksRun();
    EXPECT_EQ (device->connects, 1);
    ports.unplug();
    ASSERT_TRUE (reaches (DeviceState::Offline));

    ports.plug();
    ASSERT_TRUE (reaches (DeviceState::Connected));
    EXPECT_EQ (device->connects, 2);
}

TEST_F (VornDeviceTest, AConnectThatChangedNothingIsTriedAgain)
{
    // Returns at once without touching state or completion. The link is still Offline with its
    // ports present, which the next tick answers with another connect.
    device->script ({ [] (ScriptedDevice&, const ScriptedDevice::Completion&) {} });
    connectDevice();
    EXPECT_EQ (device->connects, 2);
}

TEST_F (VornDeviceTest, AFirmwareUpdateKeepsThePresenceCheckOff)
{
    device->script ({ [] (ScriptedDevice& d, const ScriptedDevice::Completion&)
                      {
                          d.baseConnect();
                          d.setState (DeviceState::UpdatingFirmware);
                      } });
    ports.plug();
    device->start();
    ASSERT_TRUE (reaches (DeviceState::UpdatingFirmware));
    // The stopped timer is what protects the update: were ticks to run, UpdatingFirmware with
    // ports present would give Connect and start a second sequence in the middle of it.
    EXPECT_FALSE (device->isTimerRunning());

    ports.unplug();
    letTicksRun();
    EXPECT_EQ (device->getState(), DeviceState::UpdatingFirmware);
    EXPECT_EQ (device->connects, 1);
    EXPECT_EQ (device->disconnects, 0);
}

struct ConnectThrowCase
{
    const char* what;
    Thrown thrown;
    // Whether baseConnect() has already moved the link to Loading when the script throws.
    bool whileLoading;
};

class ConnectThrowTest : public VornDeviceTest, public ::testing::WithParamInterface<ConnectThrowCase>
{
};

TEST_P (ConnectThrowTest, IsRecordedAndEndsTheConnectInErrorSoThatItIsTriedAgain)
{
    const auto& c = GetParam();
    // Filled by the second connect before it does anything else, so it shows what the failed one
    // left behind. The test reads it once that connect has ended, so it has no lock.
    std::vector<std::string> errorsBeforeRetry;
    device->script ({ [&c] (ScriptedDevice& d, const ScriptedDevice::Completion&)
                      {
                          if (c.whileLoading)
                              d.baseConnect();
                          throwAs (c.thrown);
                      },
                      [&errorsBeforeRetry] (ScriptedDevice& d, const ScriptedDevice::Completion& done)
                      {
                          errorsBeforeRetry = d.getErrors();
                          ScriptedDevice::identify (d, done);
                      } });
    connectDevice();

    // A throw before loading gives Error, Loading, Connected. A throw while loading puts the first
    // attempt's own Loading in front, which makes four states.
    std::vector<DeviceState> expected{ DeviceState::Error, DeviceState::Loading, DeviceState::Connected };
    if (c.whileLoading)
        expected.insert (expected.begin(), DeviceState::Loading);
    EXPECT_EQ (device->states(), expected) << c.what;
    EXPECT_EQ (errorsBeforeRetry, std::vector<std::string>{ "ERROR connecting: " + detailOf (c.thrown) })
        << c.what;
    EXPECT_EQ (device->connects, 2) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ConnectThrowTest,
    ::testing::Values (ConnectThrowCase{ "a std::exception while loading", Thrown::Standard, true },
                       ConnectThrowCase{ "anything else while loading", Thrown::Other, true },
                       ConnectThrowCase{ "anything else before loading", Thrown::Other, false }));

class TakeDownThrowTest : public VornDeviceTest, public ::testing::WithParamInterface<Thrown>
{
};

TEST_P (TakeDownThrowTest, IsRecordedAndLeavesTheLinkDownReadyToConnectAgain)
{
    connectDevice();
    // Armed after the connect, so that it hits the disconnect made by the take-down.
    device->disconnectThrows = GetParam();

    ports.unplug();
    ASSERT_TRUE (reaches (DeviceState::Error));
    EXPECT_EQ (device->getLastError(), "ERROR disconnecting: " + detailOf (GetParam()));
    // The armed throw comes before the base disconnect runs, so the ports have to be closed by the
    // link's handling of the failure.
    EXPECT_FALSE (device->getMidiManager().isOpen());
    EXPECT_FALSE (device->isUserDisconnected());

    ports.plug();
    EXPECT_TRUE (reaches (DeviceState::Connected));
}

INSTANTIATE_TEST_SUITE_P (Cases, TakeDownThrowTest, ::testing::Values (Thrown::Standard, Thrown::Other));

class LeftStateTest : public VornDeviceTest, public ::testing::WithParamInterface<DeviceState>
{
};

// Ticks hold back in these states, so a sequence that ended in one of them would leave the link
// stuck if it were not turned into Error. For UpgradingFx the states are Loading, UpgradingFx,
// Error, Loading, Connected.
TEST_P (LeftStateTest, AConnectLeavingAHeldStateWithoutItsCompletionEndsInErrorAndIsTriedAgain)
{
    const auto left = GetParam();
    device->script ({ [left] (ScriptedDevice& d, const ScriptedDevice::Completion&)
                      {
                          d.baseConnect();
                          // baseConnect() has already set Loading; setting it again would record
                          // it twice.
                          if (left != DeviceState::Loading)
                              d.setState (left);
                      } });
    connectDevice();

    std::vector<DeviceState> expected{ DeviceState::Loading };
    if (left != DeviceState::Loading)
        expected.push_back (left);
    expected.insert (expected.end(), { DeviceState::Error, DeviceState::Loading, DeviceState::Connected });
    EXPECT_EQ (device->states(), expected);
    EXPECT_EQ (device->connects, 2);
}

// The states in which the presence check holds back.
INSTANTIATE_TEST_SUITE_P (Held, LeftStateTest,
                          ::testing::Values (DeviceState::Loading, DeviceState::UpgradingFx,
                                             DeviceState::AllInitializing, DeviceState::Unloading));

//==============================================================================
TEST_F (VornDeviceTest, StartOffTheMessageThreadLeavesTheFirstTickToIt)
{
    ports.plug();

    auto started = std::async (std::launch::async, [this] { device->start(); });
    // Waits without pumping, so a start() that needed the message thread would run into the five
    // seconds.
    const bool returned = started.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    EXPECT_TRUE (returned) << "start waited for the message thread";
    EXPECT_EQ (device->connects, 0) << "the tick is the message thread's";

    // Pumps until start() is through before going on. Even a start() that did wait for the message
    // thread gets finished this way, and the test fails instead of hanging in the future's
    // destructor.
    ASSERT_TRUE (
        pumpUntil ([&] { return started.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_TRUE (reaches (DeviceState::Connected));
}

TEST_F (VornDeviceTest, EjectDuringLoadingCancelsTheOpenWaitingForTheMessageThread)
{
    // Only the Eject can end the connect's wait for the message thread.
    Timing::get().midiOpenWaitMs = 600000;
    // Reports whether the ports really opened, so a cancelled open ends in Error.
    device->script ({ [] (ScriptedDevice& d, const ScriptedDevice::Completion& done)
                      {
                          d.baseConnect();
                          done (d.getMidiManager().isOpen());
                      } });
    ports.plug();
    device->start();

    // The message loop is not run, so the connect's open stays posted.
    ASSERT_TRUE (holdsWithoutPumping ([&] { return device->getMidiManager().isOpenPending(); }));
    device->disconnect();

    ASSERT_TRUE (reaches (DeviceState::Error));
    // Gives an open that is still posted the chance to run; it must not open the ports after the
    // eject.
    pumpFor (50);
    EXPECT_FALSE (device->getMidiManager().isOpen());
    EXPECT_EQ (backend->openCount (ports.inputId()), 0);
    EXPECT_EQ (backend->openCount (ports.outputId()), 0);

    // Error with ports present would normally be retried at the next tick, so a count of one shows
    // that the eject outlives the failed connect.
    letTicksRun();
    EXPECT_EQ (device->connects, 1) << "the Eject keeps the present device off";
}

TEST_F (VornDeviceTest, EjectDoesNotWaitForASendTheDeviceDoesNotRead)
{
    connectDevice();
    const auto out = ports.outputId();
    backend->setStalled (out, true);

    std::atomic<bool> sendReturned{ false };
    auto sending = std::async (std::launch::async,
                               [&]
                               {
                                   device->sendMidi (juce::MidiMessage (0xC0, 0x05));
                                   sendReturned = true;
                               });
    // Goes on only once the send is blocked inside the backend; an eject before that would prove
    // nothing.
    ASSERT_TRUE (pumpUntil ([&] { return backend->stalledSends (out) == 1; }));

    // Should the Eject wait for the send after all, the stall is lifted in the end, so the test ends.
    std::promise<void> ejected;
    // Lifts the stall when the eject has returned, or after five seconds if it has not. The future
    // is moved into the lambda because it cannot be copied.
    auto unstall = std::async (std::launch::async,
                               [&, done = ejected.get_future()]
                               {
                                   done.wait_for (std::chrono::seconds (5));
                                   backend->setStalled (out, false);
                               });
    device->disconnect();
    // Read before the promise is fulfilled, because from then on the helper may let the send
    // return.
    const bool sendStillBlocked = !sendReturned;
    ejected.set_value();
    // Both threads are waited for before the open count is checked, as the port is released only
    // after its send has returned.
    unstall.wait();
    sending.wait();

    EXPECT_TRUE (sendStillBlocked) << "the Eject waited for the send";
    EXPECT_EQ (device->getState(), DeviceState::Disconnected);
    EXPECT_FALSE (device->getMidiManager().isOpen());
    EXPECT_EQ (backend->openCount (out), 0) << "the port goes once its send has returned";
}

//==============================================================================
TEST_F (VornDeviceTest, ShutdownEndsAConnectWaitingForTheDeviceAndIgnoresItsCompletion)
{
    sim.clearRules();
    // Replaces the fixture's immediate reply: the request arrives but its answer is held, which
    // keeps the connect waiting.
    sim.holdRepliesTo (identityPattern, { identityReply });
    device->script ({ [&] (ScriptedDevice& d, const ScriptedDevice::Completion& done)
                      {
                          d.baseConnect();
                          // Sixty seconds is far beyond the test's length, so shut-down has to end
                          // the wait, not the timeout.
                          const bool identified = d.tryIdentity (60000);
                          // Once shut-down has begun, the sequence's next command fails without waiting.
                          d.tryIdentity (60000);
                          done (identified);
                      } });
    ports.plug();
    device->start();
    // A held reply proves that the request has crossed the ports and the script is waiting for its
    // answer.
    ASSERT_TRUE (pumpUntil ([&] { return sim.heldCount() >= 1; }));

    device->shutdown();

    EXPECT_FALSE (device->isConnectRunning());
    const auto failures = device->connectFailures();
    ASSERT_EQ (failures.size(), 2u);
    EXPECT_EQ (failures[0], "ERROR executing command : Identity - Error") << "cancelled";
    EXPECT_EQ (failures[1], "ERROR executing command : Identity - Error") << "refused at once";
    EXPECT_EQ (device->getState(), DeviceState::Disconnected);
    // The script still calls its completion with false, which would end in Error on a running
    // link.
    EXPECT_EQ (device->states(), std::vector<DeviceState>{ DeviceState::Loading })
        << "no Error after shutdown";
    EXPECT_FALSE (device->isTimerRunning());
    EXPECT_FALSE (device->getMidiManager().isOpen());
}

TEST_F (VornDeviceTest, ShutdownReleasesAConnectWaitingToOpenThePorts)
{
    // Reports success although the ports were never opened, so the state check below shows that a
    // completion arriving during shut-down is ignored.
    device->script ({ [] (ScriptedDevice& d, const ScriptedDevice::Completion& done)
                      {
                          d.baseConnect();
                          done (true);
                      } });
    ports.plug();
    device->start();

    // The message loop is not run, so the connect cannot open the ports: shutdown must release it.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    device->shutdown();

    EXPECT_FALSE (device->isConnectRunning());
    EXPECT_NE (device->getState(), DeviceState::Connected);
    EXPECT_FALSE (device->getMidiManager().isOpen());
    // Runs whatever was still posted to the message thread; a late open must not bring the ports
    // back.
    pumpFor (50);
    EXPECT_EQ (backend->openCount (ports.inputId()), 0);
    EXPECT_EQ (backend->openCount (ports.outputId()), 0);
    EXPECT_FALSE (device->isTimerRunning());
}

TEST_F (VornDeviceTest, DestructionWaitsForTheConnectThread)
{
    // Shared with the script, so the flag is still there after the device and its scripts are
    // destroyed.
    auto ended = std::make_shared<std::atomic<bool>> (false);
    device->script ({ [ended] (ScriptedDevice& d, const ScriptedDevice::Completion& done)
                      {
                          d.baseConnect();
                          const bool stillRunning = d.pause (60000);
                          done (stillRunning);
                          *ended = true;
                      } });
    ports.plug();
    device->start();
    // Loading shows that the script is under way, so the reset below really meets a running
    // connect.
    ASSERT_TRUE (pumpUntil ([&] { return device->getState() == DeviceState::Loading; }));

    device.reset();
    // The flag is set by the script's last statement, so true means the destructor waited for the
    // whole sequence.
    EXPECT_TRUE (*ended);
}

//==============================================================================
TEST_F (VornDeviceTest, RequestsAreDroppedOnlyWhileOffline)
{
    CommandRequest offline;
    offline.commandId = enterAsyncId;
    device->sendCommand (offline);
    EXPECT_EQ (offline.waitForResult(), CommandState::Error) << "dropped: the result is there at once";

    // Sets the state directly, without ports or start(), to show that the state alone decides
    // between dropping and queueing.
    device->setState (DeviceState::Disconnected);
    CommandRequest disconnected;
    disconnected.commandId = enterAsyncId;
    disconnected.timeoutMs = 200;
    device->sendCommand (disconnected);
    EXPECT_EQ (disconnected.waitForResult(), CommandState::Timeout) << "queued, and nobody answers";

    // Neither request reached the device, not even the queued one, because the ports were never
    // plugged or opened.
    EXPECT_EQ (sim.receivedCount(), 0u);

    CommandRequest unknown;
    // An id that was not registered is reported by an exception from sendCommand itself, not
    // through the request's result.
    unknown.commandId = 0x123456;
    EXPECT_THROW (device->sendCommand (unknown), std::runtime_error);
}

TEST_F (VornDeviceTest, ConnectingWhileConnectedOnlyLogsAndClearsTheEject)
{
    // Sets the eject flag on a link that never connected; the state is then forced to Connected, a
    // pair that lets the test see the flag being cleared without a real connect.
    device->disconnect();
    device->setState (DeviceState::Connected);
    ASSERT_TRUE (device->isUserDisconnected());

    DebugLogCapture log;
    device->baseConnect();
    EXPECT_TRUE (log.contains ("Error connecting: already connected!"));
    EXPECT_FALSE (device->isUserDisconnected());
    EXPECT_EQ (device->getState(), DeviceState::Connected);
}

TEST_F (VornDeviceTest, NewPortNamesReachThePortSearch)
{
    // An unscripted link that is never started, since only its port search is asked. Its first
    // name matches none of the plugged ports, so the new list alone makes the device available.
    VornDevice plain ({ "Unknown-test" }, backend);
    ports.plug();
    EXPECT_FALSE (plain.getMidiManager().isDeviceAvailable());
    plain.setPortNames ({ "RKV-9" });
    EXPECT_TRUE (plain.getMidiManager().isDeviceAvailable());

    // An empty name in the server's list would otherwise take any port for the device.
    plain.setPortNames ({ "" });
    EXPECT_FALSE (plain.getMidiManager().isDeviceAvailable());
}

} // namespace
