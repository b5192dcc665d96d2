/*
 * Two tests call DeviceModel::answer directly, without MIDI ports, and check what leaves the
 * device and in which order. The first sends the request to switch models and reads the outcome
 * from the identity block; its acknowledgement goes out through the device's sink, so a Collector
 * has to catch it. The second scripts an extra acknowledgement and finds it in the reply list,
 * ahead of the normal file-system status. Each model is built on a SimulatedDevice declared before
 * it.
 */
#include "support/DeviceModel.h"
#include "support/FixtureBytes.h"
#include "support/MidiBytes.h"
#include "support/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The device's own time: the emulating unit's switch of model and the stray acknowledgement fault.

namespace
{
const Bytes acknowledgement{ 0xF0, 0x52, 0x00, 0x6E, 0x00, 0x00, 0xF7 };

/** What the device sends, collected from its delivery thread. Made before the device, so that the
    device's delivery thread has ended before the collector goes. */
class Collector
{
public:
    void attach (SimulatedDevice& device)
    {
        device.setSink (
            [this] (const juce::MidiMessage& message)
            {
                {
                    std::lock_guard<std::mutex> guard (lock);
                    messages.push_back (rawBytesOf (message));
                }
                // The notification comes after the inner block has released the lock, so the woken
                // waiter does not run straight into a mutex that is still held.
                changed.notify_all();
            });
    }

    // Returns once count messages are there or after five seconds, whichever comes first. A
    // timeout is not reported, so the caller has to check the size of the returned copy.
    std::vector<Bytes> waitFor (size_t count)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, std::chrono::seconds (5), [&] { return messages.size() >= count; });
        return messages;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Bytes> messages;
};

// The name must fit the 13-byte field, because the copy does not check its length. Shorter names
// are padded with zeros: A.BIN gives 6 + 13 + 1 = 20 bytes.
Bytes unlinkRequest (const std::string& name)
{
    Bytes request{ 0xF0, 0x52, 0x00, 0x6E, 0x60, 0x24 };
    Bytes field (13, 0);
    std::copy (name.begin(), name.end(), field.begin());
    request.insert (request.end(), field.begin(), field.end());
    request.push_back (0xF7);
    return request;
}
} // namespace

TEST (DeviceInitializer, TheEmulatingUnitPlaysTheModelItsIdentityFileNames)
{
    constexpr uint32_t playing = 0x6E002000;
    const Bytes first{ 'O', 'N', 'E' };
    const Bytes second{ 'T', 'W', 'O' };
    struct Case
    {
        const char* name;
        std::optional<Bytes> identityFile;
        uint32_t expected;
    };
    const Case cases[] = {
        { "a known file", second, 0x6E003000 },
        { "the file of the model it plays", first, playing },
        { "a file it does not know", Bytes{ 'X' }, playing },
        { "no file", std::nullopt, playing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Collector sent;
        SimulatedDevice device;
        sent.attach (device);
        DeviceModel model (device);
        model.identity().setEmulatedModel (playing);
        model.initializer().setDelayMs (0);
        // TWO maps to 0x6E003000, the one case in which the model changes. ONE maps to the model
        // already set, X has no entry, and without a file there is nothing to look up, so those
        // three stay at 0x6E002000.
        model.initializer().setIdentityFiles ({ { first, playing }, { second, 0x6E003000 } });
        if (c.identityFile)
            model.flash().putFile ("MODEL.VRB", *c.identityFile);

        std::vector<Bytes> replies;
        ASSERT_TRUE (model.answer (hexBytes ("F0 52 00 6E 58 03 00 00 00 00 F7"), replies));
        EXPECT_TRUE (replies.empty());

        // The switch is done by the time the acknowledgement goes out.
        const auto messages = sent.waitFor (1);
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0], acknowledgement);
        EXPECT_EQ (model.identity().emulatedModel(), c.expected);
        EXPECT_EQ (model.initializer().emulationSendCount(), 1);
    }
}

TEST (DeviceFaultScript, AStrayAcknowledgementGoesOutBeforeTheNextMatchingAnswerOnce)
{
    SimulatedDevice device;
    DeviceModel model (device);
    model.flash().putFile ("A.BIN", Bytes{ 1, 2, 3 });
    model.faults().strayAcknowledgementBefore (hexBytes ("F0 52 00 6E 60 24"));
    EXPECT_THROW (model.faults().strayAcknowledgementBefore ({}), std::invalid_argument);

    struct Step
    {
        const char* name;
        Bytes request;
        std::vector<Bytes> expected;
    };
    // The steps share one model and depend on their order. The first unlink removes A.BIN and uses
    // up the stray acknowledgement, so the same request sent again gets a lone -6, file not found.
    const Step steps[] = {
        { "a request that begins otherwise",
          hexBytes ("F0 52 00 6E 60 27 F7"),
          { DeviceModel::fsStatus (0) } },
        { "the first that begins so",
          unlinkRequest ("A.BIN"),
          { acknowledgement, DeviceModel::fsStatus (0) } },
        { "the next one", unlinkRequest ("A.BIN"), { DeviceModel::fsStatus (-6) } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        std::vector<Bytes> replies;
        ASSERT_TRUE (model.answer (step.request, replies));
        EXPECT_EQ (replies, step.expected);
    }
    EXPECT_FALSE (model.flash().exists ("A.BIN"));
    EXPECT_TRUE (model.protocolErrors().empty());
}
