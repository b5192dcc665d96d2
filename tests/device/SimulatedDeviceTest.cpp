#include "support/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using Device = SimulatedDevice;
using Bytes = Device::Bytes;

/** A host end that records what the device sends and on which thread. */
struct Host
{
    // The sink keeps a pointer to this Host, so the Host must stay alive for as long as the device
    // may deliver to it.
    explicit Host (Device& device)
    {
        device.setSink (
            [this] (const juce::MidiMessage& message)
            {
                // This runs on the delivery thread while the test reads from its own. Both lists
                // grow under one lock, so entry i of one belongs to entry i of the other.
                std::lock_guard<std::mutex> guard (lock);
                const auto* data = message.getRawData();
                got.emplace_back (data, data + message.getRawDataSize());
                threads.push_back (std::this_thread::get_id());
            });
    }

    // Returns a copy made under the lock, so the caller can compare it while further messages
    // arrive.
    std::vector<Bytes> messages()
    {
        std::lock_guard<std::mutex> guard (lock);
        return got;
    }

    std::vector<std::thread::id> senderThreads()
    {
        std::lock_guard<std::mutex> guard (lock);
        return threads;
    }

    // Guards both lists below.
    std::mutex lock;
    std::vector<Bytes> got;
    std::vector<std::thread::id> threads;
};
} // namespace

TEST (SimulatedDeviceTest, PatternsWithWildcards)
{
    struct Case
    {
        const char* pattern;
        const char* message;
        bool fits;
    };
    const Case cases[] = {
        { "F0 52 00 6E 50 F7", "F0 52 00 6E 50 F7", true },
        { "F0 52 00 6E 50 F7", "F0 52 00 6E 51 F7", false },
        { "F0 52 ?? 6E 64 12 F7", "F0 52 05 6E 64 12 F7", true },
        { "F0 52 ?? 6E 64 12 F7", "F0 52 05 6E 64 12 00 F7", false },
        { "F0 52 00 6E 45 ... F7", "F0 52 00 6E 45 F7", true },
        { "F0 52 00 6E 45 ... F7", "F0 52 00 6E 45 01 02 03 F7", true },
        { "F0 52 00 6E 45 ... F7", "F0 52 00 6E 46 01 F7", false },
        { "B0 00 ??", "B0 00 05", true },
        { "B0 00 ??", "B0 20 05", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Device::matches (c.pattern, Device::hex (c.message)), c.fits)
            << c.pattern << " / " << c.message;

    EXPECT_THROW (Device::hex ("F0 ?? F7"), std::invalid_argument);
    EXPECT_THROW (Device::hex ("F0 123 F7"), std::invalid_argument);
}

TEST (SimulatedDeviceTest, LayoutsAreTheDevicesOwn)
{
    EXPECT_EQ (Device::respondence (5), Device::hex ("F0 52 00 6E 00 05 F7"));
    EXPECT_EQ (Device::fsStatus (0), Device::hex ("F0 52 00 6E 60 03 00 00 00 00 00 F7"));
    EXPECT_EQ (Device::fsStatus (-1), Device::hex ("F0 52 00 6E 60 03 7F 7F 7F 7F 0F F7"));
    // The lowest seven bits go first: 0x12345678 gives 0x78, then 0x2C, 0x51 and 0x11, and the
    // four bits left over give 0x01. For -1 those last four bits are all set, hence the 0F that
    // closes the status above.
    EXPECT_EQ (Device::sevenBitGroups (0x12345678), (Bytes{ 0x78, 0x2C, 0x51, 0x11, 0x01 }));
}

TEST (SimulatedDeviceTest, AnswersFromItsOwnThreadAndRecordsTheSender)
{
    Device device;
    Host host (device);
    device.replyTo ("F0 52 00 6E 50 F7", { Device::respondence (0) });

    device.receiveBytes (Device::hex ("F0 52 00 6E 50 F7"));
    // The reply comes from another thread, so the host's lists are complete only after this wait.
    ASSERT_TRUE (device.waitForIdle());

    EXPECT_EQ (host.messages(), (std::vector<Bytes>{ Device::respondence (0) }));
    EXPECT_EQ (host.senderThreads().at (0), device.deliveryThreadId());
    EXPECT_NE (device.deliveryThreadId(), std::this_thread::get_id());

    // A request is recorded with the thread that called receiveBytes, which here is the test's own
    // thread and not the delivery thread.
    const auto received = device.received();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].thread, std::this_thread::get_id());
    EXPECT_EQ (received[0].bytes, Device::hex ("F0 52 00 6E 50 F7"));
}

