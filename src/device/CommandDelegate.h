#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Where the command queue's outgoing messages go: the device link, which hands them to its MIDI output.
    Called from the queue's worker and from its sender thread, one message at a time.
*/
class CommandDelegate
{
public:
    CommandDelegate() = default;
    virtual ~CommandDelegate() = default;

    /** Sends one message to the device. */
    virtual void sendMidi (const juce::MidiMessage& message) = 0;
};
