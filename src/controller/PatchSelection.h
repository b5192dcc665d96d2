#pragma once

#include "catalogue/formats/DevicePatch.h"

#include <cstdint>

/**
    What the patch list asks of the controller to choose patches: which slot is being edited and
    whether it has unsaved edits, the device's auto-save setting, choosing the editing patch (editor
    page) or auditioning one (patch page), and how the device groups its slots for the row colours.
    TW implements it.
    Threads: the questions may be asked on any thread; SelectEditingPatch and selectPatch return at
    once and talk to the device on the controller's threads.
*/
class PatchSelection
{
public:
    virtual ~PatchSelection() = default;

    /** The slot being edited; -1 while there is none. */
    virtual int getEditingPatchIndex() const = 0;
    /** Whether the editing patch differs from its unedited copy in what the device plays. */
    virtual bool isEditingPatchModified() const = 0;
    /** The device's auto-save setting (global parameter 15). */
    virtual bool isAutoSaveOn() const = 0;
    /** Drops the edits: the unedited copy goes back into the patch list. */
    virtual void ResetCurrentPatchToUnedited() = 0;
    /** Makes the patch the editing patch (selecting it on the device unless alreadySelected). */
    virtual void SelectEditingPatch (const DevicePatch& patch, bool import, bool alreadySelected) = 0;
    /** Auditions the patch on the device. */
    virtual void selectPatch (const DevicePatch& patch) = 0;
    /** The next selection re-selects even the slot being edited. */
    virtual void setForceReselect() = 0;
    /** Slots per group in the device's numbering (the row colours change every group); at least 1. */
    virtual int getPatchesPerGroup() const = 0;
};
