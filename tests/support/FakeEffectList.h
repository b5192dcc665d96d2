#pragma once

#include "catalogue/effects/VfxEffect.h"
#include "controller/EffectLibrary.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    A stand-in for the controller's effect-library concern in the effect list's tests: a device list
    of records the fake owns (made with add), the DSP and storage figures, and every change recorded
    by name with its argument ("toggleEffectFavorite 16777232", "addEffectToDevice 16777232",
    "addEffectsToDevice 2", "deleteEffectFromDevice 16777232"). The changes change nothing: the test
    plays the device. Header only. Any thread.
*/
class FakeEffectList : public EffectLibrary
{
public:
    /** A record appended to the device list. */
    VfxEffect& add (uint32_t effectId, const std::string& name, const std::string& categoryName = "CAT")
    {
        std::lock_guard<std::mutex> hold (lock);
        records.push_back (std::make_unique<VfxEffect>());
        auto& r = *records.back();
        r.effectId = effectId;
        r.name = name;
        r.secondName = categoryName;
        r.installState = VfxEffect::installed;
        r.localOnly = 1;
        listed.push_back (&r);
        return r;
    }

    /** Takes a record off the device list; the record itself stays (records are never deleted). */
    void removeFromList (uint32_t effectId)
    {
        std::lock_guard<std::mutex> hold (lock);
        for (auto it = listed.begin(); it != listed.end(); ++it)
            if ((*it)->effectId == effectId)
            {
                listed.erase (it);
                return;
            }
    }

    void clearList()
    {
        std::lock_guard<std::mutex> hold (lock);
        listed.clear();
    }

    std::vector<VfxEffect*> getInstalledEffects() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return listed;
    }

    uint32_t getDspCapacity() const override { return dspCapacity; }
    uint32_t getStorageTotal() const override { return storageTotal; }
    uint32_t getStorageFree() const override { return storageFree; }
    CompatRecord getDeviceEffectCompatibility() const override { return {}; }
    bool isEffectCompatible (const CompatRecord&) const override { return true; }

    void toggleEffectFavorite (uint32_t effectId) override
    {
        record ("toggleEffectFavorite " + std::to_string (effectId));
    }
    void addEffectToDevice (VfxEffect* effect) override
    {
        record ("addEffectToDevice " + std::to_string (effect != nullptr ? effect->effectId : 0));
    }
    void addEffectsToDevice (const std::vector<VfxEffect*>& effects) override
    {
        record ("addEffectsToDevice " + std::to_string (effects.size()));
    }
    void deleteEffectFromDevice (uint32_t effectId) override
    {
        record ("deleteEffectFromDevice " + std::to_string (effectId));
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> hold (lock);
        return callLog;
    }

    void clearCalls()
    {
        std::lock_guard<std::mutex> hold (lock);
        callLog.clear();
    }

    uint32_t dspCapacity = 120;
    uint32_t storageTotal = 1000;
    uint32_t storageFree = 250;

private:
    void record (const std::string& call)
    {
        std::lock_guard<std::mutex> hold (lock);
        callLog.push_back (call);
    }

    mutable std::mutex lock;
    std::vector<std::unique_ptr<VfxEffect>> records;
    std::vector<VfxEffect*> listed;
    std::vector<std::string> callLog;
};
