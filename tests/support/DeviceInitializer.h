#pragma once

#include "support/DeviceFlash.h"
#include "support/DeviceIdentityBlock.h"
#include "support/DevicePatchMemory.h"
#include "support/SimulatedDevice.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

/**
    The device model's part for the operations the device acknowledges on its own time, "All
    Initialize" and "Emulation Model Send": DeviceModel offers it every request first; it takes only
    its own.

    - "All Initialize" (5A) gets no reply. After the set delay the device puts its factory patches into
      the patch memory and sends the unsolicited acknowledgement F0 52 00 6E 00 00 F7, unless told to
      stay silent.
    - "Emulation Model Send" (58 03 and its zeros) gets no reply. After the set delay the unit plays the
      model that the "MODEL.VRB" in its flash names (see setIdentityFiles; with none it knows it keeps
      its model), so that "Emulation Model" reports it, and then sends the same acknowledgement.
    - "All Init Done" (64 29) is counted and left to the model, which acknowledges it.

    Threads: one internal lock; the model calls it on the delivery thread, tests from their own. The
    delayed acknowledgement runs on a thread of its own, joined by the destructor (which cuts the delay
    short), so destroy this before the device.
*/
class DeviceInitializer
{
public:
    using Bytes = SimulatedDevice::Bytes;

    DeviceInitializer (SimulatedDevice& device, DevicePatchMemory& patches, DeviceFlash& flash,
                       DeviceIdentityBlock& identity);
    ~DeviceInitializer();

    DeviceInitializer (const DeviceInitializer&) = delete;
    DeviceInitializer& operator= (const DeviceInitializer&) = delete;

    /** The patches an initialized device has, by index. */
    void setFactoryPatches (std::map<uint32_t, Bytes> factory);
    void setDelayMs (int delayMs);
    /** With false, neither operation is ever acknowledged (an emulating unit still switches). */
    void setAcknowledges (bool acknowledges);
    /** The identity files the emulating unit knows, by their bytes, and the model each makes it play. */
    void setIdentityFiles (std::map<Bytes, uint32_t> files);

    int initializeCount() const;
    int doneCount() const;
    int emulationSendCount() const;

    /** The model hook: true when the request was one of these and is answered in replies. */
    bool answer (const Bytes& request, std::vector<Bytes>& replies);

private:
    void acknowledgeLater();

    SimulatedDevice& device;
    DevicePatchMemory& patches;
    DeviceFlash& flash;
    DeviceIdentityBlock& identity;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::map<uint32_t, Bytes> factoryPatches;
    std::map<Bytes, uint32_t> identityFiles;
    int delay = 20;
    bool acknowledges = true;
    bool ending = false;
    bool running = false;
    int initializes = 0;
    int dones = 0;
    int emulationSends = 0;
    bool resetPatches = false;
    std::thread pending;
};
