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
    leaves the cursor where it was. An outgoing SysEx message whose bytes are not all 7-bit is refused
    with std::runtime_error rather than sent malformed.

    No lock: a message is filled, matched or read by one thread at a time.
*/
class SysExMessage
{
public:
    /** Copies the bytes (without F0/F7 framing); every 0xFF becomes a placeholder. */
    SysExMessage (const std::vector<uint8_t>& bytes, bool hasTrailingData, bool isSysEx);

    SysExMessage (const SysExMessage&) = default;
    SysExMessage (SysExMessage&&) = default;
    SysExMessage& operator= (const SysExMessage&) = default;
    SysExMessage& operator= (SysExMessage&&) = default;
    virtual ~SysExMessage();

    /** SysEx: F0, all of `bytes` (trailing data included), F7. Short message: two or three bytes when
        the template is that long, otherwise the first byte alone. Throws std::runtime_error when a
        SysEx message holds a byte of 0x80 or more. */
    juce::MidiMessage toMidiMessage() const;

    /** Placeholder k takes character k of the text, 0 past its end; surplus characters are ignored. */
    juce::MidiMessage fill (const std::string& text);

    /** Placeholder k takes data byte k, 0 past its end. With trailing data, the bytes left over follow
        the template (the template alone when none are left); without, they are ignored. */
    juce::MidiMessage fill (const std::vector<uint8_t>& data);

    /** Placeholder k takes raw[k] while k < count, 0 beyond; never reads more than count bytes. */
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

    std::vector<uint8_t> bytes;
    size_t templateLength = 0;
    std::vector<uint32_t> placeholders;
    bool hasTrailingData = false;
    bool isSysEx = true;

private:
    /** Whether other holds this object's bytes at every position below templateLength that is not a
        placeholder; other must hold at least templateLength bytes. */
    bool fixedBytesEqual (const uint8_t* other) const;

    void require (const char* kind, uint32_t pos, size_t width) const;
};
