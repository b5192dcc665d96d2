/*
 * Each test scripts the simulated device's replies, runs one command by its number and then checks
 * three things: the bytes the device received, the responses stored in the command and the handler
 * calls. Requests go from VornDevice through the virtual ports to the simulator, and replies come
 * back on the backend's delivery thread, where the handlers are called. HandlerLog is shared
 * between that thread and the test thread, so its log is guarded by a mutex. Replies have to be
 * scripted before the command runs.
 */
#include "device/CommandRegistry.h"
#include "device/VornDevice.h"
#include "support/MessageLoop.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include "support/FamilyHandlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One exchange of each family of the protocol table, through the whole road: the device link, the
// command queue, the MIDI ports and the simulated device, and back on the MIDI input thread.

namespace
{
using Bytes = SimulatedDevice::Bytes;
Bytes hex (const std::string& text)
{
    return SimulatedDevice::hex (text);
}

struct Call
{
    char family;
    std::string command;
    bool isReply;
    CommandState state;
    std::thread::id thread;
};

/** The five family handlers, recording every call; a hook may answer for a family. */
class HandlerLog
{
public:
    CommandHandlers handlers()
    {
        return familyHandlers ([this] (char family) { return handler (family); });
    }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return log;
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard (lock);
        log.clear();
    }

    // Called from the delivery or the calling thread without the log's lock, so a test has to set
    // it before it runs a command. The arguments are the command and whether the call is for a
    // reply.
    std::function<bool (Command&, bool)> patchHook;

private:
    Command::Handler handler (char family)
    {
        return [this, family] (Command& command, bool isReply)
        {
            {
                // The lock covers just the logging and ends before the hook runs, so a hook may
                // itself call calls() or clear() without deadlocking.
                std::lock_guard<std::mutex> guard (lock);
                log.push_back (
                    { family, command.name, isReply, command.getState(), std::this_thread::get_id() });
            }
            // Without a hook each family answers false, so the tests without one see how the queue
            // proceeds when no handler takes over.
            return family == 'P' && patchHook ? patchHook (command, isReply) : false;
        };
    }

    mutable std::mutex lock;
    std::vector<Call> log;
};

class DeviceLinkTest : public MessageThreadTest
{
protected:
    // The order matters: handlers are registered before messages can arrive, the ports are plugged
    // before open() looks for them, and the command manager is added before the input starts to
    // deliver. The final assertion stops a test early if the ports were not opened.
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        registerDeviceCommands (device->getCommandManager(), log.handlers());
        ports.plug();
        device->getMidiManager().add (&device->getCommandManager());
        device->getMidiManager().open();
        ASSERT_TRUE (device->getMidiManager().isOpen());
    }

    Command* run (uint64_t id, const std::vector<uint8_t>& data = {})
    {
        CommandRequest request;
        request.commandId = id;
        request.data = data;
        return device->executeCommand (request);
    }

    std::vector<Bytes> sentToDevice() const
    {
        std::vector<Bytes> bytes;
        for (const auto& r : sim.received())
            bytes.push_back (r.bytes);
        return bytes;
    }

    /** Every call in family, command, isReply and state, and all on the MIDI input thread. */
    void expectCalls (const std::vector<Call>& expected)
    {
        // The thread in the expected rows is left empty and is not compared; each call is checked
        // against the backend's delivery thread instead. A wrong count ends this helper but not
        // the test that called it.
        const auto calls = log.calls();
        ASSERT_EQ (calls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (calls[i].family, expected[i].family) << i;
            EXPECT_EQ (calls[i].command, expected[i].command) << i;
            EXPECT_EQ (calls[i].isReply, expected[i].isReply) << i;
            EXPECT_EQ (calls[i].state, expected[i].state) << i;
            EXPECT_EQ (calls[i].thread, backend->deliveryThreadId()) << i;
        }
    }

    // Members are destroyed in reverse order, so the device goes first, while the log its handlers
    // write to, the ports and the simulator still exist. The ports refer to the backend and the
    // simulator and so must follow both.
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice sim;
    SimulatedDevicePorts ports{ *backend, sim };
    HandlerLog log;
    std::unique_ptr<VornDevice> device =
        std::make_unique<VornDevice> (std::vector<std::string>{ "RKV-9" }, backend);
};

