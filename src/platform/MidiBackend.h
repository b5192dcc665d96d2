#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/**
    The system's MIDI ports as the port owner sees them: lists of ports in the order the system gives
    them, ports opened by identifier, messages sent at once, and input handed to a callback on a thread
    of the backend's own.

    It exists so that the port owner can run against ports that are not the system's (tests plug and
    unplug virtual ones); the application uses JUCE's ports.
*/
class MidiBackend
{
public:
    struct PortInfo
    {
        std::string name;
        std::string identifier;
    };

    /** An open input port. Messages reach its callback only between start and stop; once stop (or the
        destructor) has returned on another thread, no callback runs or begins. */
    class InputPort
    {
    public:
        virtual ~InputPort() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    /** An open output port. A send may block while the device does not read (the system's buffer is
        full); the owner keeps the port's sends to one at a time, and never stops or destroys the port
        while one runs. */
    class OutputPort
    {
    public:
        virtual ~OutputPort() = default;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
        virtual void stopBackgroundThread() = 0;
    };

    using Factory = std::function<std::shared_ptr<MidiBackend>()>;

    virtual ~MidiBackend() = default;

    virtual std::vector<PortInfo> getInputPorts() = 0;
    virtual std::vector<PortInfo> getOutputPorts() = 0;

    /** Null when the port is unknown or refuses to open. The callback is not owned; the source pointer
        it is given may be null. */
    virtual std::unique_ptr<InputPort> openInput (const std::string& identifier,
                                                  juce::MidiInputCallback* callback) = 0;
    virtual std::unique_ptr<OutputPort> openOutput (const std::string& identifier) = 0;

    /** The backend used where none is given: JUCE's ports, unless a factory has been set. */
    static std::shared_ptr<MidiBackend> createDefault();

    /** Replaces the default for backends created from now on; an empty factory restores JUCE's. */
    static void setDefaultFactory (Factory factory);
};
