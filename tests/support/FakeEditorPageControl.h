#pragma once

#include "support/RecordedCalls.h"

#include "controller/EditorPageControl.h"

#include <mutex>
#include <string>
#include <vector>

/**
    A stand-in for the editor page's own controller concern: the answers set by the test, and every
    request recorded by name with its arguments ("addEffectUnit 0", "deleteEffectUnit 1",
    "moveEffectUnit 1 3", "applyPatchChange 0 64", "setTunerMode 1", "renamePatch 2 NEW"). The slot
    position of unit u is slotPositions[u] when listed, else u. Header only; any thread.
*/
class FakeEditorPageControl : public EditorPageControl, public RecordedCalls
{
public:
    void addEffectUnit (uint8_t position) override { record ("addEffectUnit " + std::to_string (position)); }
    void deleteEffectUnit (uint8_t unit) override { record ("deleteEffectUnit " + std::to_string (unit)); }
    void moveEffectUnit (uint8_t from, uint8_t to) override
    {
        record ("moveEffectUnit " + std::to_string (from) + " " + std::to_string (to));
    }
    void applyPatchChange (uint8_t type, uint32_t value) override
    {
        record ("applyPatchChange " + std::to_string (type) + " " + std::to_string (value));
    }
    void setTunerMode (int mode) override { record ("setTunerMode " + std::to_string (mode)); }
    uint8_t getUnitSlotPosition (uint8_t unit, bool) const override
    {
        return unit < slotPositions.size() ? slotPositions[unit] : unit;
    }
    bool isEmbedded() const override { return embedded; }
    bool renamePatch (uint32_t slot, const std::string& name) override
    {
        record ("renamePatch " + std::to_string (slot) + " " + name);
        return true;
    }

    std::vector<uint8_t> slotPositions;
    bool embedded = false;

private:
};
