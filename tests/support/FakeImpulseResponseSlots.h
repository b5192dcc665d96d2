#pragma once

#include "support/RecordedCalls.h"

#include "catalogue/effects/VfxEffect.h"
#include "controller/ImpulseResponseSlots.h"
#include "controller/IrSlotList.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

/**
    A stand-in for the controller's IR concern in view tests: the installed IR records (of the
    fake's own, with usage counts), the slot names and the factory count set by the test, and every
    operation recorded by name with its arguments ("loadIRFile 59 a.wav A", "analyzeIR 52 NEW").
    loadIRFile answers with the scripted results in order (true once none is left) after running
    onLoad, on the caller's thread; analyzeIR renames the slot's entry unless refuseRename is set, in
    which case it throws as the controller does. Header only.

    Threads: the list's worker calls loadIRFile; everything is under one lock, never held while
    onLoad runs.
*/
class FakeImpulseResponseSlots : public ImpulseResponseSlots, public RecordedCalls
{
public:
    std::vector<VfxEffect*> getInstalledEffects() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return installed;
    }

    IrSlotList getIrSlots() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return slots;
    }

    uint32_t getFactoryIrCount() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return factoryCount;
    }

    bool loadIRFile (uint32_t slot, const juce::File& file, const std::string& name) override
    {
        record ("loadIRFile " + std::to_string (slot) + " " + file.getFileName().toStdString() + " " + name);
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> hold (lock);
            hook = onLoad;
        }
        if (hook)
            hook();
        std::lock_guard<std::mutex> hold (lock);
        if (loadResults.empty())
            return true;
        const bool result = loadResults.front();
        loadResults.pop_front();
        return result;
    }

    bool analyzeIR (uint16_t slot, std::string name) override
    {
        record ("analyzeIR " + std::to_string (slot) + " " + name);
        std::lock_guard<std::mutex> hold (lock);
        if (refuseRename)
            throw std::runtime_error ("Analyze IR refused");
        if (slot < slots.entries.size())
            slots.entries[slot].name = name;
        return true;
    }

    /** The record of slot (id 0x1B000010 + slot) appended to the device list. */
    VfxEffect& addRecord (uint32_t slot, const std::string& name, uint32_t usageCount = 0)
    {
        return addRecordWithId (IrSlotList::firstEffectId + slot, name, usageCount);
    }

    VfxEffect& addRecordWithId (uint32_t effectId, const std::string& name, uint32_t usageCount = 0)
    {
        std::lock_guard<std::mutex> hold (lock);
        owned.push_back (std::make_unique<VfxEffect>());
        auto& r = *owned.back();
        r.effectId = effectId;
        r.name = name;
        r.secondName = "IR";
        r.installState = VfxEffect::installed;
        r.localOnly = 1;
        r.usageCount = usageCount;
        installed.push_back (&r);
        return r;
    }

    /** count records and count names: slot i named names[i] when given, else empty. */
    void fill (uint32_t count, uint32_t factory, const std::vector<std::string>& names = {})
    {
        for (uint32_t i = 0; i < count; ++i)
            addRecord (i, "rec" + std::to_string (i));
        std::lock_guard<std::mutex> hold (lock);
        factoryCount = factory;
        slots.valid = true;
        slots.flags = factory;
        slots.entries.clear();
        for (uint32_t i = 0; i < count; ++i)
            slots.entries.push_back ({ 0xFFFFFFFFu, i < names.size() ? names[i] : std::string() });
    }

    void setNames (const std::vector<std::string>& names)
    {
        std::lock_guard<std::mutex> hold (lock);
        slots.entries.clear();
        for (const auto& n : names)
            slots.entries.push_back ({ 0xFFFFFFFFu, n });
    }

    void setFactoryCount (uint32_t count)
    {
        std::lock_guard<std::mutex> hold (lock);
        factoryCount = count;
    }

    void scriptLoads (std::vector<bool> results)
    {
        std::lock_guard<std::mutex> hold (lock);
        loadResults.assign (results.begin(), results.end());
    }

    void setOnLoad (std::function<void()> hook)
    {
        std::lock_guard<std::mutex> hold (lock);
        onLoad = std::move (hook);
    }

    void setRefuseRename (bool refuse)
    {
        std::lock_guard<std::mutex> hold (lock);
        refuseRename = refuse;
    }

    void clearList()
    {
        std::lock_guard<std::mutex> hold (lock);
        installed.clear();
        slots = {};
    }

private:
    std::vector<std::unique_ptr<VfxEffect>> owned;
    std::vector<VfxEffect*> installed;
    IrSlotList slots;
    uint32_t factoryCount = 50;
    std::deque<bool> loadResults;
    std::function<void()> onLoad;
    bool refuseRename = false;
};
