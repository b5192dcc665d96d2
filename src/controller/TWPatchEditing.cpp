/*
 * Turns edits of the patch being edited into device commands. A parameter or effect type edit maps
 * the unit to its slot position and moves the window kept in params[8] to params[12], both under
 * the model lock, then issues a request whose 7-bit arguments parameterArgs builds. The command id
 * follows the device generation, and embedded devices take a path of their own for bypass. Adding,
 * deleting and moving units run on the operation threads and refresh the display values before the
 * views hear of it. Selecting a patch for editing or audition goes through here too.
 */
#include "controller/TW.h"

#include "catalogue/formats/BinaryFormat.h"
#include "constants/Utilities.h"
#include "controller/PatchCommandIds.h"
#include "device/SysExCodecs.h"

#include <algorithm>
#include <array>

namespace Ids = PatchCommandIds;

namespace
{
// The pointer goes into the bank's vector, so use it inside the withModel callback that got it and
// do not keep it. The sign is tested before the cast, because a negative index would turn into a
// huge size_t.
DevicePatch* editingPatchOf (ControllerModel& m)
{
    auto& bank = m.patchBank;
    if (bank.editingIndex < 0 || (size_t) bank.editingIndex >= bank.patches.size())
        return nullptr;
    return &bank.patches[(size_t) bank.editingIndex];
}

// Adds span + 1 for each unit before the given one: with spans 0, 1, 0 the unit 2 sits at 1 + 2 =
// 3. In the embedded layout a category 4 unit takes 2 off again, so one with span 1 adds nothing.
// Without an editing patch the unit number itself comes back, and a unit past the end gives the
// sum over the whole chain.
uint8_t slotPositionOf (ControllerModel& m, uint8_t unit, bool embeddedLayout)
{
    const auto* patch = editingPatchOf (m);
    if (patch == nullptr)
        return unit;
    const auto& units = patch->units;
    const bool embedded = (m.globals.patchCompatibility.generationMask & 2u) != 0;
    int32_t position = 0;
    for (size_t i = 0; i < units.size() && i < unit; ++i)
    {
        position += units[i].span + 1;
        if (embeddedLayout && embedded && DevicePatch::categoryOf (units[i].effectId) == 4)
            position -= 2;
    }
    return (uint8_t) position;
}

/** Where the simple window rule left the window; shift 0 and first 0 without an editing patch. */
struct Window
{
    bool hasPatch = false;
    int32_t first = 0;
    int32_t shift = 0;
};

// Keeps the five window entries consecutive: first 3 stores 3, 4, 5, 6, 7 in params[8] to
// params[12]. Change the window through here, as readers take params[8] alone as its start.
void writeWindow (DevicePatch& patch, int32_t first)
{
    for (int32_t k = 0; k <= 4; ++k)
        patch.params[8 + (size_t) k] = (uint32_t) (first + k);
}

/** Moves the window of the editing patch so that the slot is visible. Signed throughout: a width of 0,
    before the device has reported it, must not wrap f + w - 1. */
Window applySimpleWindow (ControllerModel& m, int32_t slot)
{
    Window window;
    auto* patch = editingPatchOf (m);
    if (patch == nullptr)
        return window;

    const auto first = (int32_t) patch->params[8];
    // A width not reported yet shows the slot alone.
    const auto width = std::max<int32_t> (m.engine.displayWindowWidth, 1);
    // The shift is the smallest that brings the slot to the nearer edge. With first 2 and width 3
    // the last visible slot is 4: slot 6 gives shift 2 and a window from 4, slot 1 gives shift -1
    // and a window from 1, and slots 2 to 4 give 0.
    if (slot >= first)
    {
        const auto last = first + width - 1;
        window.shift = slot < last ? 0 : slot - last;
    }
    else
        window.shift = slot - first;

    window.hasPatch = true;
    window.first = first + window.shift;
    writeWindow (*patch, window.first);
    return window;
}

// Lays out the arguments shared by the parameter commands: module in args[1], parameter in
// args[2], and the value in args[3] to args[7] as five 7-bit groups, lowest first, enough for all
// 32 bits. A value of 300 becomes 44, 2, 0, 0, 0. args[8] and args[9] stay 0 unless
// enqueueParamChange fills in a display position.
std::array<uint8_t, 10> parameterArgs (uint8_t module, uint8_t parameter, uint32_t value)
{
    std::array<uint8_t, 10> args{};
    args[1] = (uint8_t) (module & 0x7F);
    args[2] = (uint8_t) (parameter & 0x7F);
    for (size_t k = 0; k < 5; ++k)
        args[3 + k] = (uint8_t) ((value >> (7 * k)) & 0x7F);
    return args;
}
} // namespace

