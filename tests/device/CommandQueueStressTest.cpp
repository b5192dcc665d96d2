/*
 * Loads the command queue from several sides at once and checks that no request is lost or left to
 * time out. Producer threads mix blocking runs, knob turns and two-message edits, while one thread
 * makes the device send on its own and another cancels whatever is running. After the threads have
 * joined, the test waits for the results of the queued requests, lets the device go idle, and then
 * compares the listener counts and the received messages with what was put in.
 */
#include "device/CommandManager.h"
#include "device/DeviceMessages.h"

#include "CommandLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

// Sized to stay quick under ThreadSanitizer, which runs this suite in CI.
TEST (CommandQueueStressTest, ManyProducersWhileTheDeviceTalksByItselfAndRunsAreCancelled)
{
    using Device = SimulatedDevice;
    using Bytes = Device::Bytes;

    constexpr int producers = 6;
    constexpr int rounds = 120;
    constexpr int unsolicited = 400;
    constexpr int cancels = 20;
    // Far longer than the run should take, so a request that gets stuck shows up as Timeout, which
    // the result check below does not accept.
    constexpr uint32_t timeoutMs = 20000;

    CommandLink link;
    auto& manager = link.manager;
    auto& device = link.device;

    manager.addCommand (Command ("Enter Sync mode", 0x50, enterSyncModeRequest, respondenceMessage));
    Command scroll ("Patch Param Scroll", 0x6403A, paramChangeMessage, paramChangeMessage);
    scroll.valueArgs = Command::parameterValueArgs;
    manager.addCommand (scroll);
    manager.addCommand (Command ("FFS InfoRead", 0x6011, { fsInfoReadRequest, fsAckMessage },
                                 { fsDataReply, fsResultMessage }, [] (Command&, bool) { return true; }));
    manager.addCommand (Command ("Patch Param Edit", 0x6403B, { paramChangeMessage, paramChangeMessage }, {},
                                 [] (Command& c, bool isReply)
                                 {
                                     // Fills the arguments from the index of the request being
                                     // prepared: 0, 10, 1, 3 for the first message and 0, 10, 2, 3
                                     // for the second.
                                     if (!isReply)
                                         c.request.args = { 0, 10, (uint8_t) (1 + c.nextRequestIndex), 3 };
                                     return !isReply;
                                 }));

    // Atomic because the handlers count on the device's delivery thread while the test body runs
    // on another.
    std::atomic<int> looper{ 0 }, preselect{ 0 }, stale{ 0 };
    const auto counter = [] (std::atomic<int>& count)
    {
        return [&count] (Command&, bool)
        {
            ++count;
            return true;
        };
    };
    manager.addListenerCommand (
        Command ("Rhythm Looper Info", 0xF0002B, {}, { rhythmLooperInfoReply }, counter (looper)));
    manager.addListenerCommand (
        Command ("Preselect Patch", 0xF00030, {}, { preselectPatchReply }, counter (preselect)));
    // Replies to cancelled runs end up here or with a later run of the same command.
    manager.addListenerCommand (Command ("Respondence", 0x0, {}, { respondenceMessage }, counter (stale)));

    device.replyTo ("F0 52 00 6E 50 F7", { Device::respondence (0) });
    // The echo has the form the scroll command expects as its reply, so it completes the run.
    device.respondTo ("F0 52 00 6E 64 03 ?? ?? ?? ?? ?? ?? ?? ?? F7",
                      [] (const Bytes& request) { return std::vector<Bytes>{ request }; });
    device.replyTo ("F0 52 00 6E 60 11 F7", { Device::hex ("F0 52 00 6E 60 04 00 00 00 01 02 F7") });
    device.replyTo ("F0 52 00 6E 60 05 00 F7", { Device::fsStatus (0) });

    // Sized before the threads start. Thread t touches just its own element, and the main thread
    // reads them after the join, so no lock is needed.
    std::vector<std::vector<CommandRequest>> queued (producers);
    std::vector<std::map<int, int>> lastValue (producers);
    std::atomic<int> failedWaits{ 0 };

    std::vector<std::thread> threads;
    for (int t = 0; t < producers; ++t)
    {
        threads.emplace_back (
            [&, t]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    CommandRequest request;
                    request.timeoutMs = timeoutMs;
                    // Adding t staggers the threads: in the same round, threads 0 to 3 do four
                    // different kinds of work. Remainders 0 and 2 are the blocking runs.
                    switch ((i + t) % 4)
                    {
                        case 0:
                        case 2:
                            request.commandId = (i + t) % 4 == 0 ? 0x50 : 0x6011;
                            try
                            {
                                manager.executeAndWait (request);
                            }
                            catch (const std::runtime_error&)
                            {
                                ++failedWaits;
                            }
                            break;
                        case 1:
                            // Turns of a few knobs of this thread's own module.
                            request.commandId = 0x6403A;
                            request.args = { 0, (uint8_t) t, (uint8_t) (i % 3), (uint8_t) i };
                            // Later turns overwrite earlier ones. Thread 0 turns at i = 1, 5, ...,
                            // 117, so its parameters 0, 1 and 2 end with the values 117, 109 and
                            // 113.
                            lastValue[(size_t) t][i % 3] = i;
                            manager.enqueue (request);
                            queued[(size_t) t].push_back (request);
                            break;
                        default:
                            request.commandId = 0x6403B;
                            request.resetParams = false;
                            manager.enqueue (request);
                            queued[(size_t) t].push_back (request);
                            break;
                    }
                }
            });
    }

    threads.emplace_back (
        [&]
        {
            for (int i = 0; i < unsolicited; ++i)
            {
                // Even rounds feed the looper listener and odd ones the preselect listener, 200
                // messages for each.
                device.sendUnsolicited (
                    i % 2 == 0 ? Device::hex ("F0 52 00 6E 64 2B 05 06 F7")
                               : Device::makerMessage ({ 0x64, 0x26, 0, 0, 0, 0, 0, (uint8_t) (i & 0x7F) }));
                if (i % 8 == 0)
                    std::this_thread::yield();
            }
        });

    threads.emplace_back (
        [&]
        {
            for (int i = 0; i < cancels; ++i)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
                manager.cancelCurrentCommand();
            }
        });

    for (auto& thread : threads)
        thread.join();

    // Every request ends, none by running out of time.
    int completed = 0;
    for (const auto& requests : queued)
    {
        for (const auto& request : requests)
        {
            // Error is an accepted end because a cancel may hit one of these runs.
            const auto result = request.waitForResult();
            EXPECT_TRUE (result == CommandState::Completed || result == CommandState::Error)
                << commandStateName (result);
            completed += result == CommandState::Completed ? 1 : 0;
        }
    }
    EXPECT_GT (completed, 0);
    EXPECT_LE (failedWaits, cancels);

    // Messages may still be on their way when the threads have joined; the counts are final once
    // the device is idle.
    ASSERT_TRUE (device.waitForIdle (timeoutMs));
    EXPECT_EQ (looper + preselect, unsolicited);
    EXPECT_EQ (looper, unsolicited / 2);

    // The latest turn of every knob reached the device.
    std::vector<Bytes> sent;
    for (const auto& received : device.received())
        sent.push_back (received.bytes);
    for (int t = 0; t < producers; ++t)
    {
        for (const auto& [parameter, value] : lastValue[(size_t) t])
        {
            const auto expected = Device::makerMessage (
                { 0x64, 0x03, 0, (uint8_t) t, (uint8_t) parameter, (uint8_t) value, 0, 0, 0, 0 });
            // Earlier turns may have been collapsed into later ones, so the last value alone is
            // looked for, at any place in what was received.
            EXPECT_NE (std::find (sent.begin(), sent.end(), expected), sent.end())
                << "module " << t << ", parameter " << parameter << ", value " << value;
        }
    }
}
