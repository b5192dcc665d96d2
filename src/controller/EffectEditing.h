#pragma once

#include "controller/EffectPedalData.h"

#include <cstdint>

/**
    What the effect pedals and the effect-chain overview of the editor page ask of the device
    controller: the display record of a slot, the knob, foot-switch and tempo requests, and the few
    figures of the device they draw by. TW implements it; a view keeps a reference for its life, so
    its test can hand it a small fake.

    Threads: the views call everything on the message thread. The requests are queued and return
    without waiting for the device; the reads are copies taken under the controller's model lock.
*/
class EffectEditing
{
public:
    /** The patch index that stands for the editing patch. */
    static constexpr uint32_t editingPatch = 0xFFFFFFFF;

    virtual ~EffectEditing() = default;

    /** Fills the record for the display slot of the patch (editingPatch: the one being edited);
        false when the patch or the slot's unit is missing (the record then keeps what it had). */
    virtual bool GetEffect (EffectPedalData& record, uint8_t slot, uint32_t patchIndex) = 0;

    /** Stores a knob's value into the editing patch's unit, under the controller's model lock (the
        MIDI input thread rewrites the same patch); false, nothing stored, without an editing patch
        or for a unit or parameter it lacks. */
    virtual bool storeEffectParamValue (uint8_t unit, uint8_t parameterIndex, uint32_t value) = 0;

    /** Sends a knob's value of the unit to the device, queued. */
    virtual void setEffectParam (uint8_t unit, uint8_t parameterIndex, uint32_t value) = 0;

    /** The foot switch of the slot: 1 pressed, 0 released, 2 pressed again soon after. */
    virtual void setEffectOnOff (uint8_t slot, uint32_t state, uint32_t category, bool enqueue) = 0;

    /** A global setting by its id (2: the tempo), stored and sent, queued. */
    virtual void SetGlobalParam (uint8_t id, uint32_t value) = 0;

    /** The device's tempo (global setting 2). */
    virtual uint32_t getGlobalTempo() const = 0;

    /** The most effect slots a patch may use; 0 while no device is connected. */
    virtual uint32_t getMaxEffectUnits() const = 0;

    /** The generation mask of the device's effect compatibility; its highest bit is the generation. */
    virtual uint32_t getEffectGenerationMask() const = 0;
};
