/*
 * Checks the byte encodings of the simulated device in two stages. Fixed vectors first settle the
 * writers, readers, packing and checksum by themselves; then random data goes through both the
 * device's codecs and the host's, which must agree byte for byte. Both stages are needed:
 * agreement alone would also hold if the two sides shared one mistake, and the fixed vectors rule
 * that out for the values they cover.
 */
#include "support/DeviceCodec.h"
#include "device/SysExCodecs.h"
#include "support/FixtureBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

// The simulated device's own codecs, pinned by hand-worked vectors; then held against the host's.

TEST (DeviceCodecTest, CrcOfKnownVectors)
{
    const std::string check = "123456789";
    // The common CRC-32 of this text is CBF43926; the value here is its complement, because no
    // final inversion is made. Empty input therefore leaves the starting FFFFFFFF.
    EXPECT_EQ (DeviceCodec::crc32 ((const uint8_t*) check.data(), check.size()), 0x340BC6D9u);
    EXPECT_EQ (DeviceCodec::crc32 (Bytes{}), 0xFFFFFFFFu);
    EXPECT_EQ (DeviceCodec::crc32 (Bytes{ 0x01, 0x82, 0x03 }), 0x91C0E7A9u);
}

TEST (DeviceCodecTest, FieldAndBlockEncodings)
{
    using Encode = std::function<void (Bytes&)>;
    struct Case
    {
        const char* what;
        Encode encode;
        const char* expected;
    };
    // Most integers go out seven bits at a time, lowest group first: 300 = 2 * 128 + 44 gives 2C
    // 02. A 32-bit value takes five groups, the fifth holding its top four bits, hence the 0F that
    // ends -1. The big-endian writer differs, with whole bytes and the highest first.
    const Case cases[] = {
        { "32-bit 0x12345678", [] (Bytes& b) { DeviceCodec::put32 (b, 0x12345678); }, "78 2C 51 11 01" },
        { "32-bit 760, the chunk length", [] (Bytes& b) { DeviceCodec::put32 (b, 760); }, "78 05 00 00 00" },
        { "signed -1", [] (Bytes& b) { DeviceCodec::putSigned32 (b, -1); }, "7F 7F 7F 7F 0F" },
        { "signed -4", [] (Bytes& b) { DeviceCodec::putSigned32 (b, -4); }, "7C 7F 7F 7F 0F" },
        { "14-bit 300", [] (Bytes& b) { DeviceCodec::put14 (b, 300); }, "2C 02" },
        { "64-bit bits 0, 7 and 63", [] (Bytes& b) { DeviceCodec::put64 (b, 0x8000000000000081ull); },
          "01 01 00 00 00 00 00 00 00 01" },
        { "big-endian 0x6E001000", [] (Bytes& b) { DeviceCodec::putBigEndian32 (b, 0x6E001000); },
          "6E 00 10 00" },
        { "text cut and padded", [] (Bytes& b) { DeviceCodec::putText (b, "1.1", 4); }, "31 2E 31 00" },
        { "pack nothing", [] (Bytes& b) { b = DeviceCodec::pack ({}); }, "" },
        { "pack 80", [] (Bytes& b) { b = DeviceCodec::pack ({ 0x80 }); }, "40 00" },
        { "pack FF", [] (Bytes& b) { b = DeviceCodec::pack ({ 0xFF }); }, "40 7F" },
        { "pack 01 82 03",
          [] (Bytes& b) {
              // Each group of up to seven bytes follows a header that holds their top bits, the
              // first byte's in bit 6. Here just the second byte, 82, has its top bit set, so the
              // header is 20.
              b = DeviceCodec::pack ({ 0x01, 0x82, 0x03 });
          },
          "20 01 02 03" },
        { "pack seven 80", [] (Bytes& b) { b = DeviceCodec::pack (Bytes (7, 0x80)); },
          "7F 00 00 00 00 00 00 00" },
        { "pack eight 80 (a full group and one of one)",
          [] (Bytes& b) { b = DeviceCodec::pack (Bytes (8, 0x80)); }, "7F 00 00 00 00 00 00 00 40 00" },
    };
    for (const auto& c : cases)
    {
        Bytes out;
        c.encode (out);
        EXPECT_EQ (toHex (out), toHex (hexBytes (c.expected))) << c.what;
    }
}

TEST (DeviceCodecTest, ReadersTakeWhatTheWritersWriteAndRefuseShortFields)
{
    const auto bytes = hexBytes ("7F 7F 7F 7F 0F 2C 02 41 42 00 43 7C 7F 7F 7F 7F");
    DeviceCodec::Reader in (bytes, 0);
    uint32_t value = 0;
    ASSERT_TRUE (in.get32 (value));
    EXPECT_EQ (value, 0xFFFFFFFFu);
    ASSERT_TRUE (in.get14 (value));
    EXPECT_EQ (value, 300u);
    std::string text;
    bool terminated = false;
    // The field is four bytes wide, so the 43 after the zero is consumed but not returned, and the
    // signed read below starts at 7C.
    ASSERT_TRUE (in.getText (4, text, &terminated));
    EXPECT_EQ (text, "AB");
    EXPECT_TRUE (terminated);
    // The sign form of the fifth group (7F) reads as the same pattern as 0F.
    int32_t code = 0;
    ASSERT_TRUE (in.getSigned32 (code));
    EXPECT_EQ (code, -4);

    EXPECT_FALSE (in.get14 (value));
    EXPECT_EQ (in.position(), bytes.size());

    const auto three = hexBytes ("01 02 03");
    DeviceCodec::Reader shortIn (three, 0);
    EXPECT_FALSE (shortIn.get32 (value));
    // A refused read consumes nothing, so the position stays at 0.
    EXPECT_EQ (shortIn.position(), 0u);
    EXPECT_FALSE (shortIn.getText (4, text));
    EXPECT_EQ (DeviceCodec::unpack (hexBytes ("20 01 02 03").data(), 4), (Bytes{ 0x01, 0x82, 0x03 }));
    // A lone header yields nothing.
    EXPECT_TRUE (DeviceCodec::unpack (hexBytes ("40").data(), 1).empty());
}

TEST (DeviceCodecTest, AgreesWithTheHostsCodecs)
{
    // The fixed seed gives the same data on each run, so a failing length can be reproduced.
    std::mt19937 random (20240611);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 30; ++n)
        lengths.push_back (n);
    lengths.push_back (240);
    lengths.push_back (760);

    for (const auto length : lengths)
    {
        Bytes data (length);
        for (auto& byte : data)
            byte = (uint8_t) random();

        // One header per started group of seven: 760 bytes need 109 headers, 869 bytes in all.
        // encode8to7 writes through a bare pointer, so the buffer must have its full size
        // beforehand.
        Bytes hostPacked (length + (length + 6) / 7);
        const auto written = encode8to7 (hostPacked.data(), data.data(), length);
        EXPECT_EQ (written, hostPacked.size()) << length;
        EXPECT_EQ (DeviceCodec::pack (data), hostPacked) << length;
        EXPECT_EQ (DeviceCodec::unpack (hostPacked.data(), hostPacked.size()), data) << length;
        EXPECT_EQ (DeviceCodec::crc32 (data), calculateCrc32 (data.data(), length)) << length;

        const auto value = (uint32_t) random();
        Bytes hostGroups, deviceGroups;
        appendUInt32As7Bit (hostGroups, value);
        DeviceCodec::put32 (deviceGroups, value);
        EXPECT_EQ (deviceGroups, hostGroups) << value;
    }
}
