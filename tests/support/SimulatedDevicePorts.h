#pragma once

#include "support/SimulatedDevice.h"
#include "support/VirtualMidiBackend.h"

#include <mutex>
#include <string>

/**
    Plugs a simulated device into the virtual MIDI ports: an input and an output port of one name, the
    device receiving what the host sends on the output and answering through the input. Plugging again
    after unplugging makes new ports, as a real device does.
*/
class SimulatedDevicePorts
{
public:
    static constexpr const char* defaultName = "VORN RKV-9 MIDI 1";

    SimulatedDevicePorts (VirtualMidiBackend& backend, SimulatedDevice& device,
                          std::string name = defaultName);

    /** Unplugs and detaches the device from the ports. */
    ~SimulatedDevicePorts();

    SimulatedDevicePorts (const SimulatedDevicePorts&) = delete;
    SimulatedDevicePorts& operator= (const SimulatedDevicePorts&) = delete;

    /** Plugs the ports in (unplugging any plugged before); a half device has only one of them. */
    void plug (bool withInput = true, bool withOutput = true);
    void unplug();

    const std::string& getName() const { return name; }
    /** Identifiers of the ports plugged now; empty when that side is not plugged. */
    std::string inputId() const;
    std::string outputId() const;

private:
    VirtualMidiBackend& backend;
    SimulatedDevice& device;
    const std::string name;

    mutable std::mutex lock;
    std::string input;
    std::string output;
};
