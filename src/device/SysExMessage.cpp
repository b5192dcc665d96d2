/*
 * Keeps a message template and the bytes last filled into it or matched against it in one buffer,
 * with the placeholder positions stored apart. A fill cuts the buffer back to the template, writes
 * the placeholders, adds any trailing bytes and converts the result, which is where bytes above
 * 0x7F are refused. A match compares the fixed bytes first and captures only afterwards. The
 * readers then walk the buffer with a cursor owned by the caller, each checking its range through
 * one helper before touching a byte.
 */
#include "device/SysExMessage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
void refuseTextTooLong (size_t length, size_t fieldLength)
{
    // Without a 0 within its field the device would read on past the name.
    if (length >= fieldLength)
        throw std::runtime_error (
            "ERROR: Building SysEx message, text too long for its field, length: " + std::to_string (length) +
            ", most: " + std::to_string (fieldLength == 0 ? 0 : fieldLength - 1));
}
} // namespace

SysExMessage::SysExMessage (const std::vector<uint8_t>& bytesIn, bool hasTrailingDataIn, bool isSysExIn,
                            bool terminatedTextIn)
    : bytes (bytesIn)
    , templateLength (bytesIn.size())
    , hasTrailingData (hasTrailingDataIn)
    , isSysEx (isSysExIn)
    , terminatedText (terminatedTextIn)
{
    // The positions are recorded once because fills and matches overwrite the 0xFF markers. They
    // come out ascending, which fixedBytesEqual relies on: 01 FF 02 FF gives 1 and 3.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0xFF)
            placeholders.push_back ((uint32_t) i);
}

SysExMessage::~SysExMessage() = default;

juce::MidiMessage SysExMessage::toMidiMessage() const
{
    if (isSysEx)
    {
        // A byte with its top bit set would end or corrupt the message on the wire.
        const auto bad = std::find_if (bytes.begin(), bytes.end(), [] (uint8_t b) { return b >= 0x80; });
        if (bad != bytes.end())
            throw std::runtime_error ("ERROR: Building SysEx message, data byte above 0x7F at pos: " +
                                      std::to_string (bad - bytes.begin()) +
                                      ", value: " + std::to_string (*bad));

        // The data pointer of an empty vector may be null, so an empty message points at a real
        // byte with length 0.
        static const uint8_t none = 0;
        return juce::MidiMessage::createSysExMessage (bytes.empty() ? &none : bytes.data(),
                                                      (int) bytes.size());
    }

    // Only the status byte may have its top bit set; a data byte with it would read as a new status.
    const size_t sent = (templateLength == 2 || templateLength == 3) ? templateLength : 1;
    // Starts past the status byte. For a template of any other length `sent` is 1, so nothing is
    // checked beyond the one byte that goes out.
    for (size_t i = 1; i < sent; ++i)
        if (bytes[i] >= 0x80)
            throw std::runtime_error ("ERROR: Building short message, data byte above 0x7F at pos: " +
                                      std::to_string (i) + ", value: " + std::to_string (bytes[i]));

    if (templateLength == 3)
        return juce::MidiMessage (bytes[0], bytes[1], bytes[2]);
    if (templateLength == 2)
        return juce::MidiMessage (bytes[0], bytes[1]);
    return juce::MidiMessage (bytes.empty() ? 0 : bytes[0]);
}

juce::MidiMessage SysExMessage::fill (const std::string& text)
{
    // The number of placeholders is the field length here. Checking before the first write means a
    // refused text leaves the object as it was.
    if (terminatedText && !placeholders.empty())
        refuseTextTooLong (text.size(), placeholders.size());

    dropTrailingData();
    // Walks the placeholders, not the text, so a shorter text also clears what a longer one left
    // behind.
    for (size_t k = 0; k < placeholders.size(); ++k)
        bytes[placeholders[k]] = k < text.size() ? (uint8_t) text[k] : 0;
    return toMidiMessage();
}

