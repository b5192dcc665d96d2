#pragma once

#include "catalogue/formats/PatchContext.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

/**
    The controller's answers to the patch records, set by a test through ->, installed for the
    object's life and put back to the ones before when it goes. The answers live in an object of
    shared ownership, as PatchContext asks: a thread still asking keeps them. Change them only while
    no other thread asks; under other threads, install a new FakePatchContext set up beforehand.
    Effects are looked up in the maps by id; the unit at a slot defaults to the slot itself.
    @code
    FakePatchContext context;
    context->english = false;
    @endcode
*/
class FakePatchContext
{
public:
    struct Answers : PatchContext
    {
        bool isEnglish() const override { return english; }
        uint32_t getDeviceId() const override { return deviceId; }
        uint32_t getMaxEffectUnits() const override { return maxUnits; }
        uint8_t getUnitIndexAtSlot (uint8_t slot) const override
        {
            return unitAtSlot ? unitAtSlot (slot) : slot;
        }
        bool getGlobalSetting10() const override { return setting10; }
        bool getGlobalSetting11() const override { return setting11; }
        VfxEffect* getBypassEffect() const override { return bypass; }
        VfxEffect* getInvalidEffect() const override { return invalid; }
        VfxEffect* findInstalledEffect (uint32_t id) const override { return lookUp (installed, id); }
        VfxEffect* findModelEffect (uint32_t id) const override { return lookUp (model, id); }

        bool english = true;
        uint32_t deviceId = 0;
        uint32_t maxUnits = 11;
        std::function<uint8_t (uint8_t)> unitAtSlot;
        bool setting10 = false;
        bool setting11 = false;
        VfxEffect* bypass = nullptr;
        VfxEffect* invalid = nullptr;
        std::map<uint32_t, VfxEffect*> installed;
        std::map<uint32_t, VfxEffect*> model;

    private:
        static VfxEffect* lookUp (const std::map<uint32_t, VfxEffect*>& effects, uint32_t id)
        {
            auto it = effects.find (id);
            return it != effects.end() ? it->second : nullptr;
        }
    };

    FakePatchContext()
        : FakePatchContext ([] (Answers&) {})
    {
    }

    /** Installs answers that setUp fills in first, so that threads already asking never see them
        half set. */
    explicit FakePatchContext (const std::function<void (Answers&)>& setUp)
        : answers (std::make_shared<Answers>())
    {
        setUp (*answers);
        previous = PatchContext::setInstance (answers);
    }

    ~FakePatchContext() { PatchContext::setInstance (previous); }

    FakePatchContext (const FakePatchContext&) = delete;
    FakePatchContext& operator= (const FakePatchContext&) = delete;

    Answers* operator->() const { return answers.get(); }

    /** A distinct non-null stand-in for the effect record with the id; never dereferenced. */
    static VfxEffect* token (uint32_t id)
    {
        static std::map<uint32_t, char> storage; // nodes never move
        return reinterpret_cast<VfxEffect*> (&storage[id]);
    }

private:
    std::shared_ptr<Answers> answers;
    std::shared_ptr<const PatchContext> previous;
};
