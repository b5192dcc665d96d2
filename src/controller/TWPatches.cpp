/*
 * Applies the device's patch and parameter replies to the shared model and builds the outgoing
 * messages of the patch commands. patchCommandReceived is the way in: it picks a request builder
 * or a reply handler from two tables keyed by command id. Handlers reach the patch list, the
 * edited patch and its unedited copy through withModel, whose lock is held only for the callback;
 * parsing, notifications and further requests happen outside it. Commands of several messages keep
 * their progress in the request and response indices and the command's context. The layout from
 * onPatchInfo must arrive before a selection can be followed.
 */
#include "controller/TW.h"

#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchData.h"
#include "constants/Utilities.h"
#include "controller/EditCompareHold.h"
#include "controller/PatchCommandIds.h"
#include "device/BasicRespondence.h"
#include "device/DeviceMessages.h"
#include "device/SysExCodecs.h"

#include <stdexcept>

namespace Ids = PatchCommandIds;

namespace
{
/** Style and width of a label part from its four digit-kind bytes. */
void digitKinds (const SysExMessage& reply, uint32_t& pos, uint32_t& style, uint8_t& width)
{
    // Both outputs are reset first, so four zero bytes give style 0 and width 0. pos moves on by
    // four bytes in every case, which the caller needs to reach the next label part.
    style = 0;
    width = 0;
    for (int i = 0; i < 4; ++i)
    {
        const auto kind = reply.readUint8 (pos);
        if (kind == 0)
            continue;
        // A width of 0 means that no digit has been counted yet, so the first non-zero byte alone
        // sets the style. The bytes 0, 0, 3, 3 give style 2 and width 2; a leading 2 gives style
        // 3.
        if (width == 0)
            style = kind == 3 ? 2u : (kind == 2 ? 3u : 1u);
        ++width;
    }
}

/** The packed patch data from pos up to the five CRC bytes, unpacked; throws on a message too short
    to hold them. */
juce::MemoryBlock unpackPatchData (const SysExMessage& reply, uint32_t pos)
{
    const auto size = reply.bytes.size();
    // The sum is formed on the left so that the unsigned subtraction below cannot wrap. A message
    // that ends exactly five bytes after pos passes and has a packed length of 0.
    if (size < (size_t) pos + 5)
        throw std::runtime_error ("ERROR: malformed patch data message, size: " + std::to_string (size));

    const auto packedLength = size - 5 - pos;
    // Eight packed bytes carry seven data bytes, and the extra byte covers the rounding down: 16
    // packed bytes reserve 15. The block is then cut to the length that the decoder reports.
    juce::MemoryBlock data (packedLength * 7 / 8 + 1, true);
    const auto decoded =
        decode7to8 (static_cast<uint8_t*> (data.getData()), reply.bytes.data() + pos, packedLength);
    data.setSize (decoded);
    return data;
}

/** Clears the edit-compare flag for its scope and puts the saved value back on every way out. */

DevicePatch* editingPatchOf (ControllerModel& m)
{
    auto& bank = m.patchBank;
    // editingIndex is a position in the list, and a negative one means that nothing is edited. The
    // pointer returned leads into the vector itself, so use it only inside the withModel callback
    // that supplied m and not after the list has changed.
    if (bank.editingIndex < 0 || (size_t) bank.editingIndex >= bank.patches.size())
        return nullptr;
    return &bank.patches[(size_t) bank.editingIndex];
}

// Finds the unit that covers a slot, where a unit takes span + 1 slots and matches on its first
// and its last. With spans 1 and 0, slots 0 and 1 belong to unit 0 and slot 2 to unit 1. The
// result can lie past the unit list, so callers compare it with units.size() before indexing.
uint8_t unitAtSlot (const DevicePatch& patch, uint8_t slot)
{
    if (slot == 0)
        return 0;
    uint32_t position = 0;
    for (size_t i = 0; i < patch.units.size() && i < slot; ++i)
    {
        if (position == slot || position + patch.units[i].span == slot)
            return (uint8_t) i;
        position += patch.units[i].span + 1u;
    }
    // The loop looks at the units before index slot only. When they all have span 0, unit and slot
    // numbers are equal, and this line gives the answer: slot 2 is unit 2.
    return slot;
}

// Gives the first slot of a unit by adding up the slots of the units before it. With spans 1, 0,
// 0, unit 2 starts at slot 2 + 1 = 3.
uint8_t slotOfUnit (const DevicePatch& patch, uint8_t unit)
{
    uint32_t position = 0;
    for (size_t i = 0; i < patch.units.size() && i < unit; ++i)
        position += patch.units[i].span + 1u;
    return (uint8_t) position;
}

/** The patch index of a selection: per page x (MSB x 128 + LSB) + program. */
uint32_t selectedIndex (uint16_t perPage, const std::array<uint8_t, 6>& bytes)
{
    // With 4 patches per page, the bytes 1, 2, 3 give 4 x 130 + 3 = 523. buildSelectEditorRequest
    // makes the reverse split, so the two must stay in step.
    return (uint32_t) perPage * ((uint32_t) bytes[0] * 128u + bytes[1]) + bytes[2];
}
} // namespace

