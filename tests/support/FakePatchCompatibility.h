#pragma once

#include "controller/CurrentModelName.h"
#include "controller/PatchCompatibility.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

/**
    A stand-in for the controller's patch-compatibility and model-name concerns in Patch Pool tests:
    every patch is compatible except those whose name the test lists, the effect ids the test lists
    are missing on the device, and the model name is the test's ("---" by default, as the controller
    says while no model is known). Every question is counted. Header only.

    Threads: any; the answers sit behind a lock of their own.
*/
class FakePatchCompatibility : public PatchCompatibility, public CurrentModelName
{
public:
    bool isPatchCompatible (const DevicePatch& patch) const override
    {
        std::lock_guard<std::mutex> hold (lock);
        ++compatibilityQuestions;
        return incompatibleNames.count (patch.name) == 0;
    }

    bool collectMissingEffects (DevicePatch& patch) override
    {
        std::lock_guard<std::mutex> hold (lock);
        if (patch.missingEffectIds.empty())
            for (const auto id : patch.effectIds)
                if (missingIds.count (id) != 0)
                    patch.missingEffectIds.push_back (id);
        return !patch.missingEffectIds.empty();
    }

    std::string getCurrentModelName() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return modelName;
    }

    // The test's side
    void setIncompatible (const std::string& patchName)
    {
        std::lock_guard<std::mutex> hold (lock);
        incompatibleNames.insert (patchName);
    }

    void setMissing (uint32_t effectId)
    {
        std::lock_guard<std::mutex> hold (lock);
        missingIds.insert (effectId);
    }

    void setModelName (const std::string& name)
    {
        std::lock_guard<std::mutex> hold (lock);
        modelName = name;
    }

    int questionsAsked() const
    {
        std::lock_guard<std::mutex> hold (lock);
        return compatibilityQuestions;
    }

private:
    mutable std::mutex lock;
    std::set<std::string> incompatibleNames;
    std::set<uint32_t> missingIds;
    std::string modelName = "---";
    mutable int compatibilityQuestions = 0;
};
