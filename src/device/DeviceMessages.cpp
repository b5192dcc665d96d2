/*
 * Builds the constant byte templates that the rest of the program copies to make requests and to
 * recognise replies. Each definition lists the message bytes, then a trailing-data flag and a
 * SysEx flag, and in two file-system requests a third flag for a file name. The include is also
 * needed for linking: a const object at namespace scope is private to its file unless an extern
 * declaration is already visible. The 0x58, 0x60 and 0x64 families put a further command byte in
 * fifth place, so the first four bytes alone do not identify their messages.
 */
#include "device/DeviceMessages.h"

// Defined in one place, in this order; they are destroyed at exit in the reverse order.

namespace
{
// With this flag, data whose length the template does not state comes after the listed bytes.
constexpr bool withTrailingData = true;
// The listed bytes are the whole message, so a value that is to vary needs its own 0xFF in the
// list.
constexpr bool fixedLength = false;
// The flags are plain bools, so two swapped arguments would still compile; the names keep the
// order visible.
constexpr bool sysEx = true;
// A short message has no F0/F7 frame, and its first listed byte is the MIDI status byte, such as
// 0xB0.
constexpr bool shortMessage = false;
// The placeholders hold a device file name: at most 12 characters, so that its 13 bytes end in a 0.
constexpr bool fileNameField = true;
} // namespace

// Response code of a request
const SysExMessage respondenceMessage ({ 0x52, 0x00, 0x6E, 0x00, 0xFF }, fixedLength, sysEx);

// Universal identity request and reply
const SysExMessage identityRequest ({ 0x7E, 0xFF, 0x06, 0x01 }, fixedLength, sysEx);
// Universal messages do not follow the 52 dd 6E layout: the manufacturer stands fifth here. The
// eight placeholders after it take the standard fields, two bytes of family, two of member and
// four of software version.
const SysExMessage identityReply ({ 0x7E, 0x00, 0x06, 0x02, 0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF },
                                  fixedLength, sysEx);

// Session modes, audio and the device's own controls
const SysExMessage enterAsyncModeMessage ({ 0x52, 0x00, 0x6E, 0x52 }, fixedLength, sysEx);
// Only the fourth byte tells this from the enter message, 0x53 against 0x52. That 0x52 is a
// command by its position and unrelated to the leading manufacturer byte.
const SysExMessage exitAsyncModeMessage ({ 0x52, 0x00, 0x6E, 0x53 }, fixedLength, sysEx);
const SysExMessage enterSyncModeRequest ({ 0x52, 0x00, 0x6E, 0x50 }, fixedLength, sysEx);
const SysExMessage exitSyncModeRequest ({ 0x52, 0x00, 0x6E, 0x51 }, fixedLength, sysEx);
// Here the lower number switches off and the higher one on, the reverse of the mode pairs above,
// where the lower number enters.
const SysExMessage disableAudioRequest ({ 0x52, 0x00, 0x6E, 0x56 }, fixedLength, sysEx);
const SysExMessage enableAudioRequest ({ 0x52, 0x00, 0x6E, 0x57 }, fixedLength, sysEx);
const SysExMessage disableUiMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x0E }, fixedLength, sysEx);
const SysExMessage enableUiMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x0F }, fixedLength, sysEx);

// Capability queries
const SysExMessage supportVfxRequest ({ 0x52, 0x00, 0x6E, 0x55 }, fixedLength, sysEx);
const SysExMessage supportVfxReply ({ 0x52, 0x00, 0x6E, 0x54 }, withTrailingData, sysEx);
const SysExMessage supportPatchRequest ({ 0x52, 0x00, 0x6E, 0x48 }, fixedLength, sysEx);
const SysExMessage supportPatchReply ({ 0x52, 0x00, 0x6E, 0x47 }, withTrailingData, sysEx);

