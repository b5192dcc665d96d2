#pragma once

#include "controller/PatchSaving.h"

#include <mutex>
#include <string>
#include <vector>

/**
    A stand-in for the controller's patch saving in view tests: a patch list set by the test (and
    changed by it while a view is open), labels "P" + slot + 1, and every Save recorded as
    "Save <command> <slot>". Header only. Any thread may ask; the test sets the list with setPatches.
*/
class FakePatchSaving : public PatchSaving
{
public:
    void Save (SaveCommand command, int slot) override
    {
        std::lock_guard<std::mutex> hold (lock);
        saves.push_back ("Save " + std::to_string ((int) command) + " " + std::to_string (slot));
    }

    std::string getPatchNumberString (uint32_t index) const override
    {
        return "P" + std::to_string (index + 1);
    }

    std::vector<DevicePatch> copyDevicePatches() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return patches;
    }

    /** count patches named "Name <slot>", each with its slot as index. */
    void setPatches (size_t count)
    {
        std::vector<DevicePatch> list (count);
        for (size_t i = 0; i < count; ++i)
        {
            list[i].index = (uint32_t) i;
            list[i].name = "Name " + std::to_string (i) + "  ";
        }
        std::lock_guard<std::mutex> hold (lock);
        patches = std::move (list);
    }

    /** Renames one listed patch, to any bytes. */
    void setName (size_t slot, const std::string& name)
    {
        std::lock_guard<std::mutex> hold (lock);
        patches.at (slot).name = name;
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> hold (lock);
        return saves;
    }

private:
    mutable std::mutex lock;
    std::vector<DevicePatch> patches;
    std::vector<std::string> saves;
};
