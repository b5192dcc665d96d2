/*
 * Gives the numbers of device commands names, so that callers fill a CommandRequest without bare
 * literals. The values are part of the exchange with the device and cannot be renumbered on this
 * side alone.
 */
#pragma once

#include <cstdint>

/** The ids of the registered device commands that the controller runs or handles by name. */
namespace TWCommandIds
{
constexpr uint64_t identity = 0x6;
// Connecting enters this mode before the firmware check and synchronous mode after it;
// disconnecting leaves them in the same order, this one first.
constexpr uint64_t enterAsyncMode = 0x52;
constexpr uint64_t enterSyncMode = 0x50;
constexpr uint64_t exitAsyncMode = 0x53;
constexpr uint64_t exitSyncMode = 0x51;
constexpr uint64_t supportVfx = 0x55;
constexpr uint64_t supportPatch = 0x48;
constexpr uint64_t versionRequest = 0xF00006;
constexpr uint64_t emulationModel = 0x58;
constexpr uint64_t emulationModelSubCheck = 0x585;
constexpr uint64_t resetMachine = 0x59;
constexpr uint64_t tunerDataLsb = 0x6200;
constexpr uint64_t tunerDataMsb = 0x6300;
constexpr uint64_t enterTunerListener = 0x640BA;
constexpr uint64_t leaveTunerListener = 0x640CA;
constexpr uint64_t respondence = 0x0;

constexpr uint64_t fsInfoRead = 0x6011;
constexpr uint64_t fsGetDescriptor = 0x6002;
constexpr uint64_t fsFind = 0x6025;
constexpr uint64_t fsRead = 0x6022;
constexpr uint64_t fsSpace = 0x6029;
constexpr uint64_t fsUnlink = 0x6024;
constexpr uint64_t fsWrite = 0x6023;
constexpr uint64_t fsFlush = 0x6009;
// Run with an endless overall timeout and a separate silence limit, so a long file transfer ends
// only when the device goes quiet.
constexpr uint64_t rewriteEffects = 0x6004;

// Used by several of the controller's parts.
constexpr uint64_t fxParamInfo = 0x6404;
constexpr uint64_t fxGlobalData = 0x640A;
constexpr uint64_t fxEditPatchDump = 0x6413;
constexpr uint64_t enableAudio = 0x57;
constexpr uint64_t disableAudio = 0x56;
constexpr uint64_t patchInfo = 0x44;
constexpr uint64_t patchGetSelected = 0x33;
// Asked on two embedded models; other embedded ones get advancedIrInfoRequest instead.
constexpr uint64_t irInfoRequest = 0xF0001A;
constexpr uint64_t fxProductInfo = 0x6411;
constexpr uint64_t advancedIrInfoRequest = 0xF00042;
constexpr uint64_t songlistNameRequest = 0xF00018;
constexpr uint64_t patchSelectEditor = 0xB0C0;
constexpr uint64_t patchImportClipboard = 0x45A;
constexpr uint64_t fxDisplayParam = 0x6402;
} // namespace TWCommandIds
