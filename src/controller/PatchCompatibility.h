#pragma once

#include "catalogue/formats/DevicePatch.h"

/**
    What the Patch Pool asks of the controller about a patch read from a file: whether the connected
    device can take it, and which of its effects the device lacks. TW implements it.
    Any thread; both answer from the controller's records as they are now, so a caller asks again
    after stateChanged or effectListChanged.
*/
class PatchCompatibility
{
public:
    virtual ~PatchCompatibility() = default;

    /** The patch's record against the device's patch record; false while no record is known. */
    virtual bool isPatchCompatible (const DevicePatch& patch) const = 0;

    /** Fills the patch's missingEffectIds (a filled list is kept) with the ids of its effects that
        are not installed; whether there are any. */
    virtual bool collectMissingEffects (DevicePatch& patch) = 0;
};
