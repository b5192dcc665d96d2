#pragma once

#include <cstdint>
#include <string>

/**
    What the editor page asks of the controller beyond what its children ask: the chain edits (add,
    delete, move a unit), the patch level, the device's tuner, the first display slot of a unit, the
    embedded layout, and the rename of a listed patch. TW implements it.

    Threads: message thread. The chain edits run on the controller's tracked threads and return at
    once; the level and the tuner requests are queued. renamePatch changes the listed record under the
    controller's model lock (controller threads read the same list) and sends the ten name characters
    from a tracked thread of the controller's; false, nothing changed, for a slot past the list.
*/
class EditorPageControl
{
public:
    virtual ~EditorPageControl() = default;

    /** An empty unit at an insertion point: 0 before the first unit, n after unit n. */
    virtual void addEffectUnit (uint8_t position) = 0;
    /** The unit with that 0-based index goes. */
    virtual void deleteEffectUnit (uint8_t unit) = 0;
    /** Nothing when equal. */
    virtual void moveEffectUnit (uint8_t from, uint8_t to) = 0;

    /** A patch-level value of the editing patch (type 0: the output level), stored and sent. */
    virtual void applyPatchChange (uint8_t type, uint32_t value) = 0;

    /** 0 asks the device to enter its tuner, 1 to leave it; other values send nothing. */
    virtual void setTunerMode (int mode) = 0;

    /** The first display slot of a unit of the editing patch (the unit itself without one). */
    virtual uint8_t getUnitSlotPosition (uint8_t unit, bool embeddedLayout) const = 0;

    /** The device has the embedded layout (bit 1 of its generation mask). */
    virtual bool isEmbedded() const = 0;

    /** The listed patch of the slot takes the name, which is sent to the device's edit buffer. */
    virtual bool renamePatch (uint32_t slot, const std::string& name) = 0;
};