TEST (SimulatedDeviceTest, NewerRulesOverrideAndCountedRulesRunOut)
{
    Device device;
    Host host (device);
    device.replyTo ("F0 52 00 6E 50 F7", { Device::respondence (0) });
    // The rule added last is tried first, and the count of 1 lets it answer once. The first
    // request therefore gets code 9, and the second falls back to the older rule and gets 0.
    device.replyTo ("F0 52 00 6E 50 F7", { Device::respondence (9) }, 1);

    for (int i = 0; i < 2; ++i)
        device.receiveBytes (Device::hex ("F0 52 00 6E 50 F7"));
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (host.messages(), (std::vector<Bytes>{ Device::respondence (9), Device::respondence (0) }));
}

TEST (SimulatedDeviceTest, HeldRepliesWaitForTheTest)
{
    Device device;
    Host host (device);
    device.holdRepliesTo ("F0 52 00 6E 50 F7", { Device::respondence (0) });
    device.ignore ("F0 52 00 6E 51 F7");

    device.receiveBytes (Device::hex ("F0 52 00 6E 50 F7"));
    device.receiveBytes (Device::hex ("F0 52 00 6E 51 F7"));
    // A held reply does not count as outstanding work: the device goes idle with one reply still
    // held, and the host has seen nothing. The ignored request adds neither a reply nor a held
    // entry.
    ASSERT_TRUE (device.waitForHeld (1));
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_TRUE (host.messages().empty());

    device.releaseHeld();
    // Release only hands the reply over for delivery, so a second wait is needed before the host
    // is read.
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (host.messages(), (std::vector<Bytes>{ Device::respondence (0) }));
    EXPECT_EQ (device.heldCount(), 0u);
}

TEST (SimulatedDeviceTest, FunctionRulesKeepState)
{
    Device device;
    Host host (device);
    // The counter is shared through a pointer, so copies of the rule's function keep counting on
    // the same number.
    auto calls = std::make_shared<int> (0);
    device.respondTo ("F0 52 00 6E 64 03 ... F7",
                      [calls] (const Bytes& request)
                      {
                          ++*calls;
                          // Replies go out in the order of the returned list: the echoed request
                          // first, then an acknowledgement carrying the running count.
                          return std::vector<Bytes>{ request, Device::respondence ((uint8_t) *calls) };
                      });

    device.receiveBytes (Device::hex ("F0 52 00 6E 64 03 00 01 F7"));
    device.receiveBytes (Device::hex ("F0 52 00 6E 64 03 00 02 F7"));
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (host.messages(),
               (std::vector<Bytes>{ Device::hex ("F0 52 00 6E 64 03 00 01 F7"), Device::respondence (1),
                                    Device::hex ("F0 52 00 6E 64 03 00 02 F7"), Device::respondence (2) }));
}

