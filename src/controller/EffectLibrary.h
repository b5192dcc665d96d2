#pragma once

#include "catalogue/formats/CompatRecord.h"

#include <cstdint>
#include <vector>

class VfxEffect;

/**
    What the effect page and the Effect Pool ask of the controller: the modules on the device, the
    device's budgets, and the changes to its modules. TW implements it.

    The lists are copies of the pointers, taken under the controller's lock; the records belong to
    the registry and live for the process. The changes return at once and work on the controller's
    threads (addEffectsToDevice with a non-empty list excepted: it waits); the views learn of the
    outcome through effectListChanged.
*/
class EffectLibrary
{
public:
    virtual ~EffectLibrary() = default;

    /** The device's effect list, in its file order; empty while no device is connected. */
    virtual std::vector<VfxEffect*> getInstalledEffects() const = 0;

    /** The DSP budget an effect's load is a share of; 0 before it has been read. */
    virtual uint32_t getDspCapacity() const = 0;

    /** "FFS Space": the device's effect storage, total and free; 0 and 0 before it has been read. */
    virtual uint32_t getStorageTotal() const = 0;
    virtual uint32_t getStorageFree() const = 0;

    /** What the device offers to effects, as isEffectCompatible compares it. */
    virtual CompatRecord getDeviceEffectCompatibility() const = 0;

    /** Whether a module needing required runs on the connected device. */
    virtual bool isEffectCompatible (const CompatRecord& required) const = 0;

    virtual void toggleEffectFavorite (uint32_t effectId) = 0;
    virtual void addEffectToDevice (VfxEffect* effect) = 0;
    virtual void addEffectsToDevice (const std::vector<VfxEffect*>& effects) = 0;
    virtual void deleteEffectFromDevice (uint32_t effectId) = 0;
};