// Maps a command id to its reply handler. Some ids share one: a delete is answered like a dump, a
// save like a selection, and the six parameter commands by the dump of the edited patch. The table
// is built once, on the first call.
const TW::BranchTable& TW::patchBranches()
{
    static const BranchTable table{
        { Ids::patchInfo, &TW::onPatchInfo },
        { Ids::patchLoad, &TW::onPatchLoad },
        { Ids::patchDump, &TW::onPatchDump },
        { Ids::patchDelete, &TW::onPatchDump },
        { Ids::patchGetSelected, &TW::onPatchSelected },
        { Ids::patchSave, &TW::onPatchSelected },
        { Ids::patchSelectEditor, &TW::onPatchSelectEditor },
        { Ids::patchSelectionListen, &TW::onPatchSelectionListen },
        { Ids::patchWrite, &TW::onPatchWrite },
        { Ids::patchImportClipboard, &TW::onPatchImportClipboard },
        { Ids::paramChange, &TW::onParamCommandDump },
        { Ids::paramChange2, &TW::onParamCommandDump },
        { Ids::paramEdit, &TW::onParamCommandDump },
        { Ids::paramEdit2, &TW::onParamCommandDump },
        { Ids::paramTypeChange, &TW::onParamCommandDump },
        { Ids::paramTypeChange2, &TW::onParamCommandDump },
        { Ids::patchChangeListen, &TW::onPatchChangeListen },
    };
    return table;
}

// Maps a command id to the method that fills in its next outgoing message. These methods run
// before each message and choose its content by nextRequestIndex.
const TW::BranchTable& TW::patchRequestBuilders()
{
    static const BranchTable table{
        { Ids::patchSelectEditor, &TW::buildSelectEditorRequest },
        { Ids::paramEdit, &TW::buildParamCommandRequest },
        { Ids::paramEdit2, &TW::buildParamCommandRequest },
        { Ids::paramTypeChange, &TW::buildParamCommandRequest },
        { Ids::paramTypeChange2, &TW::buildParamCommandRequest },
        { Ids::paramChange, &TW::buildParamCommandRequest },
        { Ids::paramChange2, &TW::buildParamCommandRequest },
    };
    return table;
}

// Handles one step of a command, either preparing a request or taking in a reply. Builders and
// handlers report trouble by throwing; it is caught here, logged, added to the command's errors
// and returned as false.
bool TW::patchCommandReceived (Command& command, bool isReply)
{
    try
    {
        if (!isReply)
        {
            runBranch (patchRequestBuilders(), command);
            return true;
        }
        // Runs for a reply to whatever command, ahead of that command's own handler, because a
        // parameter change can be the last reply of any of them. It returns at once when the
        // message is of another kind.
        onParameterMessage (command);
        runBranch (patchBranches(), command);
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("Error processing command %s : %s", command.name.c_str(), e.what());
        command.addError (std::string ("Error processing command ") + command.name + " : " + e.what());
        return false;
    }
}

void TW::refreshDisplayParams (uint8_t slot, bool async, uint32_t delayMs)
{
    debugLog ("Display parameters of slot %d requested (async %d, delay %d ms)", (int) slot, async ? 1 : 0,
              (int) delayMs);
    requestFxDisplayParams (slot, async, delayMs);
}

void TW::recountEffectUsage()
{
    debugLog ("Effect usage recounted");
    countFxUsage (false);
}

