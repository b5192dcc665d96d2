/*
 * Sends raw message bytes to a simulated device's model and checks both its replies and the patch
 * memory left behind. A request goes through ask, which fails the test when the model does not
 * take it and hands back the replies. Patch writes are built by patchData, which can spoil the
 * size or the CRC, so refusal and storage run down the same path. The fixture is built anew for
 * each test, so state carries over between requests within one test but not between tests.
 */
#include "support/DeviceCodec.h"
#include "support/DeviceModel.h"
#include "support/FixtureBytes.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

// The simulated device's patch memory, asked directly through the model's answer hook.

namespace
{
using Bytes = DeviceModel::Bytes;

class DevicePatchMemoryTest : public ::testing::Test
{
protected:
    std::vector<Bytes> ask (const Bytes& request)
    {
        // An empty result is a valid outcome: the model took the message and had nothing to say.
        std::vector<Bytes> replies;
        EXPECT_TRUE (model.answer (request, replies));
        return replies;
    }

    /** 45, the address, the size, the data packed and its CRC, as the host writes a patch. */
    static Bytes patchData (uint32_t bank, uint32_t page, uint32_t number, uint32_t size, Bytes data,
                            bool breakCrc = false)
    {
        auto message = DeviceCodec::maker ({ 0x45 });
        for (const auto v : { bank, page, number, size })
            DeviceCodec::put14 (message, v);
        // Cuts or zero-fills the data to the announced size, so size and content agree: 255 gives
        // 255 bytes, not 256 with a false label.
        data.resize (size, 0);
        const auto packed = DeviceCodec::pack (data);
        message.insert (message.end(), packed.begin(), packed.end());
        // The CRC covers the data before packing. Flipping its lowest bit is enough to make it
        // wrong while the message keeps its form.
        DeviceCodec::put32 (message, DeviceCodec::crc32 (data) ^ (breakCrc ? 1u : 0u));
        return DeviceCodec::ended (message);
    }

    SimulatedDevice device;
    DeviceModel model{ device };
};
} // namespace

TEST_F (DevicePatchMemoryTest, PatchDataIsStoredByAddressOnlyWhenItsSizeAndCrcHold)
{
    const auto patch = PatchBuilder().name ("Written").bytes();
    struct Case
    {
        const char* what;
        uint32_t size;
        bool breakCrc;
        const char* ack;
    };
    const Case cases[] = {
        { "a wrong size", 255, false, "F0 52 00 6E 00 08 F7" },
        { "a wrong CRC", 256, true, "F0 52 00 6E 00 08 F7" },
        { "sound", 256, false, "F0 52 00 6E 00 00 F7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Bank 1, page 0, number 3 at 10 per bank: slot 13.
        const auto replies = ask (patchData (1, 0, 3, c.size, patch, c.breakCrc));
        ASSERT_EQ (replies.size(), 1u);
        EXPECT_EQ (replies[0], hexBytes (c.ack));
    }
    const auto stored = model.patches().patchAt (13);
    ASSERT_TRUE (stored.has_value());
    // The request was zero-filled to 256 bytes, so the expected patch has to be filled the same
    // way before comparing.
    auto padded = patch;
    padded.resize (256, 0);
    EXPECT_EQ (*stored, padded);
    EXPECT_EQ (model.patches().writtenSlots(), std::vector<uint32_t> ({ 13 }));
}

TEST_F (DevicePatchMemoryTest, SelectionsAreEchoedAndChooseThePatch)
{
    // The order matters: both bank select controllers, 0 and 32 (hex 20), come before the program
    // change that completes the selection.
    for (const auto* message : { "B0 00 00", "B0 20 01", "C0 03" })
    {
        const auto replies = ask (hexBytes (message));
        ASSERT_EQ (replies.size(), 1u);
        EXPECT_EQ (replies[0], hexBytes (message));
    }
    EXPECT_EQ (model.patches().currentPatch(), 8u);
}

TEST_F (DevicePatchMemoryTest, TheEditBufferIsDumpedAndTheHostsAckTaken)
{
    const auto replies = ask (hexBytes ("F0 52 00 6E 64 13 F7"));
    ASSERT_EQ (replies.size(), 1u);
    const auto& dump = replies[0];
    // Guards the iterator range and the unsigned subtraction below against a short reply.
    ASSERT_GT (dump.size(), 8u);
    EXPECT_EQ (Bytes (dump.begin(), dump.begin() + 7), hexBytes ("F0 52 00 6E 64 12 00"));
    // Skips nine leading bytes, the seven compared above and two more, and leaves off the last
    // six, so that just the packed data is unpacked.
    const auto data = DeviceCodec::unpack (dump.data() + 9, dump.size() - 9 - 6);
    EXPECT_EQ (data.size(), 256u);

    EXPECT_TRUE (ask (hexBytes ("F0 52 00 6E 00 00 F7")).empty());
    EXPECT_EQ (model.patches().editDumpAcks(), 1u);
    EXPECT_TRUE (model.protocolErrors().empty());
}