constexpr auto Completed = CommandState::Completed;
constexpr auto Processing = CommandState::Processing;
} // namespace

TEST_F (DeviceLinkTest, IdentityIsAnsweredThroughTheGeneralHandler)
{
    const auto reply = hex ("F0 7E 00 06 02 52 6E 00 10 00 31 2E 30 30 F7");
    sim.replyTo ("F0 7E ?? 06 01 F7", { reply });

    auto* command = run (0x6);

    EXPECT_EQ (sentToDevice(), std::vector<Bytes>{ hex ("F0 7E 00 06 01 F7") });
    // Stored SysEx responses lack the framing F0 and F7, hence the reply is compared without its
    // first and last byte.
    EXPECT_EQ (command->responses[0].bytes, Bytes (reply.begin() + 1, reply.end() - 1));
    expectCalls ({ { 'C', "Identity", true, Completed, {} } });
}

TEST_F (DeviceLinkTest, AModeChangeIsAcknowledgedWithoutAHandler)
{
    sim.replyTo ("F0 52 00 6E 52 F7", { SimulatedDevice::respondence (0x00) });

    auto* command = run (0x52);

    EXPECT_EQ (sentToDevice(), std::vector<Bytes>{ hex ("F0 52 00 6E 52 F7") });
    EXPECT_EQ (command->responses[0].bytes, hex ("52 00 6E 00 00"));
    expectCalls ({});
}

TEST_F (DeviceLinkTest, AFileSystemReadGoesStepByStepThroughTheFileSystemHandler)
{
    sim.replyTo ("F0 52 00 6E 60 11 F7", { hex ("F0 52 00 6E 60 04 00 01 02 0A 0B F7") });
    sim.replyTo ("F0 52 00 6E 60 05 00 F7", { SimulatedDevice::fsStatus (0) });

    // One run covers two exchanges. The data packet is the first response and reaches the handler
    // in state Processing; the queue then sends 60 05 00 by itself, and the status that comes back
    // completes the command.
    auto* command = run (0x6011);

    EXPECT_EQ (sentToDevice(),
               (std::vector<Bytes>{ hex ("F0 52 00 6E 60 11 F7"), hex ("F0 52 00 6E 60 05 00 F7") }));
    EXPECT_EQ (command->responses[0].bytes, hex ("52 00 6E 60 04 00 01 02 0A 0B"));
    EXPECT_EQ (command->responses[1].bytes, hex ("52 00 6E 60 03 00 00 00 00 00"));
    expectCalls (
        { { 'F', "FFS InfoRead", true, Processing, {} }, { 'F', "FFS InfoRead", true, Completed, {} } });
}

TEST_F (DeviceLinkTest, ProductInformationReachesTheEffectHandler)
{
    sim.replyTo ("F0 52 00 6E 64 11 F7", { hex ("F0 52 00 6E 64 10 01 02 03 F7") });

    auto* command = run (0x6411);

    EXPECT_EQ (sentToDevice(), std::vector<Bytes>{ hex ("F0 52 00 6E 64 11 F7") });
    EXPECT_EQ (command->responses[0].bytes, hex ("52 00 6E 64 10 01 02 03"));
    expectCalls ({ { 'X', "FX Product Info", true, Completed, {} } });
}

TEST_F (DeviceLinkTest, TheSelectedPatchArrivesAsBankSelectAndProgramChange)
{
    // The answer is three short messages, and each fills one response slot. They have no framing
    // to strip, so the status byte stays in the stored bytes, and the command completes with the
    // third.
    sim.replyTo ("F0 52 00 6E 33 F7", { hex ("B0 00 00"), hex ("B0 20 01"), hex ("C0 05") });

    auto* command = run (0x33);

    EXPECT_EQ (sentToDevice(), std::vector<Bytes>{ hex ("F0 52 00 6E 33 F7") });
    EXPECT_EQ (command->responses[1].bytes, hex ("B0 20 01"));
    EXPECT_EQ (command->responses[2].bytes, hex ("C0 05"));
    expectCalls ({ { 'P', "Patch Get Selected", true, Processing, {} },
                   { 'P', "Patch Get Selected", true, Processing, {} },
                   { 'P', "Patch Get Selected", true, Completed, {} } });
}

