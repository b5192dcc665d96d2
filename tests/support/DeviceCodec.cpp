/*
 * Turns numbers, text and blocks into the device's byte formats and back. The put functions append
 * to the caller's buffer, so a message is built by starting with maker, appending fields in order
 * and closing with ended. Reader walks a message with a cursor that moves only when a field fits;
 * it keeps a reference to the message, which must outlive it.
 */
#include "support/DeviceCodec.h"

void DeviceCodec::put14 (Bytes& out, uint32_t value)
{
    // 300 goes out as 2C 02 (2 * 128 + 44); bits above 13 are dropped.
    out.push_back ((uint8_t) (value & 0x7F));
    out.push_back ((uint8_t) ((value >> 7) & 0x7F));
}

void DeviceCodec::put32 (Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 28; shift += 7)
        out.push_back ((uint8_t) ((value >> shift) & 0x7F));
    // Four groups carry 28 bits, so 4 are left and the last byte stays below 0x10.
    out.push_back ((uint8_t) (value >> 28));
}

void DeviceCodec::put64 (Bytes& out, uint64_t value)
{
    for (int shift = 0; shift < 63; shift += 7)
        out.push_back ((uint8_t) ((value >> shift) & 0x7F));
    out.push_back ((uint8_t) (value >> 63));
}

void DeviceCodec::putBigEndian32 (Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((uint8_t) (value >> shift));
}

void DeviceCodec::putText (Bytes& out, const std::string& text, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back (i < text.size() ? (uint8_t) text[i] : 0);
}

DeviceCodec::Bytes DeviceCodec::pack (const Bytes& data)
{
    Bytes out;
    out.reserve (packedLength (data.size()));
    for (size_t start = 0; start < data.size(); start += 7)
    {
        // Kept as an index, which stays good if push_back moves the storage.
        const auto header = out.size();
        out.push_back (0);
        for (size_t k = 0; k < 7 && start + k < data.size(); ++k)
        {
            const auto byte = data[start + k];
            // 81 02 FF packs to 50 01 02 7F: bytes 0 and 2 have their top bit set, giving 0x40 |
            // 0x10.
            if ((byte & 0x80) != 0)
                out[header] |= (uint8_t) (0x40 >> k);
            out.push_back ((uint8_t) (byte & 0x7F));
        }
    }
    return out;
}

DeviceCodec::Bytes DeviceCodec::unpack (const uint8_t* packed, size_t length)
{
    Bytes out;
    for (size_t start = 0; start < length; start += 8)
    {
        const auto header = packed[start];
        // A last group of 4 packed bytes gives 3, and a header on its own gives none.
        for (size_t k = 0; k < 7 && start + 1 + k < length; ++k)
        {
            auto byte = (uint8_t) (packed[start + 1 + k] & 0x7F);
            if ((header & (0x40 >> k)) != 0)
                byte |= 0x80;
            out.push_back (byte);
        }
    }
    return out;
}

uint32_t DeviceCodec::crc32 (const uint8_t* data, size_t length)
{
    // Bit by bit rather than by table, so that it shares nothing with the host's.
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= data[i];
        // The byte enters at the low end and is shifted out to the right, so the polynomial is the
        // bit-reversed form.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return crc;
}

bool DeviceCodec::Reader::get14 (uint32_t& value)
{
    // Tested before anything is read, so a failed call leaves both the cursor and value as they
    // were.
    if (remaining() < 2)
        return false;
    value = (uint32_t) (data[pos] & 0x7F) | (uint32_t) (data[pos + 1] & 0x7F) << 7;
    pos += 2;
    return true;
}

bool DeviceCodec::Reader::get32 (uint32_t& value)
{
    if (remaining() < 5)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= (uint32_t) (data[pos + (size_t) i] & 0x7F) << (7 * i);
    // Only 4 bits are left of the 32; the mask ignores anything higher in the fifth byte.
    value |= (uint32_t) (data[pos + 4] & 0x0F) << 28;
    pos += 5;
    return true;
}

bool DeviceCodec::Reader::getSigned32 (int32_t& value)
{
    uint32_t bits = 0;
    if (!get32 (bits))
        return false;
    value = (int32_t) bits;
    return true;
}

bool DeviceCodec::Reader::getText (size_t width, std::string& text, bool* zeroTerminated)
{
    if (remaining() < width)
        return false;
    text.clear();
    bool terminated = false;
    for (size_t i = 0; i < width; ++i)
    {
        const auto byte = data[pos + i];
        if (byte == 0)
        {
            terminated = true;
            break;
        }
        text.push_back ((char) byte);
    }
    if (zeroTerminated != nullptr)
        *zeroTerminated = terminated;
    // Moves past the whole field even when the text ended early, so the next getter starts at the
    // next field.
    pos += width;
    return true;
}

bool DeviceCodec::Reader::getBytes (size_t count, Bytes& out)
{
    if (remaining() < count)
        return false;
    out.assign (data.begin() + (std::ptrdiff_t) pos, data.begin() + (std::ptrdiff_t) (pos + count));
    pos += count;
    return true;
}

bool DeviceCodec::Reader::skip (size_t count)
{
    if (remaining() < count)
        return false;
    pos += count;
    return true;
}

DeviceCodec::Bytes DeviceCodec::maker (std::initializer_list<uint8_t> command)
{
    Bytes bytes;
    bytes.reserve (5 + command.size());
    for (const auto byte : { 0xF0, 0x52, 0x00, 0x6E })
        bytes.push_back ((uint8_t) byte);
    for (const auto byte : command)
        bytes.push_back (byte);
    return bytes;
}

DeviceCodec::Bytes DeviceCodec::ended (Bytes bytes)
{
    bytes.push_back (0xF7);
    return bytes;
}
