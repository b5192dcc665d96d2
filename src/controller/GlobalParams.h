#pragma once

#include "catalogue/formats/CompatRecord.h"

#include <array>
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

    //==============================================================================
    // The device's settings by global id, as the views and the device's parameter messages set them.

    uint16_t tempo = 0; // 2
    bool setting10 = false;
    bool setting11 = false;
    uint16_t setting80 = 0;
    bool autoSave = false;        // 15
    uint8_t tunerCalibration = 0; // 12
    uint8_t tunerType = 0;        // 13
    uint8_t tunerFlat = 0;        // 14
    uint8_t tunerOutput = 0;      // 16
    uint8_t monitorBalance = 0;   // 17
    uint8_t recordingGain = 0;    // 18
    /** Kept as the byte the device sends (id 19). */
    uint8_t loopback = 0;
    std::array<uint8_t, 6> settings20to25{};
    std::array<bool, 2> settings30to31{};
    std::array<uint8_t, 2> settings40to41{};
    uint8_t setting50 = 0;
    std::array<bool, 3> settings51to53{};
    uint8_t setting54 = 0;
    std::array<bool, 2> settings55to56{};
    uint8_t setting70 = 0;
    std::array<uint8_t, 2> settings90to91{};
    bool setting92 = false;
    uint8_t setting93 = 0;
    uint32_t setting94 = 0;
    uint8_t setting95 = 0;
    bool setting96 = false;
    uint32_t setting97 = 0;

    /** Stores the value in the field of the id: a bool as value != 0, a byte as its low 8 bits, a
        16-bit field as its low 16 bits, a 32-bit field whole. False, with nothing stored, for an id
        without a field (the tempo, id 2, included: it has rules of its own). */
    bool store (uint8_t id, uint32_t value);

    /** What it offers to patches ("Support Patch"); the model levels are not sent. Its generation mask
        is the device's: bit 1 marks an embedded device, a highest set bit above 0 the second
        generation. Its version is the most effect slots a patch may have. */
    CompatRecord patchCompatibility;
};
