/*
 * Names the 64-bit command ids for patches and parameters, taking those already defined in
 * TWCommandIds from there so that each has one definition.
 */
#pragma once

#include "controller/TWCommandIds.h"

#include <cstdint>

/** The ids of the registered patch and parameter commands that the controller runs or handles. */
namespace PatchCommandIds
{
using TWCommandIds::patchInfo;
// Some ids extend another by one hex digit: patchWrite 0x45 gives patchWriteOnly 0x45B and
// patchDump 0x45C.
constexpr uint64_t patchLoad = 0x46;
constexpr uint64_t patchDump = 0x45C;
constexpr uint64_t patchDelete = 0xF0001F;
using TWCommandIds::patchGetSelected;
constexpr uint64_t patchSave = 0x640D;
using TWCommandIds::patchSelectEditor;
constexpr uint64_t patchSelectionListen = 0xB0C0A;
constexpr uint64_t patchWrite = 0x45;
using TWCommandIds::patchImportClipboard;
constexpr uint64_t patchWriteOnly = 0x45B;
constexpr uint64_t patchSelect = 0x28;
constexpr uint64_t patchChangeListen = 0x6412;
constexpr uint64_t editPatchDump = 0x6413;

// The second form of a parameter id puts a hex digit 2 in front: 0x6403 becomes 0x26403, and with
// the listen digit D, 0x6403D becomes 0x26403D.
constexpr uint64_t paramChange = 0x6403;
constexpr uint64_t paramChange2 = 0x26403;
constexpr uint64_t paramChangeListen = 0x6403D;
constexpr uint64_t paramChange2Listen = 0x26403D;
constexpr uint64_t paramScroll = 0x6403A;
constexpr uint64_t paramScroll2 = 0x26403A;
constexpr uint64_t paramEdit = 0x6403B;
constexpr uint64_t paramEdit2 = 0x26403B;
constexpr uint64_t paramTypeChange = 0x6403C;
constexpr uint64_t paramTypeChange2 = 0x26403C;
constexpr uint64_t paramFsw = 0x6403E;
constexpr uint64_t paramFsw2 = 0x26403E;
} // namespace PatchCommandIds