bool TW::isSecondGeneration() const
{
    // This asks for the highest bit of the mask, while slotPositionOf and isEditingPatchModified
    // test the bit of value 2 directly. It enters withModel itself, so callers here fetch the
    // answer outside their own withModel blocks.
    return highestSetBit (withModel ([] (const ControllerModel& m)
                                     { return m.globals.patchCompatibility.generationMask; })) > 0;
}

uint8_t TW::getUnitSlotPosition (uint8_t unit, bool embeddedLayout) const
{
    // The cast is needed because slotPositionOf shares editingPatchOf with the code that writes;
    // on this path the model is just read.
    return withModel ([&] (const ControllerModel& m)
                      { return slotPositionOf (const_cast<ControllerModel&> (m), unit, embeddedLayout); });
}

// Returns true once executeCommand has come back without throwing. The refresh asked for by
// notifyViews is a separate operation, so true does not mean that the views are up to date.
bool TW::effectParamChange (uint32_t value, uint8_t parameter, uint8_t module, bool notifyViews)
{
    // Run on operation threads: once the link is stopping nothing would answer.
    if (isStopping())
        return false;
    try
    {
        CommandRequest request;
        request.commandId = isSecondGeneration() ? Ids::paramChange2 : Ids::paramChange;
        request.args = parameterArgs (module, parameter, value);
        executeCommand (request);

        if (notifyViews)
            operationThreads.start (
                [this]
                {
                    // The refresh comes first, so that the delegate finds the new values when it
                    // is called.
                    refreshDisplayParams (255, false, 0);
                    callSync ([] (TonewrightDeviceDelegate* d) { d->editingPatchChanged(); });
                });
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR changing parameter %d of module %d : %s", (int) parameter, (int) module, e.what());
        return false;
    }
}

// Failures end in the log and the caller learns nothing of them. The scroll flag and the
// generation together pick one of four command ids; the arguments are the same for each.
void TW::sendPatchParam (uint8_t module, uint8_t parameter, uint32_t value, bool enqueue, bool scroll)
{
    try
    {
        const bool second = isSecondGeneration();
        CommandRequest request;
        request.commandId = scroll ? (second ? Ids::paramScroll2 : Ids::paramScroll)
                                   : (second ? Ids::paramFsw2 : Ids::paramFsw);
        request.args = parameterArgs (module, parameter, value);
        if (enqueue)
        {
            // Each setting change must reach a device that is not embedded, however fast they come.
            request.noCollapse = !isEmbedded();
            sendCommand (request);
        }
        else
            executeCommand (request);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR sending parameter %d of module %d : %s", (int) parameter, (int) module, e.what());
    }
}

// Unlike sendPatchParam this lets exceptions from the command through, so a caller that waits has
// to be ready for them, as SetBypass is. Once the link is stopping the change is dropped without a
// log line.
void TW::enqueueParamChange (uint8_t displayPosition, uint8_t module, uint8_t parameter, uint32_t value,
                             uint64_t commandId, bool enqueue, bool noCollapse)
{
    if (isStopping())
        return;

    // The fields travel in the request: the registered command is shared by every request of its id.
    CommandRequest request;
    request.commandId = commandId;
    request.noCollapse = noCollapse;
    request.args = parameterArgs (module, parameter, value);
    // 255 stands for "no display position": position 4 is sent as 4 and 1, position 255 as 255 and
    // 0.
    request.args[8] = displayPosition;
    request.args[9] = displayPosition < 255 ? 1 : 0;

    if (enqueue)
        sendCommand (request);
    else
        executeCommand (request);

    debugLog ("Enqueued cmd: unit %d, module %d, paramIx %d, value: %d", (int) displayPosition, (int) module,
              (int) parameter, (int) value);
}