// Applies one parameter change to the model. The module byte selects the target: the patch-wide
// values, the name, the on/off states in embedded mode, or the unit at that slot. The model is
// changed under the lock while local flags collect what has to follow, and the requests and
// notifications go out after the lock is released.
void TW::onParameterMessage (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr || !(*reply == paramChangeMessage || *reply == paramChange2Message))
        return;

    // Held until the method returns, so the model changes below run with the edit-compare flag
    // cleared. The thread started at the end does not carry the hold with it.
    EditCompareHold hold (editCompare);
    auto pos = reply->dataStart();
    const auto b0 = reply->readUint8 (pos);
    const auto module = reply->readUint8 (pos);
    const auto p = reply->readUint8 (pos);
    const auto value = reply->fetchUint32L7 (pos);
    debugLog ("Change param received (%d): module %d, paramNum %d, value: %d", (int) b0, (int) module,
              (int) p, (int) value);

    const bool embedded = isEmbedded();
    const auto patchModule = patchModuleFor (embedded);
    // The module number that carries name characters depends on the kind of device, as the
    // patch-wide module does. Both are settled before the lock because the callback compares
    // against them.
    const auto nameModule = embedded ? 95 : 9;
    int event = 0;
    bool requestSlot = false, listChanged = false, tunerChanged = false;

    // The on/off bit of the slot is asked of the record (which asks PatchContext), so outside the lock.
    bool toggles = false;
    // Looked up only for a change of parameter 0 on an ordinary unit slot, the one case that uses
    // it. The other modules give parameter 0 a different meaning.
    if (module != patchModule && module != nameModule && !(embedded && module == 90) && p == 0)
        if (const auto copy = getEditingPatch())
            toggles = copy->isUnitBitSet (module, copy->params[6]);

    withModel (
        [&] (ControllerModel& m)
        {
            auto* patch = editingPatchOf (m);
            if (module == patchModule)
            {
                auto& g = m.globals;
                if (p == 0)
                {
                    if (patch != nullptr)
                        patch->params[7] = value;
                    event = 2;
                }
                else if (p == 1)
                {
                    // One value fills five consecutive entries, counting up and wrapping at 256:
                    // 254 stores 254, 255, 0, 1, 2 in params 8 to 12.
                    if (patch != nullptr)
                        for (uint32_t k = 0; k <= 4; ++k)
                            patch->params[8 + k] = (value + k) % 256;
                    event = 10;
                }
                else if (p == 2)
                {
                    if (b0 != 1)
                    {
                        // Only the low 16 bits are kept, to fit the field. A message whose first
                        // byte is 1 leaves the tempo alone and raises no event.
                        g.tempo = (uint16_t) (value & 0xFFFF);
                        event = 4;
                    }
                }
                else if (p >= 57 && p <= 61)
                {
                    // Parameters 57 to 61 land in params 20 to 24. This range has to be tested
                    // before the general branch below, which would otherwise hand these numbers to
                    // the globals.
                    if (patch != nullptr)
                        patch->params[20u + (p - 57u)] = value;
                }
                else if (p <= 97 && g.store (p, value))
                {
                    // Reached only when the globals accepted the value. Parameter 15 is tested by
                    // itself because it has its own event, though it lies between the two ranges
                    // that report a device mode change. A number that matches none of these is
                    // stored without notice.
                    if (p == 10 || p == 11 || p == 80)
                        event = 6;
                    else if (p == 15)
                        event = 5;
                    else if ((p >= 12 && p <= 14) || (p >= 16 && p <= 19))
                        tunerChanged = true;
                    else if (p >= 90 && p <= 92)
                        event = 13;
                    else if (p >= 93)
                        event = 14;
                }
                else
                    debugLog ("Warning: PrmChange::Other case not handled!");
                return;
            }
            if (patch == nullptr)
                return;

            if (embedded && module == 90)
            {
                // Here p is a slot number, not a parameter. If it is the unit's first slot, the
                // change goes to enabled, otherwise to second: for a unit with span 1 at slots 0
                // and 1, slot 1 sets second.
                const auto u = unitAtSlot (*patch, p);
                if (u < patch->units.size())
                {
                    auto& unit = patch->units[u];
                    (slotOfUnit (*patch, u) != p ? unit.second : unit.enabled) = value != 0 ? 1 : 0;
                }
                return;
            }
            if (module == nameModule)
            {
                // Each message carries one character, with p as its position. A position inside
                // the name overwrites; one at or past the end appends a single character, so the
                // name grows by one each time.
                const auto c = (char) (value & 0xFF);
                if (p < patch->name.size())
                    patch->name[p] = c;
                else
                    patch->name.push_back (c);
                listChanged = true;
                event = 8;
                return;
            }

            const auto u = unitAtSlot (*patch, module);
            if (p >= 2)
            {
                // Parameters 0 and 1 are not part of the unit's own list, so parameter 2 is
                // params[0]. The bounds of both the unit and the index are checked because they
                // come from the message.
                const auto index = (size_t) p - 2;
                if (u < patch->units.size() && index < patch->units[u].params.size())
                {
                    // A non-zero first byte leaves the stored value as it is, yet the slot's
                    // display parameters are still requested.
                    if (b0 == 0)
                        patch->units[u].params[index] = value;
                    requestSlot = true;
                }
                else
                    debugLog ("Warning: PrmChange received for invalid index (mod: %d, param: %d)!",
                              (int) module, (int) index);
                event = 1;
            }
            else if (p == 0 && u < patch->units.size())
            {
                auto& unit = patch->units[u];
                // When the record marks this unit's bit, the message means a flip and its value is
                // ignored. This path sets neither an event nor a slot request, unlike the plain
                // on/off below.
                if (toggles)
                    unit.enabled = unit.enabled != 0 ? 0 : 1;
                else
                {
                    // An effect id of 1 at this slot marks it as the further part of a unit that
                    // began earlier, so the state goes to second and the first part keeps its own.
                    const bool continuation =
                        module < patch->effectIds.size() && patch->effectIds[module] == 1;
                    (continuation ? unit.second : unit.enabled) = value != 0 ? 1 : 0;
                    requestSlot = true;
                    event = 16;
                }
            }
        });

    if (requestSlot)
        refreshDisplayParams (module, true, 0);
    if (listChanged)
        notify ([] (TonewrightDeviceDelegate* d) { d->patchListChanged(); });
    if (tunerChanged)
        notify ([] (TonewrightDeviceDelegate* d) { d->deviceModeChanged (0); });
    // A patch event is sent only for messages whose first byte is 0. For event 1 the display
    // parameters are requested again on the thread, this time not asynchronously, ahead of the
    // notification.
    if (event != 0 && b0 == 0)
        operationThreads.start (
            [this, event, module]
            {
                if (event == 1)
                    refreshDisplayParams (module, false, 0);
                notify ([event] (TonewrightDeviceDelegate* d) { d->patchEvent (event); });
            });
}

