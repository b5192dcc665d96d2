#pragma once

#include "support/RecordedCalls.h"

#include "catalogue/effects/VfxEffect.h"
#include "controller/ClipOperations.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

/**
    A stand-in for the controller's clip concern in view tests. Clip files are read and written in
    their real format (ClipData), so ClipBuilder's files work; ids resolve through the records the
    test registers (0: the fake's Bypass record, an unregistered 0xFFFFFFFF: its Invalid record, 1 and
    other unregistered ids: nothing), as the controller resolves them. The answers about
    compatibility and load come from what the test sets: an effect whose id is in incompatibleIds
    (or the Invalid record) makes a clip incompatible, and the load is the sum of the effects' DSP
    loads over dspCapacity, times 100. Every call is recorded by name with the file's name (e.g.
    "writeClipFile Clip 1_5.vclp"). Header only.

    Threads: set the answers before the view asks; the call log is guarded, the rest is read on the
    message thread, as the views call.
*/
class FakeClipOperations : public ClipOperations, public RecordedCalls
{
public:
    FakeClipOperations()
    {
        bypass.name = "Bypass";
        invalid.effectId = 0xFFFFFFFF;
        invalid.name = "Invalid";
    }

    bool readClipFile (const juce::File& file, ClipData* out) override
    {
        record ("readClipFile " + file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        if (out == nullptr || !file.existsAsFile() || !file.loadFileAsData (bytes) || bytes.getSize() == 0 ||
            !ClipData::fromBytes (bytes, *out))
            return false;
        for (const auto id : out->effectIds)
        {
            if (id == 1)
                continue;
            if (id == 0)
                out->effects.push_back (&bypass);
            else if (auto found = effects.find (id); found != effects.end())
                out->effects.push_back (found->second);
            else if (id == 0xFFFFFFFF)
                out->effects.push_back (&invalid);
        }
        return true;
    }

    juce::File writeClipFile (juce::File file, const ClipData& clip) override
    {
        record ("writeClipFile " + file.getFileName().toStdString());
        if (failWrites)
            return {};
        const auto bytes = clip.toBytes();
        return file.replaceWithData (bytes.getData(), bytes.getSize()) ? file : juce::File();
    }

    bool isClipCompatible (const ClipData& clip) const override
    {
        return compatible && !clipHasIncompatibleEffects (clip);
    }

    bool clipHasIncompatibleEffects (const ClipData& clip) const override
    {
        return std::any_of (clip.effects.begin(), clip.effects.end(),
                            [this] (const VfxEffect* e) {
                                return e == &invalid ||
                                       (e != nullptr && incompatibleIds.count (e->effectId) != 0);
                            });
    }

    float getDspLoadPercent (const ClipData& clip) const override
    {
        if (dspCapacity <= 0.0f)
            return 0.0f;
        float sum = 0.0f;
        for (const auto* e : clip.effects)
            if (e != nullptr)
                sum += e->dspLoad;
        return sum / dspCapacity * 100.0f;
    }

    juce::File createClipFromEditingPatch (juce::File file, const std::string& name, uint8_t firstUnit,
                                           uint8_t endUnit) override
    {
        record ("createClipFromEditingPatch " + file.getFileName().toStdString() + " " + name + " " +
                std::to_string (firstUnit) + " " + std::to_string (endUnit));
        return {};
    }

    bool importClipIntoEditingPatch (const ClipData& clip, uint8_t afterUnit) override
    {
        record ("importClipIntoEditingPatch " + clip.name + " " + std::to_string (afterUnit));
        return false;
    }

    std::vector<VfxEffect*> getInstalledEffects() const override { return installed; }

    /** Makes the id resolve to the record; with onDevice it is also installed on the device. */
    void addEffect (VfxEffect& effect, bool onDevice)
    {
        effects[effect.effectId] = &effect;
        if (onDevice)
        {
            effect.installState = VfxEffect::installed;
            installed.push_back (&effect);
        }
    }

    VfxEffect bypass, invalid;
    std::map<uint32_t, VfxEffect*> effects;
    std::vector<VfxEffect*> installed;
    std::set<uint32_t> incompatibleIds;
    float dspCapacity = 100.0f;
    bool compatible = true;
    bool failWrites = false;

private:
};
