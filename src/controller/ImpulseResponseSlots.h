#pragma once

#include "controller/IrSlotList.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

class VfxEffect;

/**
    What the IR list asks of the controller: the device's IR slots as installed records (category
    0x1B, slot n has the id 0x1B000010 + n), the slots' names and the number of factory slots, and
    the two operations that change a slot. TW implements it.

    The lists are copies taken under the controller's lock; the records belong to the registry and
    live for the process. Both operations block until the device has answered (up to its time-outs):
    loadIRFile runs on a worker thread, analyzeIR (a rename) on the message thread. Either may throw
    std::runtime_error when the device refuses or does not answer; callers treat that as a failure.
*/
class ImpulseResponseSlots
{
public:
    virtual ~ImpulseResponseSlots() = default;

    /** The device's effect list, in its file order; empty while no device is connected. */
    virtual std::vector<VfxEffect*> getInstalledEffects() const = 0;

    /** The slot names of the last IR reply, in slot order. */
    virtual IrSlotList getIrSlots() const = 0;

    /** How many slots at the start of the range hold the device's factory IRs. */
    virtual uint32_t getFactoryIrCount() const = 0;

    /** Loads the WAV file's first 80 KiB into the slot under the name; false when anything failed. */
    virtual bool loadIRFile (uint32_t slot, const juce::File& file, const std::string& name) = 0;

    /** Renames the slot (the device analyses its source again under the name's first 9 bytes). */
    virtual bool analyzeIR (uint16_t slot, std::string name) = 0;
};
