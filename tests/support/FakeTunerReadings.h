#pragma once

#include "controller/TunerReadings.h"

/**
    A stand-in for the controller's tuner readings: the values the test sets, handed out as the
    controller would (copies). Header only; message thread.
*/
class FakeTunerReadings : public TunerReadings
{
public:
    GlobalParams getGlobalParams() const override { return globals; }
    uint32_t getInstrumentType() const override { return instrument; }
    bool isColourTuner() const override { return colourTuner; }

    /** Sets the reading's two bytes: the note, then the offset. */
    void reading (uint8_t note, uint8_t offset)
    {
        globals.tunerDataLsb = note;
        globals.tunerDataMsb = offset;
    }

    GlobalParams globals;
    uint32_t instrument = 0;
    bool colourTuner = true;
};
