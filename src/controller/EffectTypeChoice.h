#pragma once

#include "catalogue/formats/DevicePatch.h"

#include <cstdint>
#include <optional>
#include <vector>

class VfxEffect;

/**
    What the effect picker asks of the controller: the modules installed on the device and its DSP
    budget (to list them with their load), the built-in Bypass record (which clears a unit), whether
    an effect may occupy a slot, the type change itself, and the editing patch (to notice that its
    slot no longer starts a unit). TW implements it.

    Threads: message thread. The editing patch is a copy taken under the controller's model lock, so
    the picker never reads the record the MIDI input thread rewrites; the effect records belong to the
    registry (or the controller, for Bypass) and live for the process. changeEffectType is queued and
    does not wait; its failure is the controller's affair.
*/
class EffectTypeChoice
{
public:
    virtual ~EffectTypeChoice() = default;

    /** The device's effect list, in its file order; empty while no device is connected. */
    virtual std::vector<VfxEffect*> getInstalledEffects() const = 0;

    /** The DSP budget an effect's load is a share of; 0 before it has been read. */
    virtual uint32_t getDspCapacity() const = 0;

    /** The record that stands for an empty unit (effect id 0). */
    virtual VfxEffect* getBypassEffect() = 0;

    /** A copy of the patch being edited; nothing without one. */
    virtual std::optional<DevicePatch> getEditingPatch() const = 0;

    /** Whether the effect may occupy the slot of the editing patch. */
    virtual bool canPlaceEffectInUnit (uint32_t effectId, uint8_t slot) const = 0;

    /** Replaces the effect of the unit on the device, queued. */
    virtual void changeEffectType (uint8_t unit, uint32_t effectId, bool unitIsSlotPosition) = 0;
};
