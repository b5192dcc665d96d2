#pragma once

#include "catalogue/formats/DevicePatch.h"
#include "catalogue/formats/PatchBank.h"
#include "controller/DeviceIdentity.h"
#include "controller/EffectEngineInfo.h"
#include "controller/FxGlobalData.h"
#include "controller/FxParamInfo.h"
#include "controller/GlobalParams.h"
#include "controller/IrSlotList.h"
#include "controller/RhythmLooperInfo.h"
#include "controller/SongList.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/**
    The controller's picture of the device: who it is, its effect engine, its patches, its global
    values and the state of patch editing. TW holds one, guarded as a whole by its model lock, which is
    never held across a wait or a broadcast; views get copies.
*/
struct ControllerModel
{
    /** No model emulated. */
    static constexpr uint32_t noEmulatedModel = 255;

    DeviceIdentity identity;
    EffectEngineInfo engine;
    PatchBank patchBank;
    GlobalParams globals;

    /** The editing patch as it was when editing began; compared with it and restored from it. */
    DevicePatch unedited;

    /** The bytes last read from the device's effect-list file; the effect-list writer edits them. */
    juce::MemoryBlock effectListFile;

    /** The model the emulating unit currently plays. */
    uint32_t emulatedModel = noEmulatedModel;

    /** The patch last sent with "Patch Select"; -1 when none. */
    int32_t auditionIndex = -1;

    /** The patch last selected on the device itself; an edit-patch dump applies only to it. */
    int32_t lastHardwarePatchIndex = -1;

    /** The device's patch list changed while the editor was shown. */
    bool reselect = false;

    /** Between entering and leaving the editor page. */
    bool editorPageActive = false;

    /** "FX Param Info" has been read since the installed effects last changed. */
    bool paramInfoLoaded = false;

    // Effect replies and device notifications
    /** One per slot position of the editing patch; grows on demand, never shrinks. */
    std::vector<FxParamInfo> displayParams;
    FxGlobalData fxGlobals;
    SongList songList;
    IrSlotList irSlots;
    RhythmLooperInfo looperInfo;
};
