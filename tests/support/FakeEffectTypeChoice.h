#pragma once

#include "catalogue/effects/VfxEffect.h"
#include "controller/EffectTypeChoice.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

/**
    A stand-in for the controller's effect-picker concern: installed modules the test adds (owned
    here), a Bypass record, the DSP capacity, an editing patch the test sets, the effect ids that may
    not be placed, and every type change recorded ("changeEffectType 2 67108880 slot"). Header only.
*/
class FakeEffectTypeChoice : public EffectTypeChoice
{
public:
    FakeEffectTypeChoice()
    {
        bypass.name = "Bypass";
        bypass.effectId = 0;
        bypass.installState = VfxEffect::installed;
    }

    /** Adds an installed module (or one in another install state) and returns it. */
    VfxEffect& addEffect (uint32_t effectId, const std::string& name, const std::string& category,
                          float dspLoad, uint32_t installState = VfxEffect::installed)
    {
        owned.push_back (std::make_unique<VfxEffect>());
        auto& e = *owned.back();
        e.effectId = effectId;
        e.name = name;
        e.secondName = category;
        e.dspLoad = dspLoad;
        e.installState = installState;
        return e;
    }

    std::vector<VfxEffect*> getInstalledEffects() const override
    {
        std::vector<VfxEffect*> list;
        for (const auto& e : owned)
            list.push_back (e.get());
        return list;
    }

    uint32_t getDspCapacity() const override { return capacity; }
    VfxEffect* getBypassEffect() override { return &bypass; }

    std::optional<DevicePatch> getEditingPatch() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return editing;
    }

    bool canPlaceEffectInUnit (uint32_t effectId, uint8_t) const override
    {
        return notPlaceable.count (effectId) == 0;
    }

    void changeEffectType (uint8_t unit, uint32_t effectId, bool unitIsSlotPosition) override
    {
        std::lock_guard<std::mutex> hold (lock);
        callLog.push_back ("changeEffectType " + std::to_string (unit) + " " + std::to_string (effectId) +
                           (unitIsSlotPosition ? " slot" : ""));
    }

    /** An editing patch with these ids, one per slot. */
    void setEditingIds (std::vector<uint32_t> ids)
    {
        DevicePatch patch;
        patch.effectIds = std::move (ids);
        patch.slotCount = (uint32_t) patch.effectIds.size();
        std::lock_guard<std::mutex> hold (lock);
        editing = patch;
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> hold (lock);
        return callLog;
    }

    uint32_t capacity = 100;
    std::set<uint32_t> notPlaceable;

private:
    VfxEffect bypass;
    std::vector<std::unique_ptr<VfxEffect>> owned;
    mutable std::mutex lock;
    std::optional<DevicePatch> editing;
    std::vector<std::string> callLog;
};
