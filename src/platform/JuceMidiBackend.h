#pragma once

#include "platform/MidiBackend.h"

/**
    The system's MIDI ports through JUCE's juce::MidiInput and juce::MidiOutput, found and opened by
    device identifier.
*/
class JuceMidiBackend : public MidiBackend
{
public:
    std::vector<PortInfo> getInputPorts() override;
    std::vector<PortInfo> getOutputPorts() override;
    std::unique_ptr<InputPort> openInput (const std::string& identifier,
                                          juce::MidiInputCallback* callback) override;
    std::unique_ptr<OutputPort> openOutput (const std::string& identifier) override;
};
