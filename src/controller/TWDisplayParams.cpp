/*
 * Sends the commands that refresh the display texts and change the editing patch, and hands out
 * copies of model data. A display refresh turns a slot number into slot ranges and sends one
 * command per range, under a lock that keeps two refreshes from mixing. Selecting a patch runs its
 * commands in a fixed order and then tells the delegate. A std::exception from a command is caught
 * here, so callers do not see that it failed.
 */
#include "controller/TW.h"

#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <chrono>
#include <thread>

namespace
{
using TWCommandIds::fxDisplayParam;
using TWCommandIds::fxEditPatchDump;
using TWCommandIds::patchImportClipboard;
using TWCommandIds::patchSelectEditor;
constexpr uint64_t disableUi = 0x640E;
constexpr uint64_t enableUi = 0x640F;

constexpr uint8_t allSlots = 255;
} // namespace

void TW::requestFxDisplayParams (uint8_t slot, bool async, uint32_t delayMs)
{
    // All Initialize reloads an embedded device's display before it is Connected again.
    const auto state = getState();
    if (state != DeviceState::Connected && state != DeviceState::AllInitializing)
        return;

    if (async)
    {
        // The thread calls this method again with async off, so the state is checked once more
        // when it starts and the delay is spent there, not in the caller.
        operationThreads.start ([this, slot, delayMs] { requestFxDisplayParams (slot, false, delayMs); });
        return;
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
    // Taken after the delay, so a request that still sleeps does not block another.
    std::lock_guard<std::mutex> hold (displayParamsLock);

    const auto patch = getEditingPatch();
    // Without an editing patch the maximum unit count stands in. A count of 0 has to leave below,
    // since count - 1 would then be no valid last slot.
    const auto count = patch.has_value() ? patch->slotCount : getMaxEffectUnits();
    if (count == 0)
        return;

    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (isEmbedded())
    {
        if (slot == allSlots)
            ranges.emplace_back (0, count - 1);
        else if (patch.has_value())
        {
            // The unit that covers the slot gives the last slot of the request.
            const auto unit = getUnitIndexAtSlot (slot);
            // A unit index past the end gives span 0, so only the slot itself is asked for. A span
            // of 1 at slot 4 gives the range 4 to 5.
            const uint32_t span = unit < patch->units.size() ? patch->units[unit].span : 0u;
            ranges.emplace_back (slot, slot + span);
        }
        // Without an editing patch no unit covers a single slot: nothing to ask for.
    }
    else
    {
        // Pairs run from the first slot to the end. With count 5, all slots give 0-1, 2-3 and 4-4,
        // while slot 3 gives 3-4.
        for (uint32_t start = slot == allSlots ? 0u : slot; start < count; start += 2)
            ranges.emplace_back (start, start + 1 < count ? start + 1 : start);
    }

    try
    {
        // The first range that fails ends the loop, and the later ones are not sent.
        for (const auto& range : ranges)
        {
            CommandRequest request;
            request.commandId = fxDisplayParam;
            request.args = { 0, (uint8_t) range.first, (uint8_t) range.second, 0 };
            request.resetParams = true;
            request.noCollapse = true;
            request.workingFlag = slot != allSlots;
            executeCommand (request);
        }
    }
    catch (const std::exception& e)
    {
        // A refresh that fails leaves the texts as they were; the next one reads them again.
        debugLog ("Display parameter refresh ended: %s", e.what());
    }
}

void TW::selectEditingPatch (const DevicePatch& patch, bool import, bool skipSelect)
{
    debugLog ("selectEditingPatch: %s [%d], import = %d", patch.name.c_str(), (int) patch.index,
              (int) import);

    try
    {
        if (import)
        {
            // Flagged before the import command goes out, so the mark stays even if that command
            // fails.
            withModel (
                [&] (ControllerModel& m)
                {
                    for (auto& p : m.patchBank.patches)
                        if (p.index == patch.index)
                            p.changed = 1;
                });
            CommandRequest request;
            request.commandId = patchImportClipboard;
            executeCommand (request);
        }

        if (!skipSelect)
        {
            CommandRequest request;
            request.commandId = patchSelectEditor;
            request.param = patch.index;
            executeCommand (request);
        }

        // Asked for after the import and the selection, and skipped when either of them throws.
        CommandRequest dump;
        dump.commandId = fxEditPatchDump;
        executeCommand (dump);

        if (import)
            countFxUsage (false);
    }
    catch (const std::exception& e)
    {
        debugLog ("selectEditingPatch failed: %s", e.what());
    }

    // Sent after a failure too, so a listener cannot take it as proof that the selection worked.
    notify ([] (TonewrightDeviceDelegate* d) { d->editingPatchChanged(); });
}

void TW::disableHwUi (bool disable)
{
    if (!isEmbedded())
        return;

    debugLog ("%s HW UI", disable ? "Disabling" : "Enabling");
    try
    {
        CommandRequest request;
        request.commandId = disable ? disableUi : enableUi;
        executeCommandChecked (request);
    }
    catch (const std::exception&)
    {
        // The panel switch is a courtesy to the user; the operation around it goes on either way.
    }
}

std::vector<FxParamInfo> TW::getDisplayParams() const
{
    return withModel ([] (const ControllerModel& m) { return m.displayParams; });
}

FxGlobalData TW::getFxGlobals() const
{
    return withModel ([] (const ControllerModel& m) { return m.fxGlobals; });
}

SongList TW::getSongList() const
{
    return withModel ([] (const ControllerModel& m) { return m.songList; });
}

IrSlotList TW::getIrSlots() const
{
    return withModel ([] (const ControllerModel& m) { return m.irSlots; });
}

RhythmLooperInfo TW::getLooperInfo() const
{
    return withModel ([] (const ControllerModel& m) { return m.looperInfo; });
}
