#pragma once

#include "support/SimulatedDevice.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/**
    The device model's part for what the host installs beyond plain files: impulse responses, the
    firmware image, and the power-down handshake. DeviceModel offers it every request first; it takes
    only its own.

    - "Start IR Load" (64 21) is acknowledged with code 0 and counted.
    - "Analyze IR" (64 27 slot-low slot-high name[9]) is answered with the next scripted code (0 when
      none is left); with 0 the slot's name is stored: the nine bytes up to the first zero. A message of
      another length gets code 2 and is listed as a protocol error.
    - A file whose name ends in ".VFW" that the host writes and closes with status 0 is the firmware
      image: right after the close's status the device sends "Updater Done" (64 2F).
    - sendPowerdown sends "HW Powerdown Listener" (64 2C); the host's "HW Powerdown Done" (64 2D) is
      counted.

    Threads: one internal lock; the model calls it on the delivery thread, tests from their own.
*/
class DeviceInstaller
{
public:
    using Bytes = SimulatedDevice::Bytes;

    explicit DeviceInstaller (SimulatedDevice& device);

    /** Codes for the next analyses, in order. */
    void scriptAnalyzeCodes (std::vector<uint8_t> codes);
    /** The name stored for the slot; empty when none was. */
    std::string irName (uint16_t slot) const;
    int startIrLoadCount() const;
    int analyzeCount() const;

    void sendPowerdown();
    int powerdownAcknowledgements() const;

    /** The firmware images accepted so far, by name. */
    std::vector<std::string> acceptedImages() const;

    std::vector<std::string> protocolErrors() const;

    /** The model hook: true when the request was one of these and is answered in replies. */
    bool answer (const Bytes& request, std::vector<Bytes>& replies);

    /** Told of every file-system request the model answered, with its replies, which it may extend. */
    void afterFileSystem (const Bytes& request, std::vector<Bytes>& replies);

private:
    SimulatedDevice& device;

    mutable std::mutex lock;
    std::deque<uint8_t> analyzeCodes;
    std::map<uint16_t, std::string> names;
    int starts = 0;
    int analyses = 0;
    int powerdownDone = 0;
    std::string writing;
    std::vector<std::string> images;
    std::vector<std::string> errors;
};