// Reads the patch layout in message order, each read moving pos on. Indices, addresses and
// selections are worked out from these numbers.
void TW::onPatchInfo (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    PatchBank layout;
    layout.patchCount = (uint16_t) reply->fetchUint16L7 (pos);
    layout.patchDataSize = (uint16_t) reply->fetchUint16L7 (pos);
    layout.patchesPerBank = (uint16_t) reply->fetchUint16L7 (pos);
    layout.patchesPerPage = (uint16_t) reply->fetchUint16L7 (pos);
    layout.numberingMode = reply->readUint8 (pos);
    for (size_t part = 0; part < 3; ++part)
    {
        layout.numberBases[part] = reply->readUint8 (pos);
        digitKinds (*reply, pos, layout.numberStyles[part], layout.numberWidths[part]);
        // Numbering mode 3 fixes the first base at 1. The byte from the message has still been
        // read, which keeps pos right for the parts that follow.
        if (part == 0 && layout.numberingMode == 3)
            layout.numberBases[0] = 1;
    }

    withModel (
        [&] (ControllerModel& m)
        {
            // Copied field by field, not as a whole bank, because the local layout has an empty
            // patch list and default indices that would wipe out the loaded patches and the
            // current selection.
            auto& bank = m.patchBank;
            bank.patchCount = layout.patchCount;
            bank.patchDataSize = layout.patchDataSize;
            bank.patchesPerBank = layout.patchesPerBank;
            bank.patchesPerPage = layout.patchesPerPage;
            bank.numberingMode = layout.numberingMode;
            bank.numberBases = layout.numberBases;
            bank.numberStyles = layout.numberStyles;
            bank.numberWidths = layout.numberWidths;
        });
}

void TW::onPatchLoad (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    const auto bankNumber = reply->fetchUint16L7 (pos);
    const auto page = reply->fetchUint16L7 (pos);
    const auto number = reply->fetchUint16L7 (pos);
    // Read for its effect on pos alone: the packed data begins after this fourth field. The other
    // patch data handlers skip it in the same way.
    reply->fetchUint16L7 (pos);
    const auto index = withModel ([&] (const ControllerModel& m)
                                  { return patchAddressToIndex (m.patchBank, bankNumber, page, number); });

    // Parsed outside the model lock: the parser asks PatchContext, whose answers take it.
    DevicePatch patch;
    patch.index = index;
    parsePatchData (unpackPatchData (*reply, pos), patch);

    withModel (
        [&] (ControllerModel& m)
        {
            // A slot is listed once, so that the list position stays the slot the writes address.
            auto& patches = m.patchBank.patches;
            for (auto& listed : patches)
                if (listed.index == index)
                {
                    listed = std::move (patch);
                    return;
                }
            patches.push_back (std::move (patch));
        });
}

// Empties the list and reads every addressable patch again in ascending order. onPatchLoad appends
// what it does not find, so this order is what makes list positions follow patch indices.
void TW::loadAllPatches()
{
    const auto bank = withModel (
        [] (ControllerModel& m)
        {
            m.patchBank.patches.clear();
            // Taken after the clear, so the copy holds the layout without any patches. The loop
            // works on it with the lock released, which onPatchLoad needs in order to store each
            // reply.
            auto copy = m.patchBank;
            return copy;
        });

    for (uint32_t index = 0; index < bank.patchCount; ++index)
    {
        uint32_t bankNumber = 0, page = 0, number = 0;
        if (!patchIndexToAddress (bank, index, &bankNumber, &page, &number))
            continue;

        CommandRequest request;
        request.commandId = Ids::patchLoad;
        // Each number goes out as two 7-bit halves, low half first: page 130 becomes 2, 1.
        request.args = { (uint8_t) (bankNumber & 0x7F), (uint8_t) ((bankNumber >> 7) & 0x7F),
                         (uint8_t) (page & 0x7F),       (uint8_t) ((page >> 7) & 0x7F),
                         (uint8_t) (number & 0x7F),     (uint8_t) ((number >> 7) & 0x7F) };
        executeCommand (request);
    }
}