// The device's file system
const SysExMessage fsAckMessage ({ 0x52, 0x00, 0x6E, 0x60, 0x05, 0x00 }, fixedLength, sysEx);
// Same command as fsAckMessage, but the device number and the last byte are placeholders, so both
// are captured from the reply.
const SysExMessage fsAckReply ({ 0x52, 0xFF, 0x6E, 0x60, 0x05, 0xFF }, fixedLength, sysEx);
// The five placeholders are the status that FsRespondence reads. A 32-bit value needs five 7-bit
// groups, because four hold only 28 bits.
const SysExMessage fsResultMessage ({ 0x52, 0x00, 0x6E, 0x60, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                                    fixedLength, sysEx);
// Shares 0x60 0x04 with fsDataRequest, but three more placeholders follow the command, so the
// trailing data starts at index 8 here and at index 5 there.
const SysExMessage fsDataReply ({ 0x52, 0xFF, 0x6E, 0x60, 0x04, 0xFF, 0xFF, 0xFF }, withTrailingData, sysEx);
const SysExMessage fsDataRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x04 }, withTrailingData, sysEx);
const SysExMessage fsOpenReply ({ 0x52, 0xFF, 0x6E, 0x60, 0x20, 0xFF, 0xFF }, withTrailingData, sysEx);
const SysExMessage fsInfoReadRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x11 }, fixedLength, sysEx);
const SysExMessage fsGetDescriptorRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x02 }, fixedLength, sysEx);
// The name field covers indexes 7 to 19. The two zeros before it are fixed bytes and not part of
// the name.
const SysExMessage fsFindRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x25, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                                  withTrailingData, sysEx, fileNameField);
const SysExMessage fsFindEndRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x27 }, fixedLength, sysEx);
// Only the byte after 0x20 is a placeholder; the nine zeros are literal. Trailing data starts at
// index 15.
const SysExMessage fsOpenRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x20, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00 },
                                  withTrailingData, sysEx);
// All ten placeholders must be filled before sending: data bytes inside a SysEx message have to
// stay below 0x80, so a leftover 0xFF would break it.
const SysExMessage fsReadRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x22, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF },
                                  fixedLength, sysEx);
const SysExMessage fsWriteMessage ({ 0x52, 0x00, 0x6E, 0x60, 0x23 }, withTrailingData, sysEx);
const SysExMessage fsCloseMessage ({ 0x52, 0x00, 0x6E, 0x60, 0x21, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                                   fixedLength, sysEx);
const SysExMessage fsSpaceRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x29 }, fixedLength, sysEx);
// The name starts at index 5, straight after the command, and not at index 7 as in fsFindRequest.
// The length is fixed, so a short name still travels in a field of thirteen bytes.
const SysExMessage fsUnlinkRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x24, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                                    fixedLength, sysEx, fileNameField);
const SysExMessage fsFlushRequest ({ 0x52, 0x00, 0x6E, 0x60, 0x09 }, fixedLength, sysEx);

// Effects and their parameters
const SysExMessage fxProductInfoRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x11 }, fixedLength, sysEx);
// The reply number is one below the request's, 0x10 for 0x11. The version pair runs the other way,
// 0x14 and then 0x15, so a reply number cannot be worked out from its request.
const SysExMessage fxProductInfoReply ({ 0x52, 0xFF, 0x6E, 0x64, 0x10 }, withTrailingData, sysEx);
const SysExMessage fxParamInfoRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x04 }, fixedLength, sysEx);
// Parameter information uses 0x04 to 0x07 in the fifth byte, and that byte is what tells this end
// marker from a data reply, 0x06.
const SysExMessage fxParamInfoEndReply ({ 0x52, 0xFF, 0x6E, 0x64, 0x07 }, fixedLength, sysEx);
const SysExMessage fxParamInfoDataRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x05 }, fixedLength, sysEx);
const SysExMessage fxParamInfoDataReply ({ 0x52, 0xFF, 0x6E, 0x64, 0x06 }, withTrailingData, sysEx);
const SysExMessage fxGlobalDataRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x0A }, fixedLength, sysEx);
const SysExMessage fxGlobalDataReply ({ 0x52, 0xFF, 0x6E, 0x64, 0x09 }, withTrailingData, sysEx);
const SysExMessage editPatchDumpRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x13 }, fixedLength, sysEx);
const SysExMessage editPatchDumpReply ({ 0x52, 0xFF, 0x6E, 0x64, 0x12 }, withTrailingData, sysEx);
// Unlike the other requests in this group, this one leaves the device number open too, so four
// bytes have to be filled, not three.
const SysExMessage fxDisplayParamRequest ({ 0x52, 0xFF, 0x6E, 0x64, 0x02, 0xFF, 0xFF, 0xFF }, fixedLength,
                                          sysEx);
