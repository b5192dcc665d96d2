#pragma once

#include "device/SysExMessage.h"

/*
    The device's message templates: every request the application sends to the device and every
    reply or unsolicited message it expects from it.

    Bytes exclude the F0/F7 framing. Every 0xFF byte is a placeholder, filled when a request is built
    and captured when a reply is matched; no template carries a fixed 0xFF. Maker messages read
    52 dd 6E cc ...: manufacturer, device number, model, command.

    The templates are never filled or matched themselves: fill and match change the object, so users
    work on a copy and compare a matched copy against a template with operator== (template on the
    right). They are built during static initialisation, so nothing may copy them from another
    file's static initialiser.
*/

// Response code of a request
extern const SysExMessage respondenceMessage;

// Universal identity request and reply
extern const SysExMessage identityRequest;
extern const SysExMessage identityReply;

// Session modes, audio and the device's own controls
extern const SysExMessage enterAsyncModeMessage;
extern const SysExMessage exitAsyncModeMessage;
extern const SysExMessage enterSyncModeRequest;
extern const SysExMessage exitSyncModeRequest;
extern const SysExMessage disableAudioRequest;
extern const SysExMessage enableAudioRequest;
extern const SysExMessage disableUiMessage;
extern const SysExMessage enableUiMessage;

// Capability queries
extern const SysExMessage supportVfxRequest;
extern const SysExMessage supportVfxReply;
extern const SysExMessage supportPatchRequest;
extern const SysExMessage supportPatchReply;

// The device's file system
extern const SysExMessage fsAckMessage;
extern const SysExMessage fsAckReply;
extern const SysExMessage fsResultMessage;
extern const SysExMessage fsDataReply;
extern const SysExMessage fsDataRequest;
extern const SysExMessage fsOpenReply;
extern const SysExMessage fsInfoReadRequest;
extern const SysExMessage fsGetDescriptorRequest;
extern const SysExMessage fsFindRequest;
extern const SysExMessage fsFindEndRequest;
extern const SysExMessage fsOpenRequest;
extern const SysExMessage fsReadRequest;
extern const SysExMessage fsWriteMessage;
extern const SysExMessage fsCloseMessage;
extern const SysExMessage fsSpaceRequest;
extern const SysExMessage fsUnlinkRequest;
extern const SysExMessage fsFlushRequest;

// Effects and their parameters
extern const SysExMessage fxProductInfoRequest;
extern const SysExMessage fxProductInfoReply;
extern const SysExMessage fxParamInfoRequest;
extern const SysExMessage fxParamInfoEndReply;
extern const SysExMessage fxParamInfoDataRequest;
extern const SysExMessage fxParamInfoDataReply;
extern const SysExMessage fxGlobalDataRequest;
extern const SysExMessage fxGlobalDataReply;
extern const SysExMessage editPatchDumpRequest;
extern const SysExMessage editPatchDumpReply;
extern const SysExMessage fxDisplayParamRequest;
extern const SysExMessage fxDisplayParamReply;

// Patches
extern const SysExMessage patchInfoRequest;
extern const SysExMessage patchInfoReply;
extern const SysExMessage patchLoadRequest;
extern const SysExMessage patchDataMessage;
extern const SysExMessage patchSelectRequest;
extern const SysExMessage patchGetSelectedRequest;

// Patch selection as short messages on channel 1
extern const SysExMessage bankSelectMsbMessage;
extern const SysExMessage bankSelectLsbMessage;
extern const SysExMessage programChangeMessage;

// Parameter changes and saving
extern const SysExMessage paramChangeMessage;
extern const SysExMessage paramChange2Message;
extern const SysExMessage patchSaveRequest;

// Tuner
extern const SysExMessage enterTunerMessage;
extern const SysExMessage leaveTunerMessage;
extern const SysExMessage tunerDataLsbReply;
extern const SysExMessage tunerDataMsbReply;

// Emulation model
extern const SysExMessage emulationModelReply;
extern const SysExMessage emulationModelRequest;
extern const SysExMessage emulationModelSendRequest;
extern const SysExMessage emulationModelSubReadyRequest;
extern const SysExMessage emulationModelSubCheckRequest;
extern const SysExMessage emulationModelSubCheckReply;

// Machine reset and factory initialisation
extern const SysExMessage resetMachineRequest;
extern const SysExMessage allInitializeRequest;

// Firmware version, start-up mode and song lists
extern const SysExMessage versionRequest;
extern const SysExMessage versionReply;
extern const SysExMessage enterStartupModeRequest;
extern const SysExMessage exitStartupModeRequest;
extern const SysExMessage songlistNameRequest;
extern const SysExMessage songlistNameMessage;

// Impulse responses
extern const SysExMessage irInfoRequest;
extern const SysExMessage irInfoReply;

// Other device functions: screens, calibration, deletion, IR loading, tap mode, power-down, updates
extern const SysExMessage preselectPatchReply;
extern const SysExMessage scanAllEfxPrmInfoReply;
extern const SysExMessage appScreenChangeRequest;
extern const SysExMessage pedalCalibrationRequest;
extern const SysExMessage patchDeleteRequest;
extern const SysExMessage bankDeleteRequest;
extern const SysExMessage bankDeleteReply;
extern const SysExMessage startIrLoadRequest;
extern const SysExMessage analyzeIrRequest;
extern const SysExMessage rhythmLooperInfoReply;
extern const SysExMessage allInitDoneRequest;
extern const SysExMessage enterTapModeReply;
extern const SysExMessage exitTapModeReply;
extern const SysExMessage hwPowerdownReply;
extern const SysExMessage hwPowerdownDoneRequest;
extern const SysExMessage reconnectHwReply;
extern const SysExMessage updaterDoneMessage;

// Advanced impulse responses
extern const SysExMessage advancedIrInfoRequest;
extern const SysExMessage advancedIrInfoReply;