TEST_F (DeviceLinkTest, AParameterEditGoesOutBackToBackAsThePatchHandlerPreparesIt)
{
    // The handler writes the command's own request: unit 2, parameter 3 + 2, value 300.
    log.patchHook = [] (Command& command, bool isReply)
    {
        if (isReply)
            return false;
        // The value travels as seven-bit groups, low group first: 2C 02 is 44 + 2 * 128 = 300. The
        // eight arguments fill the eight bytes after 64 03 in the message.
        command.request.args = { 0x00, 0x02, 0x05, 0x2C, 0x02, 0x00, 0x00, 0x00 };
        return true;
    };

    auto* command = run (0x6403B);

    const auto edit = hex ("F0 52 00 6E 64 03 00 02 05 2C 02 00 00 00 F7");
    // No reply is scripted that could show that the messages have arrived, so the test waits for
    // the simulator to have received both copies before it compares them.
    ASSERT_TRUE (sim.waitForReceived (2));
    EXPECT_EQ (sentToDevice(), (std::vector<Bytes>{ edit, edit }));
    EXPECT_EQ (command->getState(), Completed);
}

TEST_F (DeviceLinkTest, AnImpulseResponseQueryReachesTheLinuxHandler)
{
    sim.replyTo ("F0 52 00 6E 64 1A F7", { hex ("F0 52 00 6E 64 1B 03 01 F7") });

    auto* command = run (0xF0001A);

    EXPECT_EQ (sentToDevice(), std::vector<Bytes>{ hex ("F0 52 00 6E 64 1A F7") });
    EXPECT_EQ (command->responses[0].bytes, hex ("52 00 6E 64 1B 03 01"));
    expectCalls ({ { 'L', "IR Info Request", true, Completed, {} } });
}

TEST_F (DeviceLinkTest, ASelectionWithoutReplyIsSentAndCompletes)
{
    auto* command = run (0x28, { 0x00, 0x05 });

    ASSERT_TRUE (sim.waitForReceived (1));
    EXPECT_EQ (sentToDevice(), std::vector<Bytes>{ hex ("F0 52 00 6E 28 00 05 F7") });
    EXPECT_EQ (command->getState(), Completed);
    expectCalls ({});
}

TEST_F (DeviceLinkTest, MessagesTheDeviceSendsByItselfReachTheirListenerCommands)
{
    sim.sendUnsolicited (hex ("F0 52 00 6E 64 03 00 02 05 7F 01 00 00 00 F7"));
    sim.sendUnsolicited (hex ("B0 62 40"));
    sim.sendUnsolicited (hex ("F0 52 00 6E 64 2A F7"));
    sim.sendUnsolicited (SimulatedDevice::respondence (0x00));
    sim.sendUnsolicited (hex ("F0 52 00 6E 64 1B 02 F7"));
    // These messages arrive without a command being run, so the test pumps the message loop until
    // all five calls are logged. The check that follows also relies on their arriving in the order
    // sent.
    ASSERT_TRUE (pumpUntil ([&] { return log.calls().size() >= 5; }));

    expectCalls ({ { 'P', "Patch Param Change Listen", true, Completed, {} },
                   { 'C', "Tuner Data LSB", true, Completed, {} },
                   { 'L', "Reconnect Hw", true, Completed, {} },
                   { 'C', "Respondence", true, Completed, {} },
                   { 'L', "IR Info Listener", true, Completed, {} } });

    auto* listen = device->getCommandManager().findCommand (0x6403D);
    EXPECT_EQ (listen->responses[0].bytes, hex ("52 00 6E 64 03 00 02 05 7F 01 00 00 00"));
    EXPECT_EQ (listen->getState(), Completed);
}
