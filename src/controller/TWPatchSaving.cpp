/*
 * Copies the patch list under the model lock; rawData blocks stay shared.
 */
#include "controller/TW.h"

std::vector<DevicePatch> TW::copyDevicePatches() const
{
    return withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
}
