/*
 * Checks the byte codecs against results worked out by hand: 8-bit data packed into 7-bit groups,
 * a CRC-32 and the 7-bit number appenders. Small helpers size the buffers around the pointer-based
 * calls, so the tests can compare whole byte vectors. One table drives the encoder and both
 * decoders, and random data then covers lengths around the group borders. The last test reads
 * appended numbers back through the message class.
 */
#include "device/SysExCodecs.h"
#include "device/SysExMessage.h"

#include "support/MidiBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
Bytes encode (const Bytes& src)
{
    // One header byte per started group of seven: 8 bytes need 8 + 14 / 7 = 10, one byte needs 2
    // and none needs 0.
    Bytes out (src.size() + (src.size() + 6) / 7);
    const auto written = encode8to7 (out.data(), src.data(), src.size());
    EXPECT_EQ (written, out.size());
    return out;
}

Bytes decode (const Bytes& packed)
{
    // Unpacking drops the headers, so the packed size is room enough; the returned count then
    // trims the rest. 00 01 02 03 comes back as three bytes.
    Bytes out (packed.size());
    out.resize (decode7to8 (out.data(), packed.data(), packed.size()));
    return out;
}

Bytes decodeSized (const Bytes& packed, size_t decodedLength)
{
    Bytes out (decodedLength);
    decode7to8Sized (out.data(), packed.data(), decodedLength);
    return out;
}

Bytes randomBytes (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    Bytes out (n);
    for (auto& b : out)
        b = (uint8_t) rng();
    return out;
}

struct PackCase
{
    const char* what;
    const char* plain;
    const char* packed;
};

// Worked out by hand: header bit 0x40 >> k carries the top bit of byte k of each group of seven.
const std::vector<PackCase> packCases = {
    { "nothing", "", "" },
    { "one byte with its top bit", "80", "40 00" },
    { "one byte of all ones", "FF", "40 7F" },
    { "seven top bits fill the header", "80 80 80 80 80 80 80", "7F 00 00 00 00 00 00 00" },
    { "7-bit bytes pass with a zero header", "01 02 03", "00 01 02 03" },
    { "first and fourth byte high", "F0 12 34 F7", "48 70 12 34 77" },
    { "a full group and a group of one", "01 82 03 84 05 86 07 88", "2A 01 02 03 04 05 06 07 40 08" },
    { "seventh byte's top bit in header bit 0", "00 00 00 00 00 00 81", "01 00 00 00 00 00 00 01" },
};
} // namespace

TEST (Codecs, Encode8to7GivesTheWorkedOutBytes)
{
    for (const auto& c : packCases)
    {
        SCOPED_TRACE (c.what);
        // In F0 12 34 F7, bytes 0 and 3 have their top bit set, so the header is 0x40 | 0x08 =
        // 0x48 and the data follow without that bit: 70 12 34 77.
        EXPECT_EQ (encode (hexBytes (c.plain)), hexBytes (c.packed));
    }
}

TEST (Codecs, BothDecodersGiveBackTheWorkedOutBytes)
{
    for (const auto& c : packCases)
    {
        SCOPED_TRACE (c.what);
        const Bytes plain = hexBytes (c.plain);
        EXPECT_EQ (decode (hexBytes (c.packed)), plain);
        EXPECT_EQ (decodeSized (hexBytes (c.packed), plain.size()), plain);
    }
}

TEST (Codecs, DecodeOfALoneHeaderWritesNothing)
{
    EXPECT_TRUE (decode (hexBytes ("40")).empty());
    // The full group gives its seven bytes; the last header, 40, marks a byte that does not
    // follow, so it adds nothing.
    EXPECT_EQ (decode (hexBytes ("00 01 02 03 04 05 06 07 40")), hexBytes ("01 02 03 04 05 06 07"));
}

TEST (Codecs, SizedDecodeStopsAtTheLengthAsked)
{
    // Exactly the four packed bytes that three output bytes need, on the heap so that reading
    // further would be caught by the address sanitiser.
    const Bytes packed = hexBytes ("2A 01 02 03");
    // The filler shows that nothing is written past the third byte. Header 2A marks bytes 1, 3 and
    // 5, but of these just byte 1 is asked for: 02 becomes 82.
    Bytes out (5, 0xEE);
    decode7to8Sized (out.data(), packed.data(), 3);
    EXPECT_EQ (out, hexBytes ("01 82 03 EE EE"));
}