// Maps the type to its entry in params: 0 to entry 7, and 57 to 61 to entries 20 to 24, so 59
// lands in 22. The type itself goes out as the parameter number.
void TW::applyPatchChange (uint8_t type, uint32_t value)
{
    size_t at = 0;
    if (type == 0)
        at = 7;
    else if (type >= 57 && type <= 61)
        at = 20u + (type - 57u);
    else
    {
        debugLog ("Invalid PatchChange type - %d", (int) type);
        return;
    }

    // Comparing and storing happen under one lock, so a repeated value sends nothing. The model
    // takes the new value before the command is queued and keeps it if sending fails.
    const bool changed = withModel (
        [&] (ControllerModel& m)
        {
            auto* patch = editingPatchOf (m);
            if (patch == nullptr || patch->params[at] == value)
                return false;
            patch->params[at] = value;
            return true;
        });
    if (changed)
        sendPatchParam (patchModuleFor (isEmbedded()), type, value, true, true);
}

// The parameter goes out as index + 2, so index 0 is sent as 2; changeEffectType uses number 1 for
// the effect id. A device that is not embedded gets a display position just when the window moved,
// otherwise the 255 set below.
void TW::setEffectParam (uint8_t unit, uint8_t parameterIndex, uint32_t value)
{
    const bool embedded = isEmbedded();
    const bool second = isSecondGeneration();
    uint8_t slot = 0, display = 255;
    // Slot and window are worked out in one block, so both belong to the same editing patch.
    withModel (
        [&] (ControllerModel& m)
        {
            slot = slotPositionOf (m, unit, false);
            const auto window = applySimpleWindow (m, slot);
            if (embedded)
                display = (uint8_t) window.first;
            else if (window.shift != 0)
                display = (uint8_t) window.first;
        });
    enqueueParamChange (display, slot, (uint8_t) (parameterIndex + 2), value,
                        second ? Ids::paramEdit2 : Ids::paramEdit, true, false);
}

// Outside the embedded path the unit number is used as the slot without going through
// slotPositionOf. The enqueue flag counts for second-generation units outside categories 30 and
// 31; the first-generation command is queued whatever it says, and the SetBypass path waits.
void TW::setEffectOnOff (uint8_t unit, uint32_t state, uint32_t category, bool enqueue)
{
    if (isEmbedded())
    {
        if (getEditingPatch().has_value())
            SetBypass (unit, state, category);
        return;
    }

    Window window;
    withModel ([&] (ControllerModel& m) { window = applySimpleWindow (m, unit); });
    // The switch is addressed by its offset in the window after the move: unit 5 with the window
    // at 3 gives 2, sent as parameter 2 of module 90, or as 2 + 3 = 5 of module 10 on the first
    // generation.
    const auto shown = (uint8_t) (window.hasPatch ? unit - window.first : unit);
    const auto display = (uint8_t) window.first;

    if (isSecondGeneration())
    {
        // These two categories have modules of their own and are addressed by unit number, not by
        // window offset. The window in the model has been moved by then all the same.
        if (category == 30 || category == 31)
            sendPatchParam (category == 30 ? 91 : 92, unit, state, false, false);
        else
            enqueueParamChange (display, 90, category == 4 ? 17 : shown, state, Ids::paramEdit2, enqueue,
                                false);
        return;
    }
    enqueueParamChange (display, 10, (uint8_t) (shown + 3), state, Ids::paramEdit, true, false);
}