const SysExMessage fxDisplayParamReply ({ 0x52, 0xFF, 0x6E, 0x64, 0x01 }, withTrailingData, sysEx);

// Patches
const SysExMessage patchInfoRequest ({ 0x52, 0x00, 0x6E, 0x44 }, fixedLength, sysEx);
const SysExMessage patchInfoReply ({ 0x52, 0xFF, 0x6E, 0x43 }, withTrailingData, sysEx);
// The six placeholders start at index 4. In patchSaveRequest and patchDeleteRequest they start at
// index 5, because the command there takes two bytes.
const SysExMessage patchLoadRequest ({ 0x52, 0x00, 0x6E, 0x46, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                                     fixedLength, sysEx);
const SysExMessage patchDataMessage ({ 0x52, 0x00, 0x6E, 0x45 }, withTrailingData, sysEx);
const SysExMessage patchSelectRequest ({ 0x52, 0x00, 0x6E, 0x28 }, withTrailingData, sysEx);
const SysExMessage patchGetSelectedRequest ({ 0x52, 0x00, 0x6E, 0x33 }, fixedLength, sysEx);

// Patch selection as short messages on channel 1
const SysExMessage bankSelectMsbMessage ({ 0xB0, 0x00, 0xFF }, fixedLength, shortMessage);
// Controller 0x20 is the low half of the bank number in the MIDI standard and controller 0 the
// high half. Each holds 7 bits, so bank 130 splits into 1 and 2.
const SysExMessage bankSelectLsbMessage ({ 0xB0, 0x20, 0xFF }, fixedLength, shortMessage);
// Goes out after the bank messages, since a bank select takes effect with the program change that
// follows it. It has a single data byte.
const SysExMessage programChangeMessage ({ 0xC0, 0xFF }, fixedLength, shortMessage);

// Parameter changes and saving
const SysExMessage paramChangeMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF },
                                       fixedLength, sysEx);
// Laid out like paramChangeMessage with its eight placeholders; only the fifth byte differs, 0x20
// against 0x03.
const SysExMessage paramChange2Message ({ 0x52, 0x00, 0x6E, 0x64, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF },
                                        fixedLength, sysEx);
const SysExMessage patchSaveRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                                     fixedLength, sysEx);

// Tuner
const SysExMessage enterTunerMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x0B }, fixedLength, sysEx);
const SysExMessage leaveTunerMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x0C }, fixedLength, sysEx);
// Tuner data comes as control changes on channel 1, not as SysEx, so it has no manufacturer or
// model byte to match on.
const SysExMessage tunerDataLsbReply ({ 0xB0, 0x62, 0xFF }, fixedLength, shortMessage);
const SysExMessage tunerDataMsbReply ({ 0xB0, 0x63, 0xFF }, fixedLength, shortMessage);

// Emulation model
const SysExMessage emulationModelReply ({ 0x52, 0xFF, 0x6E, 0x58, 0x01, 0xFF, 0xFF, 0xFF, 0xFF }, fixedLength,
                                        sysEx);
const SysExMessage emulationModelRequest ({ 0x52, 0x00, 0x6E, 0x58, 0x02 }, fixedLength, sysEx);
// The thirteen zeros are literal bytes, not placeholders, so a copy has nothing to fill.
const SysExMessage emulationModelSendRequest ({ 0x52, 0x00, 0x6E, 0x58, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 },
                                              fixedLength, sysEx);
const SysExMessage emulationModelSubReadyRequest ({ 0x52, 0x00, 0x6E, 0x58, 0x04 }, fixedLength, sysEx);
const SysExMessage emulationModelSubCheckRequest ({ 0x52, 0x00, 0x6E, 0x58, 0x05 }, fixedLength, sysEx);
// The device number is fixed at 0 here, unlike in emulationModelReply, so the last byte is the
// only one captured.
const SysExMessage emulationModelSubCheckReply ({ 0x52, 0x00, 0x6E, 0x58, 0x06, 0xFF }, fixedLength, sysEx);

