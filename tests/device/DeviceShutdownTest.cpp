/*
 * Checks that shutting a device link down ends requests that would otherwise wait for a silent
 * device. Each test plugs virtual ports, starts a link whose connect blocks on a command, waits
 * until that connect is running and then calls shutdown from the test's thread. Time-outs of an
 * hour mean that a prompt end has to come from the shut-down. The outcome is read after shutdown
 * has returned, when connect must no longer be running.
 */
#include "constants/Timing.h"
#include "device/CommandRegistry.h"
#include "device/VornDevice.h"
#include "support/MessageLoop.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace
{
constexpr uint64_t identityId = 0x6;
constexpr uint64_t enterSyncId = 0x50;

/** A device link whose connect asks the device who it is and records how that ended. */
class IdentifyingDevice : public VornDevice
{
public:
    explicit IdentifyingDevice (std::shared_ptr<MidiBackend> backend)
        : VornDevice ({ "RKV-9" }, std::move (backend))
    {
        registerDeviceCommands (commandManager, {});
    }

    // Shuts down here, not just in the base class, because connect uses this class's lock and
    // outcome, which are gone once the base destructor runs.
    ~IdentifyingDevice() override { shutdown(); }

    void connect (std::function<void (bool)> completion) override
    {
        // The base gets an empty completion, so the caller's completion is called once, at the end
        // of this override.
        VornDevice::connect ({});
        std::string text = "no exception";
        // A failed command arrives as an exception. Its text is kept for the test, and catching it
        // lets connect go on to its completion.
        try
        {
            CommandRequest request;
            request.commandId = identityId;
            executeCommand (request);
        }
        catch (const std::exception& e)
        {
            text = e.what();
        }
        {
            std::lock_guard<std::mutex> guard (lock);
            outcome = text;
        }
        completion (false);
    }

    std::string identityOutcome() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return outcome;
    }

private:
    mutable std::mutex lock;
    std::string outcome;
};

class DeviceShutdownTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        // A short presence interval lets the link notice the plugged ports soon after start.
        Timing::get().presenceCheckMs = 20;
    }

    void TearDown() override
    {
        // Ends the link while the ports, the simulated device and the base fixture's set-up still
        // exist.
        device.reset();
        MessageThreadTest::TearDown();
    }

    // Declared first because the ports and the device below are built from it.
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice sim;
    SimulatedDevicePorts ports{ *backend, sim };
    std::unique_ptr<IdentifyingDevice> device = std::make_unique<IdentifyingDevice> (backend);
};
} // namespace

TEST_F (DeviceShutdownTest, ShutdownEndsTheQueuedRequestsAtOnce)
{
    // The device answers nothing. One request is under way, the connect's identity waits behind it.
    auto& manager = device->getCommandManager();
    CommandRequest running;
    running.commandId = enterSyncId;
    running.noCollapse = true;
    running.timeoutMs = 3600 * 1000;
    // Queued before start, so this request is ahead of the identity that connect adds later.
    manager.enqueue (running);

    ports.plug();
    device->start();
    // Shutting down sooner would miss the case: connect has to be running and a request still has
    // to be waiting in the queue.
    ASSERT_TRUE (pumpUntil ([&] { return device->isConnectRunning() && !manager.isQueueEmpty(); }));

    device->shutdown();

    EXPECT_FALSE (device->isConnectRunning());
    EXPECT_EQ (running.waitForResult(), CommandState::Error);
    EXPECT_EQ (device->identityOutcome(), "ERROR executing command : Identity - Error")
        << "the queued identity was ended, not left to its time-out";
}

namespace
{
/** A connect that queues one request after shut-down has begun, as one that passed its stop check
    just before shut-down would. */
class LateQueueingDevice : public VornDevice
{
public:
    explicit LateQueueingDevice (std::shared_ptr<MidiBackend> backend)
        : VornDevice ({ "RKV-9" }, std::move (backend))
    {
        registerDeviceCommands (commandManager, {});
    }

    ~LateQueueingDevice() override { shutdown(); }

    void connect (std::function<void (bool)> completion) override
    {
        VornDevice::connect ({});
        // Holds connect here until shut-down begins, so the enqueue below falls after that moment.
        // The hour is far beyond the test's length.
        waitUnlessStopping (3600 * 1000);
        late.commandId = identityId;
        late.timeoutMs = 3600 * 1000;
        getCommandManager().enqueue (late);
        lateResult = late.waitForResult();
        completion (false);
    }

    CommandRequest late;
    // Starts as Processing, so a connect that never got its result cannot be mistaken for one that
    // ended with Error.
    std::atomic<CommandState> lateResult{ CommandState::Processing };
};
} // namespace

TEST_F (DeviceShutdownTest, ARequestQueuedJustAfterShutdownBeganIsEndedToo)
{
    auto lateDevice = std::make_unique<LateQueueingDevice> (backend);
    ports.plug();
    lateDevice->start();
    ASSERT_TRUE (pumpUntil ([&] { return lateDevice->isConnectRunning(); }));

    lateDevice->shutdown();

    EXPECT_FALSE (lateDevice->isConnectRunning());
    EXPECT_EQ (lateDevice->lateResult.load(), CommandState::Error) << "cancelled, not left to its time-out";
}
