#pragma once

#include "controller/UpdatedEffectInfo.h"

#include <vector>

class DevicePatch;

/**
    How the controller tells the views what happened on the device or in the controller. A view adds
    itself to the controller's delegate list when it is built and removes itself when it goes; it
    overrides only the callbacks it needs (every one does nothing by default).

    Callbacks never arrive on the message thread by themselves: most come on a thread of their own each
    (so two may run at once, in no defined order), a few on the MIDI input thread or a controller
    thread. A view hands its user-interface work to the message thread. A patch passed to a callback is
    a copy the controller keeps, unchanged, for its whole life; the view may read it at leisure.

    The codes of patchEvent, deviceModeChanged, deviceUiLockChanged and progressChanged are the named
    constants below; the values are fixed, since the views compare with them.
*/
class TonewrightDeviceDelegate
{
public:
    /** patchEvent codes. 3 is never sent. */
    struct PatchEvent
    {
        /** An effect unit's parameter changed on the device; its display parameters were re-read. */
        static constexpr int effectParamChanged = 1;
        static constexpr int patchLevelChanged = 2;
        /** On the device, or through the controller when the value differs. */
        static constexpr int tempoChanged = 4;
        /** Global setting 15. */
        static constexpr int autoSaveChanged = 5;
        /** Global setting 10, 11 or 80. */
        static constexpr int placementSettingChanged = 6;
        /** A patch chosen on the device, whose edit dump has been read. */
        static constexpr int patchSelectedOnDevice = 7;
        static constexpr int patchNameCharacterChanged = 8;
        /** A patch dump arrived while the editor page is active. */
        static constexpr int patchDumpWhileEditing = 9;
        static constexpr int displayWindowMoved = 10;
        /** The editing patch was replaced from the device and its display parameters re-read. */
        static constexpr int editingPatchReplaced = 11;
        static constexpr int songlistNameSet = 12;
        /** Global setting 90, 91 or 92. */
        static constexpr int settings90To92Changed = 13;
        /** Global setting 93 to 97. */
        static constexpr int settings93To97Changed = 14;
        /** The device announced a preselected patch; the patch bank's pending index holds it. */
        static constexpr int patchPreselected = 15;
        static constexpr int effectOnOffChanged = 16;
    };

    /** deviceModeChanged codes. 1 is never sent. */
    struct DeviceMode
    {
        /** A tuner reading arrived, or a tuner-related global setting changed on the device. */
        static constexpr int tunerData = 0;
        static constexpr int tunerEntered = 2;
        static constexpr int tunerLeft = 3;
        static constexpr int tapEntered = 4;
        static constexpr int tapLeft = 5;
    };

    /** deviceUiLockChanged codes. */
    struct UiLock
    {
        /** Asynchronous mode entered, or the front panel disabled. */
        static constexpr int locked = 1;
        /** Asynchronous mode left, or the front panel enabled. */
        static constexpr int unlocked = 2;
    };

    /** progressChanged stages of a firmware update. */
    struct Progress
    {
        /** Fraction 0. */
        static constexpr int started = 0;
        /** Fraction: bytes written / file size. */
        static constexpr int written = 1;
        /** Fraction 1. */
        static constexpr int done = 2;
        /** Fraction 0. */
        static constexpr int failed = 3;
    };

    virtual ~TonewrightDeviceDelegate() = default;

    /** The device state changed; read it from the controller (it may have moved on since). */
    virtual void stateChanged() {}
    /** Device id and version texts arrived. */
    virtual void deviceInfoReceived() {}
    /** The installed effects or their usage counts changed. */
    virtual void effectListChanged() {}
    /** Effect modules on the device were replaced by newer versions. */
    virtual void effectsUpdated (const std::vector<UpdatedEffectInfo>&) {}
    /** The editing patch was replaced or reloaded. */
    virtual void editingPatchChanged() {}
    /** The device's impulse-response list arrived. */
    virtual void irListChanged() {}
    /** Displayed parameter values of the editing patch changed; the patch as it was then. */
    virtual void effectParamValueChanged (const DevicePatch*) {}
    /** The editing patch was reset to its unedited copy; that copy as it was then. */
    virtual void editingPatchRestored (const DevicePatch*) {}
    /** A numbered patch or setting event (PatchEvent). */
    virtual void patchEvent (int) {}
    /** Patches on the device were written or reloaded. */
    virtual void patchListChanged() {}
    /** A tuner or tap mode event (DeviceMode). */
    virtual void deviceModeChanged (int) {}
    /** false: the device's effect storage is full. */
    virtual void effectStorageStatus (bool) {}
    /** The editor page was left and the device returned to its own mode. */
    virtual void editorPageLeft() {}
    /** The device's own controls were locked or unlocked (UiLock). */
    virtual void deviceUiLockChanged (int) {}
    virtual void rhythmLooperInfoReceived() {}
    /** Firmware update progress (Progress stage, fraction). */
    virtual void progressChanged (int, float) {}
};