TEST (Codecs, PackedFormRoundTripsForEveryLength)
{
    for (size_t n : { 0u, 1u, 6u, 7u, 8u, 13u, 14u, 15u, 63u, 64u, 65u, 1000u, 4099u })
    {
        SCOPED_TRACE (n);
        const Bytes plain = randomBytes (n, (unsigned) n + 1);
        const Bytes packed = encode (plain);
        EXPECT_EQ (packed.size(), n + (n + 6) / 7);
        for (const auto b : packed)
            ASSERT_LT (b, 0x80) << "packed data must be 7-bit";
        EXPECT_EQ (decode (packed), plain);
        EXPECT_EQ (decodeSized (packed, n), plain);
    }
}

TEST (Codecs, Crc32IsTheReflectedCrcWithoutFinalComplement)
{
    struct CrcCase
    {
        std::string data;
        uint32_t crc;
    };
    // Without the final complement the result is the inverse of the common one: 0xCBF43926 ^
    // 0xFFFFFFFF = 0x340BC6D9. With no data the start value, all ones, comes out.
    const std::vector<CrcCase> cases = {
        { "", 0xFFFFFFFFu },
        { "123456789", 0x340BC6D9u },           // the common CRC-32 of it is 0xCBF43926
        { std::string (1, '\0'), 0x2DFD1072u }, // the common CRC-32 of one zero byte is 0xD202EF8D
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.data);
        EXPECT_EQ (calculateCrc32 ((const uint8_t*) c.data.data(), c.data.size()), c.crc);
    }
}

TEST (Codecs, AppendersWriteSevenBitGroupsLowFirst)
{
    struct AppendCase
    {
        const char* what;
        std::function<void (Bytes&)> append;
        const char* expected;
    };
    // 0x12345678 splits from the low end into 78, 2C, 51, 11 and 01. For all ones the fifth group
    // holds the four bits left, 0F, when unsigned, and 7F when the sign is carried on.
    const std::vector<AppendCase> cases = {
        { "32-bit value", [] (Bytes& b) { appendUInt32As7Bit (b, 0x12345678u); }, "78 2C 51 11 01" },
        { "32-bit all ones", [] (Bytes& b) { appendUInt32As7Bit (b, 0xFFFFFFFFu); }, "7F 7F 7F 7F 0F" },
        { "14-bit value", [] (Bytes& b) { appendUInt14As7Bit (b, 300); }, "2C 02" },
        { "14-bit keeps only 14 bits", [] (Bytes& b) { appendUInt14As7Bit (b, 0x1C000 | 5); }, "05 00" },
        { "signed -1", [] (Bytes& b) { appendInt32As7Bit (b, -1); }, "7F 7F 7F 7F 7F" },
        { "signed -4", [] (Bytes& b) { appendInt32As7Bit (b, -4); }, "7C 7F 7F 7F 7F" },
        { "signed positive", [] (Bytes& b) { appendInt32As7Bit (b, 0x12345678); }, "78 2C 51 11 01" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bytes out = { 0xAA };
        c.append (out);
        EXPECT_EQ (out, hexBytes (std::string ("AA ") + c.expected)) << "appends after what is there";
    }
}

TEST (Codecs, AppendedValuesReadBackThroughTheMessageReaders)
{
    for (const int32_t v : { 0, 1, -1, -4, 127, 128, 0x7FFFFFFF, (int32_t) 0x80000000, -123456 })
    {
        SCOPED_TRACE (v);
        Bytes data;
        appendUInt32As7Bit (data, (uint32_t) v);
        appendInt32As7Bit (data, v);
        appendUInt14As7Bit (data, (uint32_t) v & 0x3FFF);
        const SysExMessage message (data, false, true);

        uint32_t pos = 0;
        // The signed and unsigned forms of -1 end in 7F and 0F, yet both read back as 0xFFFFFFFF.
        // The reads advance pos by 5 + 5 + 2 = 12.
        EXPECT_EQ (message.fetchUint32L7 (pos), (uint32_t) v);
        EXPECT_EQ (message.fetchUint32L7 (pos), (uint32_t) v);
        EXPECT_EQ (message.fetchUint16L7 (pos), (uint32_t) v & 0x3FFF);
        EXPECT_EQ (pos, 12u);
    }
}
