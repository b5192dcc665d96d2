/*
 * Lists JUCE's MIDI devices as plain name and identifier pairs and opens one of them by that
 * identifier. A caller takes an identifier from a list, passes it to the matching open call and
 * gets a thin wrapper that owns the JUCE device and forwards to it. An empty identifier or a
 * device JUCE fails to open gives null, so a wrapper never holds a null device.
 */
#include "platform/JuceMidiBackend.h"

namespace
{
std::vector<MidiBackend::PortInfo> toPortInfos (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<MidiBackend::PortInfo> ports;
    ports.reserve ((size_t) devices.size());
    for (const auto& device : devices)
        ports.push_back ({ device.name.toStdString(), device.identifier.toStdString() });
    return ports;
}

class JuceInputPort : public MidiBackend::InputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> in)
        : input (std::move (in))
    {
    }

    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    // Sole owner of the device: destroying the port closes it.
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutputPort : public MidiBackend::OutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> out)
        : output (std::move (out))
    {
    }

    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }
    void stopBackgroundThread() override { output->stopBackgroundThread(); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

std::vector<MidiBackend::PortInfo> JuceMidiBackend::getInputPorts()
{
    return toPortInfos (juce::MidiInput::getAvailableDevices());
}

std::vector<MidiBackend::PortInfo> JuceMidiBackend::getOutputPorts()
{
    return toPortInfos (juce::MidiOutput::getAvailableDevices());
}

// The callback goes to JUCE as a bare pointer, so it must outlive the returned port.
std::unique_ptr<MidiBackend::InputPort> JuceMidiBackend::openInput (const std::string& identifier,
                                                                    juce::MidiInputCallback* callback)
{
    if (identifier.empty())
        return nullptr;

    // toPortInfos hands identifiers out as UTF-8; decoding them the same way keeps non-ASCII ones
    // matching.
    auto input = juce::MidiInput::openDevice (juce::String::fromUTF8 (identifier.c_str()), callback);
    if (input == nullptr)
        return nullptr;

    return std::make_unique<JuceInputPort> (std::move (input));
}

std::unique_ptr<MidiBackend::OutputPort> JuceMidiBackend::openOutput (const std::string& identifier)
{
    if (identifier.empty())
        return nullptr;

    auto output = juce::MidiOutput::openDevice (juce::String::fromUTF8 (identifier.c_str()));
    if (output == nullptr)
        return nullptr;

    return std::make_unique<JuceOutputPort> (std::move (output));
}
