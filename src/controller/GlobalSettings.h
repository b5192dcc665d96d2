#pragma once

#include "controller/GlobalParams.h"

#include <cstdint>

/**
    What the device settings panel asks of the controller: the device-wide settings as they were last
    stored (a copy), whether the device is a guitar or a bass device, and writing one setting by its
    global id. TW implements it; a view keeps a reference for its life, so its test can hand it a
    small fake.

    Threads: any thread may read; the copies are taken under the controller's model lock.
    SetGlobalParam stores the value and queues the device message without waiting (message thread
    callers never block on the device); while no device is connected the message is dropped by the
    device link and only the stored value remains. Nothing is reported back.
*/
class GlobalSettings
{
public:
    virtual ~GlobalSettings() = default;

    /** The global ids SetGlobalParam takes for the settings the panel shows. */
    enum Id : uint8_t
    {
        calibrationId = 12,
        tunerTypeId = 13,
        flatId = 14,
        tunerOutputId = 16,
        monitorBalanceId = 17,
        recordingGainId = 18,
        loopbackId = 19
    };

    /** A copy of the device-wide values. */
    virtual GlobalParams getGlobalParams() const = 0;

    /** 0 on a guitar device; any other value a bass device (from the device's product information). */
    virtual uint32_t getInstrumentType() const = 0;

    /** Stores the value under the id and sends it to the device, queued. */
    virtual void SetGlobalParam (uint8_t id, uint32_t value) = 0;
};
