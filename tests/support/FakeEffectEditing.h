#pragma once

#include "support/RecordedCalls.h"

#include "controller/EffectEditing.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/**
    A stand-in for the controller's effect-editing concern in view tests: a display record per slot
    set by the test (GetEffect copies it out, failing for a slot without one, leaving the caller's
    record as it was), the tempo and device figures, and every request recorded by name with its
    arguments ("setEffectParam 1 3 64", "setEffectOnOff 2 1 4 queued", "SetGlobalParam 2 250",
    "storeEffectParamValue 1 3 64"). SetGlobalParam 2 changes the tempo as the controller does.
    Header only. Message thread, like the views that use it.
*/
class FakeEffectEditing : public EffectEditing, public RecordedCalls
{
public:
    bool GetEffect (EffectPedalData& out, uint8_t slot, uint32_t patchIndex) override
    {
        record ("GetEffect " + std::to_string (slot) + " " + std::to_string ((int32_t) patchIndex));
        const auto found = records.find (slot);
        if (found == records.end())
            return false;
        out = found->second;
        return true;
    }

    bool storeEffectParamValue (uint8_t unit, uint8_t parameterIndex, uint32_t value) override
    {
        record ("storeEffectParamValue " + args (unit, parameterIndex, value));
        stored[{ unit, parameterIndex }] = value;
        return true;
    }

    void setEffectParam (uint8_t unit, uint8_t parameterIndex, uint32_t value) override
    {
        record ("setEffectParam " + args (unit, parameterIndex, value));
    }

    void setEffectOnOff (uint8_t slot, uint32_t state, uint32_t category, bool enqueue) override
    {
        record ("setEffectOnOff " + args (slot, state, category) + (enqueue ? " queued" : ""));
    }

    void SetGlobalParam (uint8_t id, uint32_t value) override
    {
        record ("SetGlobalParam " + std::to_string (id) + " " + std::to_string (value));
        if (id == 2)
            tempo = value;
    }

    uint32_t getGlobalTempo() const override { return tempo; }
    uint32_t getMaxEffectUnits() const override { return maxEffectUnits; }
    uint32_t getEffectGenerationMask() const override { return generationMask; }

    /** The display record GetEffect gives for each slot. */
    std::map<uint8_t, EffectPedalData> records;
    /** What storeEffectParamValue was given, by unit and parameter index. */
    std::map<std::pair<uint8_t, uint8_t>, uint32_t> stored;
    uint32_t tempo = 120;
    uint32_t maxEffectUnits = 9;
    uint32_t generationMask = 0x4;

private:
    static std::string args (uint32_t a, uint32_t b, uint32_t c)
    {
        return std::to_string (a) + " " + std::to_string (b) + " " + std::to_string (c);
    }
};