// Makes the edited patch's present state the one that ResetCurrentPatchToUnedited returns to. With
// no patch being edited, the earlier copy stays.
void TW::saveUneditedCopy()
{
    withModel (
        [] (ControllerModel& m)
        {
            const auto& bank = m.patchBank;
            if (bank.editingIndex >= 0 && (size_t) bank.editingIndex < bank.patches.size())
                m.unedited = bank.patches[(size_t) bank.editingIndex];
        });
}

void TW::ResetCurrentPatchToUnedited()
{
    withModel (
        [] (ControllerModel& m)
        {
            // A copy whose slot has gone from the list is not written past its end.
            auto& patches = m.patchBank.patches;
            // A slotCount of 0 stands for a copy that was never filled. The target is the copy's
            // own index, not editingIndex, so the patch it was taken from is restored even if
            // another is selected by then.
            if (m.unedited.slotCount != 0 && m.unedited.index < patches.size())
                patches[m.unedited.index] = m.unedited;
        });
    notifyEditingPatchRestored();
}

// Parses new data into a copy of the edited patch and puts it back. False means that no patch was
// being edited; true is also returned when the selection moved during parsing and the result was
// dropped.
bool TW::replaceEditingPatch (const juce::MemoryBlock& data)
{
    auto patch = getEditingPatch();
    if (!patch.has_value())
        return false;

    // Parsed outside the model lock, then put back only if the same patch is still being edited.
    parsePatchData (data, *patch);
    withModel (
        [&] (ControllerModel& m)
        {
            auto* editing = editingPatchOf (m);
            if (editing != nullptr && editing->index == patch->index)
                *editing = *patch;
        });
    return true;
}

// Refreshes a listed patch from a dump in three steps: copy the record under the lock, parse into
// the copy without it, then store it under the lock again. The record is looked up afresh by index
// in the last step, as the list may have changed meanwhile. A dump for a patch that is not listed
// is ignored.
void TW::onPatchDump (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    const auto bankNumber = reply->fetchUint16L7 (pos);
    const auto page = reply->fetchUint16L7 (pos);
    const auto number = reply->fetchUint16L7 (pos);
    reply->fetchUint16L7 (pos);
    const auto data = unpackPatchData (*reply, pos);

    std::optional<DevicePatch> listed;
    int32_t editingIndex = -1;
    bool editorPage = false;
    uint32_t index = 0;
    withModel (
        [&] (const ControllerModel& m)
        {
            index = patchAddressToIndex (m.patchBank, bankNumber, page, number);
            for (const auto& patch : m.patchBank.patches)
                if (patch.index == index)
                {
                    listed = patch;
                    break;
                }
            editingIndex = m.patchBank.editingIndex;
            editorPage = m.editorPageActive;
        });
    if (!listed.has_value())
        return;

    parsePatchData (data, *listed);
    withModel (
        [&] (ControllerModel& m)
        {
            for (auto& patch : m.patchBank.patches)
                if (patch.index == index)
                {
                    patch = *listed;
                    break;
                }
        });

    if (editorPage)
    {
        notify ([] (TonewrightDeviceDelegate* d) { d->patchEvent (9); });
        // The display parameters concern the edited patch alone, so a dump of another patch stops
        // at event 9. Event 11 follows from the thread, after the refresh call.
        if ((int32_t) index == editingIndex)
            operationThreads.start (
                [this]
                {
                    refreshDisplayParams (255, false, 200);
                    notify ([] (TonewrightDeviceDelegate* d) { d->patchEvent (11); });
                });
    }
    else
        recountEffectUsage();

    notify ([] (TonewrightDeviceDelegate* d) { d->patchListChanged(); });
    saveUneditedCopy();
}

// Takes two kinds of reply. Patch data replaces the listed record without notifying anyone; any
// other reply supplies one byte of the new selection, which is followed once the command is
// completed.
void TW::onPatchSelected (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    if (*reply == patchDataMessage)
    {
        auto pos = reply->dataStart();
        const auto bankNumber = reply->fetchUint16L7 (pos);
        const auto page = reply->fetchUint16L7 (pos);
        const auto number = reply->fetchUint16L7 (pos);
        reply->fetchUint16L7 (pos);
        const auto data = unpackPatchData (*reply, pos);

        std::optional<DevicePatch> listed;
        withModel (
            [&] (const ControllerModel& m)
            {
                const auto index = patchAddressToIndex (m.patchBank, bankNumber, page, number);
                for (const auto& patch : m.patchBank.patches)
                    if (patch.index == index)
                        listed = patch;
            });
        if (!listed.has_value())
            return;
        parsePatchData (data, *listed);
        withModel (
            [&] (ControllerModel& m)
            {
                for (auto& patch : m.patchBank.patches)
                    if (patch.index == listed->index)
                        patch = *listed;
            });
        return;
    }

    // nextResponseIndex has already moved past this reply. A save has one more reply in front, so
    // its selection bytes arrive at 2, 3, 4 and the others' at 1, 2, 3; both map to workingBytes 0
    // to 2. The first test keeps the subtraction from going below zero.
    const auto first = command.id == Ids::patchSave ? 2u : 1u;
    if (command.nextResponseIndex < first || command.nextResponseIndex - first >= 3)
        return;
    command.context.workingBytes[command.nextResponseIndex - first] =
        reply->byteAt (reply->placeholderPosition (0));
    if (command.getState() == CommandState::Completed)
        followSelection (command.context.workingBytes);
}

