#pragma once

#include "support/RecordedCalls.h"

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/server/ServerModelInfo.h"
#include "controller/EffectLibrary.h"
#include "controller/TW.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    A stand-in for the controller's effect-library concern in view tests: the device's effect list
    and budgets set by the test, a model catalogue whose records live in the registry (hand
    &catalogue to FakeDeviceController::currentModel), and every change recorded by name with its
    ids ("toggleEffectFavorite 16777232", "addEffectsToDevice 16777232 33554448",
    "deleteEffectFromDevice 16777232"). Compatibility is the controller's own rule against
    deviceCompatibility. With applyChanges set, add and delete also move the records' install
    states as the device would (0 after an add, 1 after a delete) and keep the device list in step.
    Header only. Message thread, like the views that use it; the lists are copied under a lock, so a
    test's own thread may change them between calls.
*/
class FakeEffectLibrary : public EffectLibrary, public RecordedCalls
{
public:
    std::vector<VfxEffect*> getInstalledEffects() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return installed;
    }

    uint32_t getDspCapacity() const override { return dspCapacity; }
    uint32_t getStorageTotal() const override { return storageTotal; }
    uint32_t getStorageFree() const override { return storageFree; }
    CompatRecord getDeviceEffectCompatibility() const override { return deviceCompatibility; }

    bool isEffectCompatible (const CompatRecord& required) const override
    {
        return TW::isVersionCompatible (required, deviceCompatibility);
    }

    void toggleEffectFavorite (uint32_t effectId) override
    {
        record ("toggleEffectFavorite " + std::to_string (effectId));
    }

    void addEffectToDevice (VfxEffect* effect) override
    {
        record ("addEffectToDevice " + (effect != nullptr ? std::to_string (effect->effectId) : "null"));
        if (effect != nullptr)
            added (*effect);
    }

    void addEffectsToDevice (const std::vector<VfxEffect*>& effects) override
    {
        std::string call = "addEffectsToDevice";
        for (auto* effect : effects)
            call += " " + std::to_string (effect->effectId);
        record (call);
        for (auto* effect : effects)
            added (*effect);
    }

    void deleteEffectFromDevice (uint32_t effectId) override
    {
        record ("deleteEffectFromDevice " + std::to_string (effectId));
        if (!applyChanges)
            return;
        std::lock_guard<std::mutex> hold (lock);
        for (auto* effect : installed)
            if (effect->effectId == effectId)
                effect->installState = VfxEffect::deleted;
    }

    /** A record of the catalogue with a file name of its own; compatible with the device unless
        made otherwise. */
    VfxEffect& addToCatalogue (const std::string& name, const std::string& category, uint32_t id,
                               uint32_t installState = VfxEffect::notOnDevice)
    {
        auto& effect = *catalogue.effects.getOrCreate (uniqueFileName (name), 1);
        effect.name = name;
        effect.secondName = category;
        effect.effectId = id;
        effect.installState = installState;
        effect.compatibility = deviceCompatibility;
        return effect;
    }

    /** A record of the fake's own appended to the device list, compatible with the device. */
    VfxEffect& add (uint32_t effectId, const std::string& name, const std::string& categoryName = "CAT")
    {
        std::lock_guard<std::mutex> hold (lock);
        owned.push_back (std::make_unique<VfxEffect>());
        auto& r = *owned.back();
        r.effectId = effectId;
        r.name = name;
        r.secondName = categoryName;
        r.installState = VfxEffect::installed;
        r.localOnly = 1;
        r.compatibility = deviceCompatibility;
        installed.push_back (&r);
        return r;
    }

    /** Takes a record off the device list; the record itself stays (records are never deleted). */
    void removeFromList (uint32_t effectId)
    {
        std::lock_guard<std::mutex> hold (lock);
        installed.erase (std::remove_if (installed.begin(), installed.end(),
                                         [effectId] (VfxEffect* e) { return e->effectId == effectId; }),
                         installed.end());
    }

    void clearList()
    {
        std::lock_guard<std::mutex> hold (lock);
        installed.clear();
    }

    void setInstalled (std::vector<VfxEffect*> effects)
    {
        std::lock_guard<std::mutex> hold (lock);
        installed = std::move (effects);
    }

    /** What the device offers; records from addToCatalogue require exactly this. */
    static CompatRecord deviceRecord()
    {
        CompatRecord r;
        r.modelMask = 1u << 3;
        r.modelLevels[3] = 2;
        r.generationMask = 1u << 2;
        r.version = 5;
        return r;
    }

    /** A requirement the device cannot meet (a model it is not). */
    static CompatRecord otherModelRecord()
    {
        auto r = deviceRecord();
        r.modelMask = 1u << 9;
        return r;
    }

    ServerModelInfo catalogue;
    CompatRecord deviceCompatibility = deviceRecord();
    uint32_t dspCapacity = 120;
    uint32_t storageTotal = 1000;
    uint32_t storageFree = 250;
    bool applyChanges = false;

private:
    void added (VfxEffect& effect)
    {
        if (!applyChanges)
            return;
        std::lock_guard<std::mutex> hold (lock);
        effect.installState = VfxEffect::installed;
        if (std::find (installed.begin(), installed.end(), &effect) == installed.end())
            installed.push_back (&effect);
    }

    static std::string uniqueFileName (const std::string& name)
    {
        // The registry outlives a test's catalogue when other holders exist; fresh names keep each
        // test's records its own.
        static int counter = 0;
        return "FAKE" + std::to_string (++counter) + "_" + std::to_string (name.size()) + ".VF2";
    }

    std::vector<std::unique_ptr<VfxEffect>> owned;
    std::vector<VfxEffect*> installed;
};