// Machine reset and factory initialisation
const SysExMessage resetMachineRequest ({ 0x52, 0x00, 0x6E, 0x59 }, fixedLength, sysEx);
const SysExMessage allInitializeRequest ({ 0x52, 0x00, 0x6E, 0x5A }, fixedLength, sysEx);

// Firmware version, start-up mode and song lists
const SysExMessage versionRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x14 }, fixedLength, sysEx);
const SysExMessage versionReply ({ 0x52, 0x00, 0x6E, 0x64, 0x15 }, withTrailingData, sysEx);
const SysExMessage enterStartupModeRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x16 }, fixedLength, sysEx);
const SysExMessage exitStartupModeRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x17 }, fixedLength, sysEx);
const SysExMessage songlistNameRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x18, 0xFF, 0xFF, 0xFF, 0xFF }, fixedLength,
                                        sysEx);
const SysExMessage songlistNameMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x19 }, withTrailingData, sysEx);

// Impulse responses
const SysExMessage irInfoRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x1A }, fixedLength, sysEx);
const SysExMessage irInfoReply ({ 0x52, 0x00, 0x6E, 0x64, 0x1B }, withTrailingData, sysEx);

// Other device functions: screens, calibration, deletion, IR loading, tap mode, power-down, updates
const SysExMessage preselectPatchReply ({ 0x52, 0x00, 0x6E, 0x64, 0x26, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                                        fixedLength, sysEx);
const SysExMessage scanAllEfxPrmInfoReply ({ 0x52, 0x00, 0x6E, 0x64, 0x1C }, fixedLength, sysEx);
const SysExMessage appScreenChangeRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x22, 0xFF }, fixedLength, sysEx);
const SysExMessage pedalCalibrationRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x23, 0xFF, 0xFF, 0xFF, 0xFF },
                                            fixedLength, sysEx);
const SysExMessage patchDeleteRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                                       fixedLength, sysEx);
const SysExMessage bankDeleteRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF }, fixedLength,
                                      sysEx);
// The reply number 0x28 is not next to the request's 0x1E. With no placeholder and no trailing
// data, its arrival is all it reports.
const SysExMessage bankDeleteReply ({ 0x52, 0x00, 0x6E, 0x64, 0x28 }, fixedLength, sysEx);
const SysExMessage startIrLoadRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x21 }, fixedLength, sysEx);
const SysExMessage analyzeIrRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x27 }, withTrailingData, sysEx);
const SysExMessage rhythmLooperInfoReply ({ 0x52, 0x00, 0x6E, 0x64, 0x2B }, withTrailingData, sysEx);
const SysExMessage allInitDoneRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x29 }, fixedLength, sysEx);
const SysExMessage enterTapModeReply ({ 0x52, 0x00, 0x6E, 0x64, 0x24 }, fixedLength, sysEx);
const SysExMessage exitTapModeReply ({ 0x52, 0x00, 0x6E, 0x64, 0x25 }, fixedLength, sysEx);
const SysExMessage hwPowerdownReply ({ 0x52, 0x00, 0x6E, 0x64, 0x2C }, fixedLength, sysEx);
const SysExMessage hwPowerdownDoneRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x2D }, fixedLength, sysEx);
const SysExMessage reconnectHwReply ({ 0x52, 0x00, 0x6E, 0x64, 0x2A }, fixedLength, sysEx);
const SysExMessage updaterDoneMessage ({ 0x52, 0x00, 0x6E, 0x64, 0x2F }, fixedLength, sysEx);

// Advanced impulse responses
const SysExMessage advancedIrInfoRequest ({ 0x52, 0x00, 0x6E, 0x64, 0x42 }, fixedLength, sysEx);
// No listed byte is captured; what varies is in the data from index 5 on.
const SysExMessage advancedIrInfoReply ({ 0x52, 0x00, 0x6E, 0x64, 0x43 }, withTrailingData, sysEx);
