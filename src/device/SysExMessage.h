#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/**
    One device message: a template whose 0xFF bytes are placeholders, and, once filled or matched, the
    bytes of the message built from it or received against it.

    As a request it is filled with parameter bytes and turned into a juce::MidiMessage; as a reply it is
    matched against incoming messages, keeps the bytes of the last match and is read with a cursor. Fill
    and match change the object, so only copies of the shared templates are filled or matched.

    Every reader is bounded by the bytes held: one that would read past the end throws
    std::runtime_error ("ERROR: Fetching <kind> from message at pos: <end>, data size: <size>") and
    leaves the cursor where it was. An outgoing message is refused with std::runtime_error rather than
    sent malformed: a SysEx message whose bytes are not all 7-bit ("ERROR: Building SysEx message, data
    byte above 0x7F at pos: <i>, value: <v>"), a short message whose data bytes are not ("ERROR: Building
    short message, data byte above 0x7F at pos: <i>, value: <v>"), and a text too long for a
    zero-terminated field ("ERROR: Building SysEx message, text too long for its field, length: <n>,
    most: <m>").

    Every fill starts from the template: what an earlier fill or match left in the placeholders or as
    trailing data never goes out with a later message.

    No lock: a message is filled, matched or read by one thread at a time.
*/
class SysExMessage
{
public:
    /** Copies the bytes (without F0/F7 framing); every 0xFF becomes a placeholder. With
        terminatedText the placeholders are one text field that must end in a 0 byte (a device file
        name: 13 bytes, at most 12 characters). */
    SysExMessage (const std::vector<uint8_t>& bytes, bool hasTrailingData, bool isSysEx,
                  bool terminatedText = false);

    SysExMessage (const SysExMessage&) = default;
    SysExMessage (SysExMessage&&) = default;
    SysExMessage& operator= (const SysExMessage&) = default;
    SysExMessage& operator= (SysExMessage&&) = default;
    virtual ~SysExMessage();

    /** SysEx: F0, all of `bytes` (trailing data included), F7. Short message: two or three bytes when
        the template is that long, otherwise the first byte alone. Throws std::runtime_error when a
        SysEx message holds a byte of 0x80 or more, or a short message a data byte of 0x80 or more. */
    juce::MidiMessage toMidiMessage() const;

    /** Placeholder k takes character k of the text, 0 past its end; surplus characters are ignored,
        except in a terminated text field, which refuses a text that leaves no placeholder for its 0.
        Trailing data of an earlier fill goes. */
    juce::MidiMessage fill (const std::string& text);

    /** Placeholder k takes data byte k, 0 past its end. With trailing data, the bytes left over follow
        the template (the template alone when none are left); without, they are ignored. */
    juce::MidiMessage fill (const std::vector<uint8_t>& data);

    /** Placeholder k takes raw[k] while k < count, 0 beyond; never reads more than count bytes.
        Trailing data of an earlier fill goes. */
    juce::MidiMessage fill (const uint8_t* raw, size_t count);

    template <size_t N>
    juce::MidiMessage fill (const uint8_t (&raw)[N])
    {
        return fill (raw, N);
    }

    /** Where the payload begins: the template length with trailing data, else the first placeholder,
        else 0. */
    uint32_t dataStart() const;

    /** Compares the message with the template outside its placeholders and, on success, captures the
        placeholder and trailing bytes. Never throws; an unmatched message leaves the object unchanged. */
    bool match (const juce::MidiMessage& message);

    /** The comparison and capture step of `match` over n received bytes; false when n is shorter than
        the template. */
    bool matchBytes (const uint8_t* data, size_t n);

    /** Same template length, same placeholder positions and equal fixed bytes; placeholder and
        trailing bytes are not compared. */
    bool operator== (const SysExMessage& other) const;

    // Readers at a cursor; each advances pos past what it read.
    void fetchData (uint32_t& pos, size_t n, uint8_t* dst) const;
    /** The characters of an n-byte field up to its first 0 byte; pos advances by n. */
    std::string fetchString (uint32_t& pos, size_t n) const;
    /** Big-endian, eight bits a byte. */
    uint32_t fetchUint32 (uint32_t& pos) const;
    /** 14 bits in two 7-bit groups, least significant first. */
    uint32_t fetchUint16L7 (uint32_t& pos) const;
    /** 32 bits in five 7-bit groups, least significant first; the fifth group gives bits 28 to 31. */
    uint32_t fetchUint32L7 (uint32_t& pos) const;
    /** 64 bits in ten 7-bit groups, least significant first; the tenth gives bit 63. */
    uint64_t fetchUint64L7 (uint32_t& pos) const;
    /** One byte masked to seven bits. */
    uint8_t readUint7 (uint32_t& pos) const;
    uint8_t readUint8 (uint32_t& pos) const;
    /** The byte at index i, without a cursor. */
    uint8_t byteAt (size_t i) const;

    /** The i-th placeholder position; 0 when i is out of range. */
    uint32_t placeholderPosition (int i) const;

    /** text as a field of fieldLength bytes, zero-padded so that it always ends in a 0 byte: how a
        device file name goes into its 13-byte field in request data. Throws std::runtime_error when
        the text has fieldLength characters or more. */
    static std::vector<uint8_t> terminatedTextField (const std::string& text, size_t fieldLength);

    std::vector<uint8_t> bytes;
    size_t templateLength = 0;
    std::vector<uint32_t> placeholders;
    bool hasTrailingData = false;
    bool isSysEx = true;
    bool terminatedText = false;

private:
    /** Whether other holds this object's bytes at every position below templateLength that is not a
        placeholder; other must hold at least templateLength bytes. */
    bool fixedBytesEqual (const uint8_t* other) const;

    void require (const char* kind, uint32_t pos, size_t width) const;

    /** Back to the template's length: trailing bytes of an earlier fill or match go. */
    void dropTrailingData();
};
