/*
 * Converts between hex text and JUCE MIDI messages, copying the raw bytes in both directions.
 */
#include "support/MidiBytes.h"

juce::MidiMessage midiFromHex (const std::string& hex)
{
    const Bytes raw = hexBytes (hex);
    return juce::MidiMessage (raw.data(), (int) raw.size());
}

Bytes rawBytesOf (const juce::MidiMessage& message)
{
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}
