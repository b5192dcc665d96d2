#pragma once

#include "controller/PatchSelection.h"

#include <mutex>
#include <string>
#include <vector>

/**
    A stand-in for the controller's patch selection in view tests: the answers set by the test, and
    every call recorded by name ("SelectEditingPatch <slot> <import> <alreadySelected>",
    "selectPatch <slot>", "ResetCurrentPatchToUnedited", "setForceReselect"). Header only; any thread.
*/
class FakePatchSelection : public PatchSelection
{
public:
    int getEditingPatchIndex() const override { return editingIndex; }
    bool isEditingPatchModified() const override { return modified; }
    bool isAutoSaveOn() const override { return autoSave; }

    void ResetCurrentPatchToUnedited() override { record ("ResetCurrentPatchToUnedited"); }

    void SelectEditingPatch (const DevicePatch& patch, bool import, bool alreadySelected) override
    {
        record ("SelectEditingPatch " + std::to_string (patch.index) + " " + std::to_string (import) + " " +
                std::to_string (alreadySelected));
    }

    void selectPatch (const DevicePatch& patch) override
    {
        record ("selectPatch " + std::to_string (patch.index));
    }
    void setForceReselect() override { record ("setForceReselect"); }
    int getPatchesPerGroup() const override { return patchesPerGroup; }

    /** The answers and the record of a new fake. */
    void reset()
    {
        std::lock_guard<std::mutex> hold (lock);
        calls.clear();
        editingIndex = -1;
        modified = false;
        autoSave = false;
        patchesPerGroup = 4;
    }

    std::vector<std::string> getCalls() const
    {
        std::lock_guard<std::mutex> hold (lock);
        return calls;
    }

    int editingIndex = -1;
    bool modified = false;
    bool autoSave = false;
    int patchesPerGroup = 4;

private:
    void record (std::string call)
    {
        std::lock_guard<std::mutex> hold (lock);
        calls.push_back (std::move (call));
    }

    mutable std::mutex lock;
    std::vector<std::string> calls;
};
