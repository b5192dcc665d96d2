#pragma once

#include "catalogue/formats/CompatRecord.h"

#include <cstdint>

/**
    Device-wide values that belong to no patch: the last tuner reading, the device's two compatibility
    records and whether the effect list has been read. It belongs to the controller's model, guarded by its
    model lock; the tuner views read copies on the message thread while the MIDI input thread writes.
*/
struct GlobalParams
{
    /** The last "Tuner Data LSB" and "Tuner Data MSB" bytes. */
    uint8_t tunerDataLsb = 0;
    uint8_t tunerDataMsb = 0;

    /** Set when the device's effect list is read, cleared when reading a listed module fails. */
    bool effectsRead = false;

    /** What the device offers to effect modules ("Support VFX"). */
    CompatRecord effectCompatibility;

    /** What it offers to patches ("Support Patch"); the model levels are not sent. Its generation mask
        is the device's: bit 1 marks an embedded device, a highest set bit above 0 the second
        generation. Its version is the most effect slots a patch may have. */
    CompatRecord patchCompatibility;
};
