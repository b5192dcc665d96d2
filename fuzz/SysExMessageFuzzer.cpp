// Device messages: a template taken from the input is filled and matched against a received
// message taken from the rest, and the matched message is read with every reader.

#include "device/SysExMessage.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace
{
// Takes read positions straight from the input, so they run from 0 to 255 and may lie past the end
// of the message. The index i picks the reader, so six consecutive cursors exercise all six kinds.
void readAll (const SysExMessage& message, const uint8_t* cursors, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t pos = cursors[i];
        const uint32_t before = pos;
        try
        {
            switch (i % 6)
            {
                case 0:
                    message.fetchString (pos, cursors[(i + 1) % count] % 16);
                    break;
                case 1:
                    message.fetchUint32 (pos);
                    break;
                case 2:
                    message.fetchUint16L7 (pos);
                    break;
                case 3:
                    message.fetchUint32L7 (pos);
                    break;
                case 4:
                    message.fetchUint64L7 (pos);
                    break;
                default:
                {
                    // Lengths are taken modulo 16, so at most 15 bytes are asked for and the
                    // buffer holds them.
                    uint8_t buffer[16];
                    message.fetchData (pos, cursors[(i + 1) % count] % 16, buffer);
                }
            }
        }
        catch (const std::runtime_error&)
        {
            if (pos != before)
                __builtin_trap(); // a failed read leaves the cursor alone
        }
    }

    // These positions all lie inside the message and no try surrounds the calls, so an exception
    // from any of them ends the run as a finding.
    for (uint32_t pos = 0; pos < message.bytes.size(); ++pos)
    {
        uint32_t cursor = pos;
        message.readUint7 (cursor);
        cursor = pos;
        message.readUint8 (cursor);
        message.byteAt (pos);
    }
    // Two indices at the edges, the placeholder count itself and -1, must also return without
    // throwing.
    message.placeholderPosition ((int) message.placeholders.size());
    message.placeholderPosition (-1);
    message.dataStart();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;

    const bool trailing = (data[0] & 1) != 0;
    const bool sysEx = (data[0] & 2) != 0;
    // At most 23 bytes, and never more than follow the two header bytes. With size 10 and data[1]
    // = 30, 30 % 24 gives 6, so bytes 2 to 7 form the template and the last two are the rest.
    const size_t templateLength = std::min<size_t> (data[1] % 24, size - 2);
    const std::vector<uint8_t> templateBytes (data + 2, data + 2 + templateLength);
    const std::vector<uint8_t> rest (data + 2 + templateLength, data + size);

    const SysExMessage shared (templateBytes, trailing, sysEx);

    // A SysEx message with a byte of 0x80 or more is refused with std::runtime_error.
    SysExMessage filled (shared);
    // Swallows std::runtime_error alone; any other exception escapes to the fuzzer. The three
    // fills share one object, so each later one starts from whatever the earlier ones left.
    const auto refused = [] (auto&& build)
    {
        try
        {
            build();
        }
        catch (const std::runtime_error&)
        {
        }
    };
    refused ([&] { filled.fill (rest); });
    refused ([&] { filled.fill (std::string (rest.begin(), rest.end())); });
    refused ([&] { filled.fill (rest.data(), rest.size()); });

    SysExMessage received (shared);
    const bool matched = received.matchBytes (rest.data(), rest.size());
    if (matched && !(received == shared))
        __builtin_trap(); // a match keeps the fixed bytes

    if (!rest.empty())
    {
        SysExMessage viaMidi (shared);
        // A plain MIDI message must start with a status byte, 0x80 or above. For other input the
        // match is skipped and the unmatched copy is still read below.
        if (sysEx || rest[0] >= 0x80)
        {
            // JUCE adds the F0 and F7 around the SysEx bytes itself; a plain message is cut to
            // three bytes.
            const auto message =
                sysEx ? juce::MidiMessage::createSysExMessage (rest.data(), (int) rest.size())
                      : juce::MidiMessage (rest.data(), (int) std::min<size_t> (rest.size(), 3));
            viaMidi.match (message);
        }
        readAll (viaMidi, rest.data(), std::min<size_t> (rest.size(), 32));
    }

    // Read whether or not the match succeeded, with the header bytes serving as cursors too.
    readAll (received, data, std::min<size_t> (size, 32));
    return 0;
}
