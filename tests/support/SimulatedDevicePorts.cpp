/*
 * Connects a simulated device to a virtual MIDI backend under one port name. Device replies go
 * through the sink to the plugged input, and host messages reach the device through the output's
 * receiver. The sink looks the input's id up for each message, so ports can be replugged without
 * setting it again.
 */
#include "support/SimulatedDevicePorts.h"

SimulatedDevicePorts::SimulatedDevicePorts (VirtualMidiBackend& b, SimulatedDevice& d, std::string portName)
    : backend (b)
    , device (d)
    , name (std::move (portName))
{
    device.setSink (
        [this] (const juce::MidiMessage& message)
        {
            const auto id = inputId();
            // With no input plugged, the reply is discarded.
            if (!id.empty())
                backend.sendToHost (id, message);
        });
}

SimulatedDevicePorts::~SimulatedDevicePorts()
{
    unplug();
    // Waits for a delivery to the sink under way, which uses this object.
    device.setSink ({});
}

void SimulatedDevicePorts::plug (bool withInput, bool withOutput)
{
    unplug();

    std::string in, out;
    if (withInput)
        in = backend.plugInput (name);
    if (withOutput)
    {
        out = backend.plugOutput (name);
        auto* target = &device;
        backend.setReceiver (out, [target] (const juce::MidiMessage& message) { target->receive (message); });
    }

    std::lock_guard<std::mutex> guard (lock);
    input = in;
    output = out;
}

void SimulatedDevicePorts::unplug()
{
    std::string in, out;
    {
        // The ids are taken out under the lock, but the backend is called without it, because the
        // sink needs the same lock in inputId().
        std::lock_guard<std::mutex> guard (lock);
        in = std::move (input);
        out = std::move (output);
        input.clear();
        output.clear();
    }

    if (!in.empty())
        backend.unplug (in);
    if (!out.empty())
        backend.unplug (out);
}

std::string SimulatedDevicePorts::inputId() const
{
    std::lock_guard<std::mutex> guard (lock);
    return input;
}

std::string SimulatedDevicePorts::outputId() const
{
    std::lock_guard<std::mutex> guard (lock);
    return output;
}