// Returns how far the window start moved, so the new start is the old one plus the result. Unlike
// applySimpleWindow it leaves hidden slots out of the count.
int32_t TW::scrollDisplayToUnit (uint8_t slot)
{
    // The hidden slots are asked of the record (which asks PatchContext) on a copy, outside the lock.
    const auto patch = getEditingPatch();
    if (!patch.has_value())
        return 0;

    const auto width =
        withModel ([] (const ControllerModel& m) { return (int32_t) m.engine.displayWindowWidth; });
    const auto first = (int32_t) patch->params[8];
    // Slots outside the list read as id 0, so looking one past a hidden last slot needs no check
    // of its own.
    const auto idAt = [&] (int32_t s)
    { return s >= 0 && (size_t) s < patch->effectIds.size() ? patch->effectIds[(size_t) s] : 0u; };
    const auto hidden = [&] (int32_t s) { return s >= 0 && patch->isUnitFlagged ((uint32_t) s); };

    // Walks over width visible slots, leaving end one past the last. A hidden slot is skipped,
    // together with its follower when that has id 1. From 0 with width 3, slot 1 hidden and slot 2
    // of another id, end goes 1, 3, 4.
    int32_t end = first;
    for (int32_t i = 0; i < width; ++i)
    {
        if (hidden (end))
            end += idAt (end + 1) == 1 ? 2 : 1;
        ++end;
    }

    const auto s = (int32_t) slot;
    int32_t shift = 0;
    // To the left the slot becomes the new start. To the right, visible slots from the last shown
    // one up to the target are counted: with nothing hidden, first 0 and width 3, slot 5 counts 2,
    // 3 and 4, so the window becomes 3 to 5.
    if (s < first)
        shift = s - first;
    else if (end <= s && end - 1 != s)
        for (int32_t k = end - 1; k < s; ++k)
            if (!hidden (k))
                ++shift;

    const auto index = patch->index;
    withModel (
        [&] (ControllerModel& m)
        {
            auto* editing = editingPatchOf (m);
            // The lock was released after the copy was taken, so another patch may be the editing
            // one by now; the index check keeps this window out of it.
            if (editing != nullptr && editing->index == index)
                writeWindow (*editing, first + shift);
        });
    return shift;
}

// Sends the switch as an offset in the window, or as parameter 17 for the flagged unit. For
// category 4 with a flagged unit present the window stays where it is.
void TW::SetBypass (uint8_t unit, uint32_t state, uint32_t category)
{
    if (!isEmbedded())
    {
        debugLog ("ERROR: SetBypass not implemented for !Embedded");
        return;
    }
    const auto patch = getEditingPatch();
    if (!patch.has_value())
        return;

    const auto width =
        withModel ([] (const ControllerModel& m) { return (int32_t) m.engine.displayWindowWidth; });
    const auto first = (int32_t) patch->params[8];
    const auto hiddenUnit = patch->firstFlaggedUnit();
    int32_t parameter = 0, display = first;
    if (category == 4 && hiddenUnit >= 0)
        parameter = 17;
    else
    {
        // first comes from the copy made before the scroll, so adding the shift gives the new
        // start. Reading params[8] again after the call would count the move twice.
        const auto n = first + scrollDisplayToUnit (unit);
        display = n;
        if (hiddenUnit >= 0 && hiddenUnit == unit)
            parameter = 17;
        else
        {
            int32_t u = unit;
            // A flagged unit inside the window and before the target takes no offset, nor does its
            // follower with id 1. With the window at 0, width 4 and unit 1 flagged, unit 3 is sent
            // as 2, or as 1 when the id after the flagged unit is 1.
            if (n <= hiddenUnit && hiddenUnit < u && hiddenUnit <= n + width - 1)
            {
                const auto next = (size_t) hiddenUnit + 1;
                u -= next < patch->effectIds.size() && patch->effectIds[next] == 1 ? 2 : 1;
            }
            parameter = u - n;
        }
    }

    // This command is waited for, not queued, so its failure arrives here as an exception.
    try
    {
        enqueueParamChange ((uint8_t) display, 90, (uint8_t) parameter, state,
                            isSecondGeneration() ? Ids::paramEdit2 : Ids::paramEdit, false, false);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR switching unit %d : %s", (int) unit, e.what());
    }
}

// The slot is looked up when the operation runs, against the chain as it is then; deleteEffectUnit
// and moveEffectUnit look theirs up before starting. Pass unitIsSlotPosition when the caller
// already has a slot, or it would be mapped twice.
void TW::changeEffectType (uint8_t unit, uint32_t effectId, bool unitIsSlotPosition)
{
    operationThreads.start (
        [this, unit, effectId, unitIsSlotPosition]
        {
            const bool second = isSecondGeneration();
            uint8_t slot = 0, display = 0;
            withModel (
                [&] (ControllerModel& m)
                {
                    slot = unitIsSlotPosition ? unit : slotPositionOf (m, unit, false);
                    const auto window = applySimpleWindow (m, slot);
                    display = (uint8_t) window.first;
                });
            enqueueParamChange (display, slot, 1, effectId,
                                second ? Ids::paramTypeChange2 : Ids::paramTypeChange, true, false);
        });
}