void TW::onPatchSelectEditor (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr || command.nextResponseIndex > 3)
        return;
    // The replies come in the order of the requests: high page byte, low page byte, program. They
    // are gathered in the context because each message brings just one of them.
    command.context.workingBytes[command.nextResponseIndex - 1] =
        reply->byteAt (reply->placeholderPosition (0));
    if (command.getState() == CommandState::Completed)
        followSelection (command.context.workingBytes);
}

void TW::onPatchSelectionListen (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr || command.nextResponseIndex > 3)
        return;
    command.context.workingBytes[command.nextResponseIndex - 1] =
        reply->byteAt (reply->placeholderPosition (0));
    if (command.getState() != CommandState::Completed)
        return;

    // Re-armed first, so that a selection refused below does not block the next one.
    const auto bytes = command.context.workingBytes;
    command.state = CommandState::Idle;
    command.nextResponseIndex = 0;
    followSelection (bytes);
}

void TW::followSelection (const std::array<uint8_t, 6>& bytes)
{
    const auto perPage = withModel ([] (const ControllerModel& m) { return m.patchBank.patchesPerPage; });
    // With a page size of 0 each page would collapse onto the first, and the program number alone
    // would be taken for the index. The exception ends up as an error on the command in
    // patchCommandReceived.
    if (perPage == 0)
        throw std::runtime_error ("ERROR following a patch selection : the patch layout is not known yet");
    setEditingPatchFromHw (selectedIndex (perPage, bytes));
}

void TW::buildSelectEditorRequest (Command& command)
{
    const auto index = command.request.param;
    const uint32_t perPage = withModel ([] (const ControllerModel& m) { return m.patchBank.patchesPerPage; });
    if (perPage == 0)
        throw std::runtime_error ("ERROR selecting patch " + std::to_string (index) +
                                  " : the patch layout is not known yet");

    // The selection is sent as three messages, one byte each. Patch 523 with 4 per page is page
    // 130, program 3, so the bytes are 1, 2 and 3. The test for 0 above also protects this
    // division.
    const auto page = index / perPage;
    uint8_t byte = 0;
    if (command.nextRequestIndex == 0)
        byte = (uint8_t) ((page >> 7) & 0x7F);
    else if (command.nextRequestIndex == 1)
        byte = (uint8_t) (page & 0x7F);
    else
        byte = (uint8_t) ((index % perPage) & 0x7F);
    command.request.args = {};
    command.request.args[0] = byte;
}

// Builds up to two messages: first, if requested, the display position as parameter 1 of the
// patch-wide module, then the parameter itself.
void TW::buildParamCommandRequest (Command& command)
{
    // The fields came in the run's request (args: 0, module, parameter, value in five groups, display
    // position, its flag); the first call keeps them in the context for both messages.
    auto& context = command.context;
    auto& args = command.request.args;
    if (command.nextRequestIndex == 0)
    {
        context.value = 0;
        // The value arrives in 7-bit groups, lowest first: 44 and 2 make 44 + 2 x 128 = 300. The
        // fifth group is shifted by 28, so just its low four bits fit in the result.
        for (size_t k = 0; k < 5; ++k)
            context.value |= (uint32_t) (args[3 + k] & 0x7F) << (7 * k);
        context.workingBytes = { args[8], args[1], args[2], 0, 0, args[9] };
    }

    const auto put = [&args] (uint8_t module, uint8_t parameter, uint32_t value)
    {
        // Clears the very array that the run's fields arrived in. That is why they are read from
        // the context from here on, and why args[0] goes out as 0.
        args = {};
        args[1] = (uint8_t) (module & 0x7F);
        args[2] = (uint8_t) (parameter & 0x7F);
        for (size_t k = 0; k < 5; ++k)
            args[3 + k] = (uint8_t) ((value >> (7 * k)) & 0x7F);
    };

    const bool displayGiven = context.workingBytes[5] != 0;
    // Steps over the display message, so the parameter is sent as the second and last one and the
    // command does not wait to send another.
    if (!displayGiven)
        command.nextRequestIndex = 1;
    if (!displayGiven || command.nextRequestIndex == 1)
        put (context.workingBytes[1], context.workingBytes[2], context.value);
    else
        put (patchModuleFor (isEmbedded()), 1, context.workingBytes[0]);
}

