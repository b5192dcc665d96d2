#pragma once

#include "support/FixtureBytes.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A MIDI message from its wire bytes in hex ("F0 52 00 6E ... F7", or a short message). */
juce::MidiMessage midiFromHex (const std::string& hex);

/** The message's bytes as the wire carries them (F0 ... F7 for System Exclusive). */
Bytes rawBytesOf (const juce::MidiMessage& message);