juce::MidiMessage SysExMessage::fill (const std::vector<uint8_t>& data)
{
    dropTrailingData();
    for (size_t k = 0; k < placeholders.size(); ++k)
        bytes[placeholders[k]] = k < data.size() ? data[k] : 0;

    // With two placeholders, data 1 2 3 4 5 puts 1 and 2 into them and appends 3 4 5. The test
    // also keeps the begin iterator from being moved past the end.
    if (hasTrailingData && data.size() > placeholders.size())
        bytes.insert (bytes.end(), data.begin() + (std::ptrdiff_t) placeholders.size(), data.end());
    return toMidiMessage();
}

juce::MidiMessage SysExMessage::fill (const uint8_t* raw, size_t count)
{
    dropTrailingData();
    // A null pointer gives zeros in every placeholder, whatever the count says.
    for (size_t k = 0; k < placeholders.size(); ++k)
        bytes[placeholders[k]] = (raw != nullptr && k < count) ? raw[k] : 0;
    return toMidiMessage();
}

void SysExMessage::dropTrailingData()
{
    bytes.resize (templateLength);
}

std::vector<uint8_t> SysExMessage::terminatedTextField (const std::string& text, size_t fieldLength)
{
    // Must come before the copy, which has no bound of its own; it also leaves at least one of the
    // zeros below in place.
    refuseTextTooLong (text.size(), fieldLength);
    std::vector<uint8_t> field (fieldLength, 0);
    std::copy (text.begin(), text.end(), field.begin());
    return field;
}

uint32_t SysExMessage::dataStart() const
{
    if (hasTrailingData)
        return (uint32_t) templateLength;
    return placeholders.empty() ? 0 : placeholders.front();
}

bool SysExMessage::match (const juce::MidiMessage& message)
{
    if (message.isSysEx())
    {
        // JUCE counts the data without F0 and F7, which is how the template is stored too.
        const int size = message.getSysExDataSize();
        if (size < 0)
            return false;
        const auto n = (size_t) size;
        // A four-byte template takes four or more bytes with trailing data, and exactly four
        // without.
        if (hasTrailingData ? n < templateLength : n != templateLength)
            return false;
        return matchBytes (message.getSysExData(), n);
    }

    if (isSysEx)
        return false;

    // The raw bytes include the status byte, as the template of a short message does. A longer
    // message passes, but only templateLength bytes are compared.
    const int size = message.getRawDataSize();
    if (size < 0 || (size_t) size < templateLength)
        return false;
    return matchBytes (message.getRawData(), (size_t) size);
}

bool SysExMessage::matchBytes (const uint8_t* data, size_t n)
{
    if (n < templateLength || (data == nullptr && n > 0))
        return false;

    // Has to precede the capture: a mismatch must return with the bytes of the last match still
    // intact.
    if (!fixedBytesEqual (data))
        return false;

    for (const auto p : placeholders)
        bytes[p] = data[p];

    if (hasTrailingData)
    {
        // Sets the exact new length, so a shorter reply leaves no tail of a longer earlier one.
        bytes.resize (n);
        std::copy (data + templateLength, data + n, bytes.begin() + (std::ptrdiff_t) templateLength);
    }
    return true;
}

bool SysExMessage::fixedBytesEqual (const uint8_t* other) const
{
    // Placeholders are ascending, so one walk compares every fixed byte.
    auto next = placeholders.begin();
    // For the template 10 FF 20, a received 10 55 20 is equal: index 1 is skipped, and matchBytes
    // captures 55 there. Values already captured in this object's placeholders therefore never
    // affect a later comparison.
    for (size_t i = 0; i < templateLength; ++i)
    {
        if (next != placeholders.end() && *next == i)
        {
            ++next;
            continue;
        }
        if (bytes[i] != other[i])
            return false;
    }
    return true;
}

bool SysExMessage::operator== (const SysExMessage& other) const
{
    // Equal template lengths also ensure that the other buffer is long enough for the walk below.
    if (templateLength != other.templateLength || placeholders != other.placeholders)
        return false;

    return fixedBytesEqual (other.bytes.data());
}

void SysExMessage::require (const char* kind, uint32_t pos, size_t width) const
{
    // Summed wide so that a cursor near the top of its range cannot wrap round.
    const auto end = (unsigned long long) pos + (unsigned long long) width;
    // The position reported is the end of the attempted read: four bytes at 6 in an eight-byte
    // message give pos 10, data size 8. Ending exactly at the size is allowed.
    if (end > bytes.size())
        throw std::runtime_error (std::string ("ERROR: Fetching ") + kind + " from message at pos: " +
                                  std::to_string (end) + ", data size: " + std::to_string (bytes.size()));
}

