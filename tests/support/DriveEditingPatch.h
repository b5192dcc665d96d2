#pragma once

#include "catalogue/effects/VfxEffectList.h"
#include "support/ControllerUnderTest.h"

#include <cstdint>
#include <string>

/**
    A one-slot drive with four parameters of range 100 in the catalogue under the file name, and the
    controller's editing patch holding it in slots 0 to 2, each with parameters 10, 20, 30, 40, on a
    first-generation device with a display window of five slots.
*/
inline void putDriveEditingPatch (ControllerUnderTest& controller, VfxEffectList& catalogue,
                                  const std::string& fileName, uint32_t driveId)
{
    auto* drive = catalogue.getOrCreate (fileName, 100);
    drive->effectId = driveId;
    drive->name = "Drive";
    drive->secondName = "OD";
    drive->infoFlags = 0;
    VfxEffect::DeviceParam range;
    range.a = 100;
    drive->deviceParams = { range, range, range, range };

    DevicePatch patch;
    patch.slotCount = 3;
    patch.effectIds = { driveId, driveId, driveId };
    DevicePatchUnit unit;
    unit.enabled = 1;
    unit.span = 0;
    unit.effectId = driveId;
    unit.params = { 10, 20, 30, 40 };
    patch.units = { unit, unit, unit };
    controller.withModel (
        [&] (ControllerModel& m)
        {
            m.globals.patchCompatibility.generationMask = 1;
            m.engine.installedEffects.findById (driveId, 0, true);
            m.engine.displayWindowWidth = 5;
            m.patchBank.patches = { patch };
            m.patchBank.editingIndex = 0;
        });
}
