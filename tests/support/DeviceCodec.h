#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

/**
    The simulated device's own number and block encodings, written from its side of the link and apart
    from the host's codecs, so that a fault in those shows up as a disagreement instead of hiding.

    Numbers travel as 7-bit groups, least significant first: 14-bit values in two bytes, 32-bit values in
    five (the fifth holding bits 28 to 31), 64-bit values in ten (the tenth holding bit 63). Blocks travel
    packed 8-to-7: each group of up to seven bytes becomes a byte of their top bits (0x40 for the first
    down to 0x01 for the seventh) followed by their low seven bits. The checksum is the reflected CRC-32 of
    polynomial 0xEDB88320, preset 0xFFFFFFFF, without a final complement ("123456789" gives 0x340BC6D9).

    Stateless; safe on any thread.

    @code
    DeviceCodec::Bytes out;
    DeviceCodec::put32 (out, 760);              // 78 05 00 00 00
    const auto packed = DeviceCodec::pack (data);
    DeviceCodec::put32 (out, DeviceCodec::crc32 (data));

    DeviceCodec::Reader in (message, 6);      // a cursor at byte 6
    uint32_t handle = 0;
    if (!in.get32 (handle)) ... // too short
    @endcode
*/
class DeviceCodec
{
public:
    using Bytes = std::vector<uint8_t>;

    static void put14 (Bytes& out, uint32_t value);
    static void put32 (Bytes& out, uint32_t value);
    /** The 32-bit pattern of a signed value; -1 gives 7F 7F 7F 7F 0F. */
    static void putSigned32 (Bytes& out, int32_t value) { put32 (out, (uint32_t) value); }
    static void put64 (Bytes& out, uint64_t value);
    /** Four 8-bit bytes, most significant first. Each must be below 0x80 to travel in SysEx. */
    static void putBigEndian32 (Bytes& out, uint32_t value);
    /** The text in a field of width bytes: cut to it, padded with zero bytes. */
    static void putText (Bytes& out, const std::string& text, size_t width);

    static size_t packedLength (size_t length) { return length + (length + 6) / 7; }
    static Bytes pack (const Bytes& data);
    /** Unpacks a whole packed run: 7 bytes per full group of eight, the header of a shorter last group
        dropped. */
    static Bytes unpack (const uint8_t* packed, size_t packedLength);

    /** F0 52 00 6E and the command bytes: the start of a message of the device; `ended` closes it with
        F7. */
    static Bytes maker (std::initializer_list<uint8_t> command);
    static Bytes ended (Bytes bytes);

    static uint32_t crc32 (const uint8_t* data, size_t length);
    static uint32_t crc32 (const Bytes& data) { return crc32 (data.data(), data.size()); }

    /** A cursor over a message; every getter fails (false, nothing consumed) when too few bytes are
        left. */
    class Reader
    {
    public:
        Reader (const Bytes& bytes, size_t position)
            : data (bytes)
            , pos (position)
        {
        }

        bool get14 (uint32_t& value);
        bool get32 (uint32_t& value);
        bool getSigned32 (int32_t& value);
        /** A text field of width bytes, up to its first zero byte; zeroTerminated is false when the
            field holds none. */
        bool getText (size_t width, std::string& text, bool* zeroTerminated = nullptr);
        bool getBytes (size_t count, Bytes& out);
        bool skip (size_t count);

        size_t position() const { return pos; }
        size_t remaining() const { return pos < data.size() ? data.size() - pos : 0; }

    private:
        const Bytes& data;
        size_t pos;
    };
};