// Replaces the edited patch with the dump that answers a parameter command. A non-zero flag makes
// the new state the unedited copy as well, whereas in onPatchChangeListen such a flag restores the
// old copy.
void TW::onParamCommandDump (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr || !(*reply == editPatchDumpReply) || !getEditingPatch().has_value())
        return;

    auto pos = reply->dataStart();
    const auto flag = reply->readUint8 (pos);
    reply->fetchUint16L7 (pos);
    EditCompareHold hold (editCompare);
    replaceEditingPatch (unpackPatchData (*reply, pos));
    if (flag != 0)
        saveUneditedCopy();

    // The refresh and the synchronous call to the delegate may wait, so they run on a thread and
    // the reply handler can return.
    operationThreads.start (
        [this]
        {
            refreshDisplayParams (255, false, 50);
            recountEffectUsage();
            callSync ([] (TonewrightDeviceDelegate* d) { d->editingPatchChanged(); });
        });
}

void TW::onPatchChangeListen (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    const auto flag = reply->readUint8 (pos);
    reply->fetchUint16L7 (pos);
    if (!getEditingPatch().has_value())
        return;

    EditCompareHold hold (editCompare);
    replaceEditingPatch (unpackPatchData (*reply, pos));
    operationThreads.start (
        [this, flag]
        {
            refreshDisplayParams (255, false, 0);
            if (flag != 0)
                ResetCurrentPatchToUnedited();
            recountEffectUsage();
            notify ([] (TonewrightDeviceDelegate* d) { d->patchEvent (11); });
        });
}

// Returns whether the last reply was a basic response, not whether it reported success: a refusal
// also gives true, after the error has been recorded and the command failed. Callers that care
// must look at the command's state.
bool TW::checkBasicResponse (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr || !(*reply == respondenceMessage))
        return false;

    const BasicRespondence response (*reply);
    if (!response.isOk())
    {
        const auto text = command.name + " - " + response.getMessage();
        debugLog ("ERROR in command : %s", text.c_str());
        command.addError ("ERROR in command : " + text);
        command.fail();
    }
    return true;
}

// Lays out a patch for sending: bank, page, number and data size as two 7-bit bytes each, then the
// packed data, then its checksum. This matches the order in which onPatchLoad and onPatchDump read
// it.
std::vector<uint8_t> TW::patchDataPayload (const PatchBank& bank, const DevicePatch& patch)
{
    uint32_t address[3] = {};
    patchIndexToAddress (bank, patch.index, &address[0], &address[1], &address[2]);

    std::vector<uint8_t> data;
    for (const auto value : { address[0], address[1], address[2], (uint32_t) bank.patchDataSize })
    {
        data.push_back ((uint8_t) (value & 0x7F));
        data.push_back ((uint8_t) ((value >> 7) & 0x7F));
    }

    uint32_t crc = 0;
    const juce::MemoryBlock empty;
    // Packing also computes the checksum, so crc is valid only after this call. A patch without
    // raw data is packed from an empty block, with the bank's data size still given as the length.
    const auto packed =
        packSysExPayloadPadded (patch.rawData != nullptr ? *patch.rawData : empty, bank.patchDataSize, &crc);
    const auto* bytes = static_cast<const uint8_t*> (packed.getData());
    data.insert (data.end(), bytes, bytes + packed.getSize());
    appendUInt32As7Bit (data, crc);
    return data;
}

void TW::buildPatchDataPayload (const PatchBank& bank, Command& command, DevicePatch& patch)
{
    // Clears the changed flag and replaces the whole request, userData included. A caller that
    // wants either one set must do so after this call, as onPatchWrite does.
    patch.changed = 0;
    command.request = CommandRequest();
    command.request.data = patchDataPayload (bank, patch);
}

