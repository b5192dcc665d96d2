#pragma once

#include "device/CommandManager.h"
#include "support/SimulatedDevice.h"

/** A command queue wired to a simulated device: what the queue sends reaches the device, and what the
    device sends arrives as the queue's MIDI input, on the device's delivery thread. */
class CommandLink : public CommandDelegate
{
public:
    CommandLink()
    {
        manager.add (this);
        device.setSink ([this] (const juce::MidiMessage& message)
                        { manager.handleIncomingMidiMessage (nullptr, message); });
    }

    ~CommandLink() override
    {
        // Neither side may reach the other once its destruction begins.
        manager.remove (this);
        device.stop();
    }

    void sendMidi (const juce::MidiMessage& message) override { device.receive (message); }

    CommandManager manager;
    SimulatedDevice device;
};

/** The bytes of a MIDI message as the wire carries them (F0 ... F7 for SysEx). */
inline SimulatedDevice::Bytes wireBytes (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return SimulatedDevice::Bytes (data, data + message.getRawDataSize());
}