TEST (SimulatedDeviceTest, FaultKnobs)
{
    const auto ask = Device::hex ("F0 52 00 6E 50 F7");
    const auto fsAsk = Device::hex ("F0 52 00 6E 60 09 F7");
    struct Case
    {
        const char* what;
        std::function<void (Device&)> set;
        Bytes request;
        std::vector<Bytes> expected;
    };
    // Rows run against a fresh device with the same two rules, which answer with success, so a
    // difference from code 0 comes from the knob alone. The dropped row also shows that a reply
    // which is never sent does not keep the device from going idle.
    const Case cases[] = {
        { "response code", [] (Device& d) { d.setResponseCode (13, 1); }, ask, { Device::respondence (13) } },
        { "file-system code",
          [] (Device& d) { d.setFsResponseCode (-6, 1); },
          fsAsk,
          { Device::fsStatus (-6) } },
        { "dropped", [] (Device& d) { d.dropReplies (1); }, ask, {} },
        { "duplicated",
          [] (Device& d) { d.duplicateReplies (1); },
          ask,
          { Device::respondence (0), Device::respondence (0) } },
        { "clock interleaved",
          [] (Device& d) { d.setClockInterleaved (true); },
          ask,
          { Device::midiClock(), Device::respondence (0), Device::midiClock() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Device device;
        Host host (device);
        device.replyTo ("F0 52 00 6E 50 F7", { Device::respondence (0) });
        device.replyTo ("F0 52 00 6E 60 09 F7", { Device::fsStatus (0) });
        c.set (device);

        device.receiveBytes (c.request);
        ASSERT_TRUE (device.waitForIdle());
        EXPECT_EQ (host.messages(), c.expected);
    }
}

TEST (SimulatedDeviceTest, DelayedReplyComesAfterLaterUnsolicitedMessages)
{
    Device device;
    Host host (device);
    device.replyTo ("F0 52 00 6E 50 F7", { Device::respondence (0) });
    device.delayReplies (100, 1);

    device.receiveBytes (Device::hex ("F0 52 00 6E 50 F7"));
    // The delayed reply is not waited for here. If it were, it would reach the host before the
    // unsolicited message and the expected order would be reversed.
    ASSERT_TRUE (device.waitForIdle());
    device.sendUnsolicited (Device::hex ("F0 52 00 6E 64 2C F7"));

    // Since going idle does not cover the delayed reply, the host is polled: 500 rounds of 5 ms
    // give it at least 2.5 seconds, and the loop ends early once both messages are in.
    for (int i = 0; i < 500 && host.messages().size() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (host.messages(),
               (std::vector<Bytes>{ Device::hex ("F0 52 00 6E 64 2C F7"), Device::respondence (0) }));
}

TEST (SimulatedDeviceTest, NothingReachesAReplacedSink)
{
    Device device;
    std::atomic<int> old{ 0 };
    device.setSink ([&] (const juce::MidiMessage&) { ++old; });
    for (int i = 0; i < 50; ++i)
        device.sendUnsolicited (Device::respondence (0));
    device.setSink (nullptr);
    // How many of the 50 messages got through depends on timing and is not checked. What counts is
    // that the number is final once setSink has returned, because the old sink refers to a local
    // of this test.
    const int seen = old;
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (old, seen);
}

TEST (SimulatedDeviceTest, ReplacingTheModelWaitsForItsAnswerUnderWay)
{
    Device device;
    Host host (device);
    std::mutex gate;
    std::condition_variable changed;
    bool inside = false, release = false;
    std::atomic<bool> replaced{ false };
    bool replacedBeforeReturn = true;

    device.setModel (
        [&] (const Bytes&, std::vector<Bytes>& replies)
        {
            // Waiting on the condition gives the gate back, so the test thread can take it to set
            // release while this answer is still under way.
            std::unique_lock<std::mutex> guard (gate);
            inside = true;
            changed.notify_all();
            changed.wait (guard, [&] { return release; });
            // Read before the model returns: if setModel had come back early, replaced would
            // already be true here.
            replacedBeforeReturn = replaced;
            replies.push_back (Device::respondence (0));
            return true;
        });

    device.receiveBytes (Device::hex ("F0 52 00 6E 50 F7"));
    {
        std::unique_lock<std::mutex> guard (gate);
        // The model must be inside its answer before the replacement starts, or it could be
        // removed without ever being asked.
        ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (5), [&] { return inside; }));
    }
    // The replacement blocks until the answer ends, and the answer ends only when this test
    // releases it. Calling setModel on the test's own thread would therefore deadlock.
    std::thread replacer (
        [&]
        {
            device.setModel ({});
            replaced = true;
        });
    // Give a replacement that did not wait the chance to return before the answer ends.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    {
        std::lock_guard<std::mutex> guard (gate);
        release = true;
    }
    changed.notify_all();
    replacer.join();

    ASSERT_TRUE (device.waitForIdle());
    {
        std::lock_guard<std::mutex> guard (gate);
        EXPECT_FALSE (replacedBeforeReturn);
    }
    // The answer that was under way is still delivered although its model is gone by then.
    EXPECT_EQ (host.messages(), (std::vector<Bytes>{ Device::respondence (0) }));

    // Taken away, the model answers nothing more.
    device.receiveBytes (Device::hex ("F0 52 00 6E 50 F7"));
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (host.messages().size(), 1u);
}

TEST (SimulatedDeviceTest, PacingCountsTheBytesAndRunsBothDirectionsOnOneClock)
{
    using Clock = std::chrono::steady_clock;
    Device device;
    Host host (device);
    const Bytes reply = Device::respondence (0);
    device.replyTo ("F0 52 00 6E 50 ... F7", { reply });

    // 100 bytes each way at once: the request's answer can only start once both are through.
    constexpr double rate = 2000.0;
    device.setByteRate (rate);
    Bytes unsolicited (100, 0x11);
    unsolicited.front() = 0xF0;
    unsolicited.back() = 0xF7;
    // The first five bytes and the last are overwritten to fit the rule's pattern; the 94 bytes of
    // 0x22 between them fall to its dots.
    Bytes request (100, 0x22);
    request[0] = 0xF0, request[1] = 0x52, request[2] = 0x00, request[3] = 0x6E, request[4] = 0x50;
    request.back() = 0xF7;

    const auto start = Clock::now();
    device.sendUnsolicited (unsolicited);
    device.receiveBytes (request);
    ASSERT_TRUE (device.waitForIdle());
    // With both directions on one clock the bytes add up: 100 + 100 + 7 at 2000 bytes a second
    // take at least 103.5 ms. Directions running side by side could finish after 107 bytes, or
    // 53.5 ms, and would fail the check below.
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    ASSERT_EQ (host.messages().size(), 2u);
    EXPECT_EQ (host.messages()[1], reply);
    // The counts take in whole messages, with F0 and F7.
    EXPECT_EQ (device.bytesFromHost(), 100u);
    EXPECT_EQ (device.bytesToHost(), 100u + reply.size());
    // A lower bound only: the wire cannot have carried the 207 bytes any sooner.
    EXPECT_GE (elapsed, (200.0 + (double) reply.size()) / rate);

    device.resetByteCounts();
    EXPECT_EQ (device.bytesFromHost(), 0u);
    EXPECT_EQ (device.bytesToHost(), 0u);
}
