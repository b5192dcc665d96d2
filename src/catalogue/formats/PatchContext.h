#pragma once

#include <cstdint>
#include <memory>

class VfxEffect;

/**
    What the patch records need to know of the connected device and the user's language: the
    controller's answers, reached through one process-wide instance so that the records do not depend
    on the controller itself.

    The defaults are those of an application without a device and with English as its language: no
    units usable, nothing installed, no current model. The controller installs its answers with
    setInstance once it is built and takes them back (setInstance (nullptr)) before it dies.

    Each use gets a handle of shared ownership (get), so replacing the instance never frees one that
    another thread is still asking: the one replaced lives on until its last handle goes. An
    installed object must therefore not refer to anything that may die before it; the controller
    installs an object it shares, not itself. get and setInstance take one internal lock, only
    around copying the pointer, and never call out while holding it. The answers are asked for on
    the message thread, the MIDI input thread and operation threads alike, so an implementation
    must not block on a lock that any of them may hold while waiting.
    @code
    const auto context = PatchContext::get(); // one handle for all the answers of one query
    if (unit < context->getMaxEffectUnits()) ...
    @endcode
*/
class PatchContext
{
public:
    virtual ~PatchContext();

    /** Whether texts are English ("TXE1" comments) rather than Japanese ("TXJ1"). */
    virtual bool isEnglish() const { return true; }

    /** The connected device's id; 0 while none is known. */
    virtual uint32_t getDeviceId() const { return 0; }

    /** Effect units a patch may have on the device: 9, or 11 on an embedded device; 0 while not
        connected. */
    virtual uint32_t getMaxEffectUnits() const { return 0; }

    /** The editing patch's unit that covers the slot position; the slot itself without one. */
    virtual uint8_t getUnitIndexAtSlot (uint8_t slot) const { return slot; }

    /** Device global settings 10 and 11, the switches of the category-0x0B placement rules. */
    virtual bool getGlobalSetting10() const { return false; }
    virtual bool getGlobalSetting11() const { return false; }

    /** The installed effect with the id, in any version, added to the installed list when the
        registry has it; null when there is none. */
    virtual VfxEffect* findInstalledEffect (uint32_t effectId) const { return nullptr; }

    /** The built-in record that stands for an empty slot (effect id 0). */
    virtual VfxEffect* getBypassEffect() const { return nullptr; }

    /** The built-in record that stands for an effect the device lacks (effect id 0xFFFFFFFF). */
    virtual VfxEffect* getInvalidEffect() const { return nullptr; }

    /** The first effect of the current model's list with the id; null without a current model or
        such an effect. */
    virtual VfxEffect* findModelEffect (uint32_t effectId) const { return nullptr; }

    /** The instance in use, held for as long as the caller keeps the handle: the one installed,
        else the defaults. Never null. */
    static std::shared_ptr<const PatchContext> get();

    /** Installs the instance (null goes back to the defaults). Returns the one before, null for
        the defaults; it may still be in use on other threads. */
    static std::shared_ptr<const PatchContext> setInstance (std::shared_ptr<const PatchContext> context);
};