void SysExMessage::fetchData (uint32_t& pos, size_t n, uint8_t* dst) const
{
    require ("DATA", pos, n);
    // Skipping an empty read keeps memcpy from being given a null pointer.
    if (n > 0)
        std::memcpy (dst, bytes.data() + pos, n);
    pos += (uint32_t) n;
}

std::string SysExMessage::fetchString (uint32_t& pos, size_t n) const
{
    require ("STRING", pos, n);
    const auto first = bytes.begin() + pos;
    // The search stops at the field's end, so a field without a 0 byte yields all n characters.
    const auto last = std::find (first, first + (std::ptrdiff_t) n, uint8_t (0));
    std::string text (first, last);
    pos += (uint32_t) n;
    return text;
}

uint32_t SysExMessage::fetchUint32 (uint32_t& pos) const
{
    require ("uint32_t", pos, 4);
    const uint8_t* b = bytes.data() + pos;
    // Each byte is widened before its shift, so that a top bit does not land in the sign of an
    // int; 00 01 02 03 reads as 0x00010203.
    const uint32_t value = (uint32_t) b[0] << 24 | (uint32_t) b[1] << 16 | (uint32_t) b[2] << 8 | b[3];
    pos += 4;
    return value;
}

uint32_t SysExMessage::fetchUint16L7 (uint32_t& pos) const
{
    require ("UINT16_L7", pos, 2);
    const uint8_t* b = bytes.data() + pos;
    // Reverses appendUInt14As7Bit: 2C 02 gives 44 + 2 * 128 = 300.
    const uint32_t value = (uint32_t) (b[0] & 0x7F) | (uint32_t) (b[1] & 0x7F) << 7;
    pos += 2;
    return value;
}

uint32_t SysExMessage::fetchUint32L7 (uint32_t& pos) const
{
    require ("UINT32_L7", pos, 5);
    const uint8_t* b = bytes.data() + pos;
    // The fifth byte needs no mask, because the shift by 28 pushes all but its low four bits out
    // of the 32. The sign bits written by appendInt32As7Bit vanish that way, and -1 comes back as
    // 0xFFFFFFFF.
    const uint32_t value = (uint32_t) (b[0] & 0x7F) | (uint32_t) (b[1] & 0x7F) << 7 |
                           (uint32_t) (b[2] & 0x7F) << 14 | (uint32_t) (b[3] & 0x7F) << 21 |
                           (uint32_t) b[4] << 28;
    pos += 5;
    return value;
}

uint64_t SysExMessage::fetchUint64L7 (uint32_t& pos) const
{
    require ("UINT64_L7", pos, 10);
    const uint8_t* b = bytes.data() + pos;
    uint64_t value = 0;
    // Nine groups of seven fill bits 0 to 62, leaving a single bit for the tenth byte.
    for (int k = 0; k < 9; ++k)
        value |= (uint64_t) (b[k] & 0x7F) << (7 * k);
    value |= (uint64_t) (b[9] & 0x01) << 63;
    pos += 10;
    return value;
}

uint8_t SysExMessage::readUint7 (uint32_t& pos) const
{
    require ("UINT7", pos, 1);
    // The cursor moves only after require has passed, so a failed read can be retried from the
    // same place.
    return bytes[pos++] & 0x7F;
}

uint8_t SysExMessage::readUint8 (uint32_t& pos) const
{
    require ("uint8_t", pos, 1);
    return bytes[pos++];
}

uint8_t SysExMessage::byteAt (size_t i) const
{
    // Reports i + 1, the end of a one-byte read, to agree with the positions that require reports.
    if (i >= bytes.size())
        throw std::runtime_error ("ERROR: Fetching BYTE from message at pos: " + std::to_string (i + 1) +
                                  ", data size: " + std::to_string (bytes.size()));
    return bytes[i];
}

uint32_t SysExMessage::placeholderPosition (int i) const
{
    // The sign is tested first, since a negative index cast to size_t would become a huge one.
    if (i < 0 || (size_t) i >= placeholders.size())
        return 0;
    return placeholders[(size_t) i];
}