void TW::addEffectUnit (uint8_t position)
{
    operationThreads.start (
        [this, position]
        {
            const auto slot = getUnitSlotPosition (position, false);
            // Adding, deleting and moving are parameters 7, 8 and 9 of the patch module, with the
            // slot or slots carried in the value.
            effectParamChange (slot, 7, patchModuleFor (isEmbedded()), true);
        });
}

void TW::deleteEffectUnit (uint8_t unit)
{
    const auto slot = getUnitSlotPosition (unit, false);
    const auto module = patchModuleFor (isEmbedded());
    operationThreads.start ([this, slot, module] { effectParamChange (slot, 8, module, true); });
}

void TW::moveEffectUnit (uint8_t from, uint8_t to)
{
    if (from == to)
        return;
    // Both slots share one value, seven bits each, hence the limit to 127. Moving slot 2 to slot 5
    // sends 5 * 128 + 2 = 642, which parameterArgs splits back into the bytes 2 and 5.
    const auto source = (uint32_t) (getUnitSlotPosition (from, false) % 128);
    const auto destination = (uint32_t) (getUnitSlotPosition (to, false) % 128);
    const auto module = patchModuleFor (isSecondGeneration());
    operationThreads.start ([this, source, destination, module]
                            { effectParamChange (destination * 128 + source, 9, module, true); });
}

// Selecting the patch already being edited just notifies the views, unless this is an import or a
// reselect was asked for.
void TW::SelectEditingPatch (const DevicePatch& patch, bool import, bool alreadySelected)
{
    const auto reselect = withModel (
        [&patch, import] (ControllerModel& m)
        {
            // The reselect request is used up in the same locked step that reads it, so it forces
            // one selection and no more.
            const bool again = m.reselect || m.patchBank.editingIndex != (int32_t) patch.index || import;
            if (again)
                m.reselect = false;
            return again;
        });

    if (!reselect)
    {
        notify ([] (TonewrightDeviceDelegate* d) { d->editingPatchChanged(); });
        return;
    }

    operationThreads.start (
        [this, patch, import, alreadySelected]
        {
            // The index moves after the selection has returned; if it throws, the model still
            // names the previous patch.
            selectEditingPatch (patch, import, alreadySelected);
            withModel (
                [&patch] (ControllerModel& m)
                {
                    m.patchBank.editingIndex = (int32_t) patch.index;
                    m.patchBank.pendingIndex = -1;
                });
        });
}

// Sends the patch's own bytes for audition and records its index in auditionIndex; editingIndex
// stays as it is.
void TW::selectPatch (const DevicePatch& patch)
{
    const auto dataSize = withModel (
        [&patch] (ControllerModel& m)
        {
            m.auditionIndex = (int32_t) patch.index;
            return m.patchBank.patchDataSize;
        });

    uint32_t crc = 0;
    const juce::MemoryBlock empty;
    // A record without raw data is packed from an empty block. The call also fills in crc, so it
    // has to run before the checksum is appended behind the data.
    const auto packed =
        packSysExPayloadPadded (patch.rawData != nullptr ? *patch.rawData : empty, dataSize, &crc);
    CommandRequest request;
    request.commandId = Ids::patchSelect;
    const auto* bytes = static_cast<const uint8_t*> (packed.getData());
    request.data.assign (bytes, bytes + packed.getSize());
    appendUInt32As7Bit (request.data, crc);
    sendCommand (request);
}

// What the patch list reads and sets through PatchSelection

int TW::getEditingPatchIndex() const
{
    return withModel ([] (const ControllerModel& m) { return (int) m.patchBank.editingIndex; });
}

void TW::setForceReselect()
{
    // Takes effect at the next SelectEditingPatch, which clears it.
    withModel ([] (ControllerModel& m) { m.reselect = true; });
}

int TW::getPatchesPerGroup() const
{
    const auto perPage = withModel ([] (const ControllerModel& m) { return m.patchBank.patchesPerPage; });
    // A page size of 0 is reported as 1, so callers can divide by the result.
    return std::max (1, (int) perPage);
}