void TW::onPatchWrite (Command& command)
{
    // Called before the state is read, because a refusal fails the command and must keep the
    // branches below from going on.
    checkBasicResponse (command);

    const auto state = command.getState();

    // Patch writes: a patch keeps its changed flag until the device has acknowledged its data.
    if (state == CommandState::Processing && command.nextResponseIndex == 2 && command.request.userData != 0)
    {
        const auto acknowledged = (uint32_t) (command.request.userData - 1);
        command.request.userData = 0;
        withModel (
            [acknowledged] (ControllerModel& m)
            {
                for (auto& patch : m.patchBank.patches)
                    if (patch.index == acknowledged)
                        patch.changed = 0;
            });
    }
    // Sets the flag again that buildPatchDataPayload has just cleared, and notes which patch is
    // under way. A write that breaks off therefore leaves the patch marked as changed.
    const auto sendUntilAcknowledged = [&command] (DevicePatch& patch)
    {
        patch.changed = 1;
        command.request.userData = (uint64_t) patch.index + 1;
    };

    if (state == CommandState::Completed)
    {
        operationThreads.start (
            [this]
            {
                recountEffectUsage();
                notify ([] (TonewrightDeviceDelegate* d) { d->patchListChanged(); });
            });
        return;
    }
    // Data is prepared after the first reply, or after each reply when workingFlag is set. The
    // flag selects the walk over the whole list; without it the single patch named in
    // context.value is written.
    if (state != CommandState::Processing || !(command.nextResponseIndex == 1 || command.workingFlag))
        return;

    // The payload is built from the listed record itself, under the model lock; packing asks no one.
    withModel (
        [&] (ControllerModel& m)
        {
            auto& patches = m.patchBank.patches;
            const auto skipData = [&command]
            {
                // Moves both indices past the data message, so the command carries on with what
                // follows it when there is nothing to send.
                command.nextRequestIndex = 2;
                command.nextResponseIndex = 2;
            };
            const auto find = [&patches] (uint32_t index) -> DevicePatch*
            {
                for (auto& patch : patches)
                    if (patch.index == index)
                        return &patch;
                return nullptr;
            };

            if (!command.workingFlag)
            {
                auto* patch = find (command.context.value);
                if (patch == nullptr || patch->changed == 0)
                    return skipData();
                buildPatchDataPayload (m.patchBank, command, *patch);
                return sendUntilAcknowledged (*patch);
            }

            DevicePatch* patch = nullptr;
            for (;;)
            {
                // The counter advances before the patch is examined, so the next call resumes
                // behind the one sent. With patches 0 to 3 listed and 1 and 3 changed, the calls
                // send 1, then 3, and the search for 4 finds nothing and ends the walk.
                patch = find ((uint32_t) command.workingCounter);
                ++command.workingCounter;
                if (patch == nullptr)
                    return skipData();
                if (patch->changed != 0)
                    break;
            }
            // The data message has already gone out once. Both indices step back so that it is
            // sent and acknowledged again for the next changed patch.
            if (command.nextRequestIndex == 2)
            {
                command.nextResponseIndex -= 1;
                command.nextRequestIndex = 1;
            }
            buildPatchDataPayload (m.patchBank, command, *patch);
            sendUntilAcknowledged (*patch);
        });
}

// Supplies a changed patch as payload when the next request is number 1, and announces the result
// when it is number 3.
void TW::onPatchImportClipboard (Command& command)
{
    if (!checkBasicResponse (command))
        return;

    if (command.nextRequestIndex == 3)
    {
        // From a thread of ours: a view that waits for the message thread must not hold up the replies.
        operationThreads.start (
            [this]
            {
                recountEffectUsage();
                callSync ([] (TonewrightDeviceDelegate* d) { d->patchListChanged(); });
            });
    }
    else if (command.nextRequestIndex == 1)
        withModel (
            [&] (ControllerModel& m)
            {
                // The return ends the search at the first changed patch. Building the payload
                // clears that patch's flag, and there is no acknowledgement step here to clear it
                // later.
                for (auto& patch : m.patchBank.patches)
                    if (patch.changed != 0)
                        return buildPatchDataPayload (m.patchBank, command, patch);
            });
}

void TW::setEditingPatchFromHw (uint32_t index)
{
    // Without auto-save, unsaved edits are undone before the selection moves on. This must come
    // before the unedited copy is renewed below, or the edits would become part of it.
    if (!withModel ([] (const ControllerModel& m) { return m.globals.autoSave; }))
        ResetCurrentPatchToUnedited();

    const auto old = withModel (
        [index] (ControllerModel& m)
        {
            const auto previous = m.patchBank.editingIndex;
            // The previous index is fetched and replaced under one lock, so the comparison below
            // sees the value that this very call replaced.
            m.patchBank.editingIndex = (int32_t) index;
            m.patchBank.pendingIndex = -1;
            m.lastHardwarePatchIndex = (int32_t) index;
            return previous;
        });
    debugLog ("Patch %d selected", (int) index);

    // The same patch needs no new dump. Its current state becomes the unedited copy; with
    // auto-save on, that includes the edits made so far.
    if ((int32_t) index == old)
    {
        saveUneditedCopy();
        return;
    }

    // executeCommand waits for the device's answer, and this method is reached from reply
    // handlers, so the request runs on a thread to let replies continue.
    operationThreads.start (
        [this]
        {
            // Once the link is stopping nothing answers: the request would only wait out its time-out.
            if (isStopping())
                return;
            try
            {
                CommandRequest request;
                request.commandId = Ids::editPatchDump;
                executeCommand (request);
                notify ([] (TonewrightDeviceDelegate* d) { d->patchEvent (7); });
            }
            catch (const std::exception& e)
            {
                // Caught here because the handler in patchCommandReceived does not cover this
                // thread. The selection stays changed, and event 7 is not sent.
                debugLog ("ERROR reading the selected patch : %s", e.what());
            }
        });
}
