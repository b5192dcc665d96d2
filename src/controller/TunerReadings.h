#pragma once

#include "controller/GlobalParams.h"

#include <cstdint>

/**
    What the tuner displays read of the controller at every paint: the last reading's note and offset
    bytes and the tuner settings (calibration, type, flat) from the global values, whether the device
    is a bass, and the colour-tuner flag that both chooses the look and validates the offset. TW
    implements it.

    Threads: any; the values are copies taken under the controller's model lock. A paint may combine
    the note byte of one reading with the offset byte of the next.
*/
class TunerReadings
{
public:
    virtual ~TunerReadings() = default;

    /** A copy of the device-wide values (tunerDataLsb: note, tunerDataMsb: offset). */
    virtual GlobalParams getGlobalParams() const = 0;

    /** 0 on a guitar device; any other value a bass device. */
    virtual uint32_t getInstrumentType() const = 0;

    /** The colour-tuner flag of the device's global data. */
    virtual bool isColourTuner() const = 0;
};
