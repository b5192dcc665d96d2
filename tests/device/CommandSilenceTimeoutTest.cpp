/*
 * Runs a command of many chunks against a simulated device and checks what ends the run. The
 * fixture's command sends a start request, then one request per chunk; its handler winds the
 * indexes back after each chunk, so the length of the run depends on what the device was told to
 * send. The requests set the overall limit to the largest 32-bit value, which leaves the silence
 * limit to end a stalled run. deviceSends must come before executeAndWait, since it installs the
 * answers.
 */
#include "device/CommandManager.h"

#include "CommandLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

// A run timed out on the device's silence rather than on its whole length.

namespace
{
using Bytes = SimulatedDevice::Bytes;
using Device = SimulatedDevice;

constexpr uint64_t chunksId = 0x889;

class SilenceTimeoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SysExMessage request0 ({ 0x52, 0x00, 0x6E, 0x60, 0x20 }, false, true);
        const SysExMessage request1 ({ 0x52, 0x00, 0x6E, 0x60, 0x22 }, false, true);
        const SysExMessage reply0 ({ 0x52, 0x00, 0x6E, 0x60, 0x40 }, false, true);
        const SysExMessage reply1 ({ 0x52, 0x00, 0x6E, 0x60, 0x41, 0xFF }, false, true);
        const SysExMessage reply2 ({ 0x52, 0x00, 0x6E, 0x60, 0x42 }, false, true);

        // Each chunk (reply 1) asks for the next; reply 2 ends the run.
        Command chunks ("Chunks", chunksId, { request0, request1 }, { reply0, reply1, reply2 },
                        [] (Command& c, bool isReply)
                        {
                            if (isReply && c.getState() == CommandState::Processing &&
                                c.nextResponseIndex == 2)
                            {
                                // When the handler sees a chunk, nextResponseIndex has already
                                // moved from 1 to 2. Stepping both indexes back to 1 sends request
                                // 1 again and waits for another chunk.
                                --c.nextRequestIndex;
                                --c.nextResponseIndex;
                            }
                            return true;
                        });
        // The end reply sits at index 2 but arrives while the command waits at index 1, so it has
        // to be admitted out of turn.
        chunks.repeatIndex = 2;
        link.manager.addCommand (chunks);

        link.device.replyTo ("F0 52 00 6E 60 20 F7", { Device::hex ("F0 52 00 6E 60 40 F7") });
    }

    /** The device sends `count` chunks, then the end when `ends`, else nothing more. */
    void deviceSends (int count, bool ends)
    {
        // Shared so that copies of the callback count together; a new deviceSends starts again
        // from zero.
        auto sent = std::make_shared<std::atomic<int>> (0);
        link.device.respondTo (
            "F0 52 00 6E 60 22 F7",
            [sent, count, ends] (const Bytes&)
            {
                const auto n = (*sent)++;
                if (n < count)
                    return std::vector<Bytes>{ Device::makerMessage ({ 0x60, 0x41, (uint8_t) n }) };
                if (ends)
                    return std::vector<Bytes>{ Device::hex ("F0 52 00 6E 60 42 F7") };
                return std::vector<Bytes>{};
            });
    }

    static CommandRequest chunkRequest (uint32_t silenceMs)
    {
        CommandRequest request;
        request.commandId = chunksId;
        request.timeoutMs = 0xFFFFFFFFu;
        request.silenceTimeoutMs = silenceMs;
        return request;
    }

    CommandLink link;
};
} // namespace

TEST_F (SilenceTimeoutTest, ARunWithoutLimitEndsWhenTheDeviceFallsSilent)
{
    deviceSends (3, false);
    try
    {
        link.manager.executeAndWait (chunkRequest (100));
        FAIL() << "the run did not end";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "ERROR executing command : Chunks - Timeout");
    }
    // One start, three answered chunk requests and a fourth left open make 5.
    EXPECT_EQ (link.device.receivedCount(), 5u) << "the start and a request per chunk, the last unanswered";

    // The worker is free for the next request.
    deviceSends (0, true);
    EXPECT_NO_THROW (link.manager.executeAndWait (chunkRequest (100)));
}

TEST_F (SilenceTimeoutTest, RepliesThatKeepComingKeepTheRunGoingPastTheSilenceTime)
{
    // Twenty late chunks take longer in all than the silence allowed between two of them.
    link.device.delayReplies (20);
    deviceSends (20, true);
    EXPECT_NO_THROW (link.manager.executeAndWait (chunkRequest (300)));
    // One start, 20 chunk requests and the one answered by the end make 22. At 20 ms each the
    // chunks alone take about 400 ms, against the 300 allowed.
    EXPECT_EQ (link.device.receivedCount(), 22u);
}
