/*
 * Takes the device's answers to the effect commands and copies what they carry into the controller
 * model. fxCommandReceived settles acknowledgements itself and hands other replies to the handler
 * of the command's id. The handlers walk the packet with a cursor that the readers advance, so the
 * order of the reads is the packet layout. The patch dump and the display texts also change the
 * editing patch, under an EditCompareHold. A parameter-record run repeats by stepping the
 * command's indexes back, with irRecordCount carried from one record to the next.
 */
#include "controller/TW.h"

#include "catalogue/formats/PatchData.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/ServerModelInfo.h"
#include "constants/Utilities.h"
#include "controller/EditCompareHold.h"
#include "controller/TWCommandIds.h"
#include "device/DeviceMessages.h"
#include "device/SysExCodecs.h"

#include <cstdlib>
#include <stdexcept>

namespace
{
using TWCommandIds::fxDisplayParam;
using TWCommandIds::fxEditPatchDump;
using TWCommandIds::fxGlobalData;
using TWCommandIds::fxParamInfo;
using TWCommandIds::fxProductInfo;

/** A display entry: slot, parameter, flag byte, a byte not used, then a 10-byte text. */
constexpr size_t displayEntrySize = 14;
constexpr size_t displayTextSize = 10;

/** A parameter group of a record packet: three 14-bit values and one 32-bit value. */
constexpr size_t paramGroupSize = 11;
constexpr size_t recordNameSize = 14;
constexpr size_t recordUnusedSize = 16;

/** The patch value that marks the units holding a looper. */
constexpr size_t looperMaskValue = 5;

/** The patch dump ends in its CRC, five bytes. */
constexpr size_t crcSize = 5;

// The test comes before the subtraction because the sizes are unsigned: a cursor past the end
// gives 0, where a plain difference would wrap to a huge count and keep the parsing loops running.
size_t remaining (const SysExMessage& reply, uint32_t pos)
{
    return pos < reply.bytes.size() ? reply.bytes.size() - pos : 0;
}

bool readBool (const SysExMessage& reply, uint32_t& pos)
{
    return reply.readUint8 (pos) != 0;
}

/** The looper state of a looper text; -1 for a text that names none. */
int looperStateOf (const std::string& text)
{
    static const std::pair<const char*, int> states[] = {
        { "NO_DATA", FxParamInfo::noData },
        { " ", FxParamInfo::idle },
        { "", FxParamInfo::idle },
        { "PRECOUNT", FxParamInfo::precount },
        { "REC", FxParamInfo::recording },
        { "PLAY", FxParamInfo::playing },
        { "ODUB", FxParamInfo::overdubbing },
        { "FINISH", FxParamInfo::finishing },
        { "FADE OUT", FxParamInfo::fadingOut },
        { "STOP", FxParamInfo::stopped },
    };
    for (const auto& state : states)
        if (text == state.first)
            return state.second;
    return -1;
}

/** Keeps the edit-compare flag cleared while the device writes the editing patch, and restores it
    however the write ends. */
} // namespace

// False means that there was no reply or that a handler threw; an acknowledgement returns true
// without reaching a handler. The handlers use lastReply without a null test because they are
// entered after the one made here.
bool TW::fxCommandReceived (Command& command, bool)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return false;

    if (*reply == respondenceMessage)
    {
        // The acknowledgement that opens a parameter-record run: its IR records are counted afresh.
        if (command.id == fxParamInfo)
            irRecordCount = 0;
        return true;
    }

    static const BranchTable table{
        { fxProductInfo, &TW::onFxProductInfo },   { fxGlobalData, &TW::onFxGlobalData },
        { fxParamInfo, &TW::onFxParamInfo },       { fxEditPatchDump, &TW::onFxEditPatchDump },
        { fxDisplayParam, &TW::onFxDisplayParam },
    };

    try
    {
        runBranch (table, command);
    }
    catch (const std::exception& e)
    {
        debugLog ("Error processing command %s : %s", command.name.c_str(), e.what());
        return false;
    }
    return true;
}

void TW::onFxProductInfo (Command& command)
{
    const auto* reply = lastReply (command);
    auto pos = reply->dataStart();
    const auto capacity = (uint16_t) reply->fetchUint16L7 (pos);
    reply->readUint8 (pos);
    const auto width = reply->readUint8 (pos);
    const auto type = reply->readUint8 (pos);
    withModel (
        [&] (ControllerModel& m)
        {
            m.engine.dspCapacity = capacity;
            m.engine.displayWindowWidth = width;
            m.engine.instrumentType = type;
        });
}

// Starts from a copy of the stored globals, overwrites the entries the packet carries and writes
// the copy back on leaving. An id the packet does not carry keeps its former value. The numbers in
// the lists are keys of the values table, in the order of the bytes in the packet, so moving or
// dropping one shifts what the later ones read.
void TW::onFxGlobalData (Command& command)
{
    const auto* reply = lastReply (command);
    auto globals = withModel ([] (const ControllerModel& m) { return m.fxGlobals; });

    // What was read before a reader ran past the end is stored all the same.
    struct Store
    {
        TW& owner;
        FxGlobalData& values;
        // Running in the destructor covers the full read, the early return of the short form and
        // an exception alike. The store must stay declared after globals, which it refers to, so
        // that it runs while they still exist.
        ~Store()
        {
            owner.withModel ([this] (ControllerModel& m) { m.fxGlobals = values; });
        }
    } store{ *this, globals };

    auto& v = globals.values;
    auto pos = reply->dataStart();
    const auto bytes = [&] (std::initializer_list<uint32_t> ids)
    {
        for (const auto id : ids)
            v[id] = reply->readUint8 (pos);
    };
    const auto flags = [&] (std::initializer_list<uint32_t> ids)
    {
        for (const auto id : ids)
            v[id] = readBool (*reply, pos) ? 1u : 0u;
    };

    v[2] = reply->fetchUint16L7 (pos);
    flags ({ 10, 11 });
    bytes ({ 12, 13, 14 });
    flags ({ 15 });
    bytes ({ 16, 17, 18, 19 });

    // The short form ends after loopback.
    if (remaining (*reply, pos) == 0)
    {
        // The short form has no byte for this, so it is cleared here; otherwise the value of an
        // earlier long form would stay.
        globals.colourTuner = false;
        return;
    }

    bytes ({ 20, 21, 22, 23, 24, 25 });
    flags ({ 30, 31 });
    bytes ({ 40, 41, 50 });
    flags ({ 51, 52, 53 });
    bytes ({ 54 });
    flags ({ 55, 56 });
    bytes ({ 70 });
    for (auto& b : globals.furtherBytes)
        b = reply->readUint8 (pos);
    globals.colourTuner = readBool (*reply, pos);
    bytes ({ 90, 91 });
    flags ({ 92 });
    bytes ({ 93, 94, 95 });
    flags ({ 96 });
    bytes ({ 97 });
}

// Handles one record of a run: finds or creates the effect with that file name, replaces its
// device parameters and steps the command back so that the same request and reply serve the next
// record. A reply that is not a data record changes nothing, the indexes included.
void TW::onFxParamInfo (Command& command)
{
    const auto* reply = lastReply (command);
    if (!(*reply == fxParamInfoDataReply))
        return;

    auto pos = reply->dataStart();
    const auto name = reply->fetchString (pos, recordNameSize);

    bool created = false;
    auto* effect = withModel (
        [&] (ControllerModel& m)
        {
            auto& installed = m.engine.installedEffects;
            if (auto* found = installed.findByFileName (name, 0))
                return found;
            return installed.getOrCreate (name, 100, &created);
        });

    // Tests for the prefix at position 0, so IR further inside a name does not count. The counter
    // advances for a known IR record too, or the ones after it would get the wrong number. From a
    // count of 0 the third IR record gets number 2 and, when it is new, the id firstEffectId + 2.
    const bool isIr = name.rfind ("IR", 0) == 0;
    // Slot i's impulse response is the i-th the device lists, on every connect.
    const auto irNumber = isIr ? irRecordCount++ : 0u;

    if (created)
    {
        const auto* currentModel = isIr ? getCurrentModel() : nullptr;
        withModel (
            [&] (ControllerModel&)
            {
                effect->installState = VfxEffect::installed;
                // Only a record made here: one the registry had may be loaded already, which is final.
                effect->loadState = VfxEffect::notLoaded;
                if (isIr)
                {
                    effect->localOnly = 1;
                    effect->effectId = IrSlotList::firstEffectId + irNumber;
                    effect->secondName = "IR";
                    if (currentModel != nullptr)
                        effect->dspLoad = currentModel->ir_processload;
                    effect->compatibility.generationMask = 0x0C;
                    // The mask has bits 0 and 32 set, the same two positions whose levels are
                    // filled in below, so the two belong together.
                    effect->compatibility.modelMask = 0x100000001ull;
                    effect->compatibility.modelLevels[0] = 0x80;
                    effect->compatibility.modelLevels[32] = 0x80;
                }
            });
        effect->startLoading (&server);
        debugLog ("Creating VFX %s [0x%X] [cat: %s]", name.c_str(), (unsigned) effect->effectId,
                  effect->secondName.c_str());
    }

    std::vector<uint8_t> unused (recordUnusedSize);
    reply->fetchData (pos, recordUnusedSize, unused.data());
    const auto paramByte = reply->readUint8 (pos);

    std::vector<VfxEffect::DeviceParam> params;
    bool first = true;
    // A group takes 11 bytes: three values of two bytes and one of five. The first group is read
    // to move the cursor but not kept, so 33 remaining bytes give two stored parameters. A tail
    // shorter than a group is ignored.
    while (remaining (*reply, pos) >= paramGroupSize)
    {
        VfxEffect::DeviceParam param;
        param.a = (uint16_t) reply->fetchUint16L7 (pos);
        param.b = (uint16_t) reply->fetchUint16L7 (pos);
        param.c = (uint16_t) reply->fetchUint16L7 (pos);
        param.value = reply->fetchUint32L7 (pos);
        if (!first)
            params.push_back (param);
        first = false;
    }

    withModel (
        [&] (ControllerModel&)
        {
            effect->deviceParamByte = paramByte;
            effect->deviceParams = std::move (params);
        });

    // The next record: the data request again, and a record packet expected again.
    if (command.nextResponseIndex > 0)
        command.nextResponseIndex -= 1;
    if (command.nextRequestIndex > 0)
        command.nextRequestIndex -= 1;
}

// Unpacks the dump into a copy of the editing patch, stores the copy and then asks for the display
// texts on another thread. The dump is dropped unless editingIndex is valid and equals
// lastHardwarePatchIndex, since its bytes could otherwise land in a different patch.
void TW::onFxEditPatchDump (Command& command)
{
    // Only the call at completion, once the acknowledgement has gone out.
    if (command.getState() != CommandState::Completed)
        return;

    const auto* reply = lastReply (command);
    auto pos = reply->dataStart();
    const auto flag = reply->readUint8 (pos);
    reply->fetchUint16L7 (pos);

    const bool selected = withModel (
        [] (const ControllerModel& m)
        {
            const auto& bank = m.patchBank;
            return bank.editingIndex >= 0 && (size_t) bank.editingIndex < bank.patches.size() &&
                   bank.editingIndex == m.lastHardwarePatchIndex;
        });
    if (!selected)
        return;

    const auto size = reply->bytes.size();
    // The length test keeps the unsigned subtraction from wrapping on a short packet. With 1000
    // bytes and the cursor at 10, 985 packed bytes lie between the cursor and the CRC.
    const auto packedLength = size >= pos + crcSize ? size - crcSize - pos : 0;
    std::vector<uint8_t> unpacked (packedLength);
    const auto length = decode7to8 (unpacked.data(), reply->bytes.data() + pos, packedLength);
    const juce::MemoryBlock data (unpacked.data(), length);

    {
        EditCompareHold hold (editCompare);
        // Parsed outside the lock: the records ask the controller's answers, which take it.
        auto patch = getEditingPatch();
        if (!patch.has_value())
            return;
        parsePatchData (data, *patch);
        withModel (
            [&] (ControllerModel& m)
            {
                auto& bank = m.patchBank;
                // Checked again because the lock was released after the first test, and the list
                // or the index may have changed during the parse.
                if (bank.editingIndex < 0 || (size_t) bank.editingIndex >= bank.patches.size())
                    return;
                bank.patches[(size_t) bank.editingIndex] = *patch;
                // A nonzero flag byte makes this dump the new unedited copy as well; with 0 that
                // copy stays as it was.
                if (flag != 0)
                    m.unedited = *patch;
            });
    }

    operationThreads.start (
        [this]
        {
            requestFxDisplayParams (255, false, 50);
            notify ([] (TonewrightDeviceDelegate* d) { d->editingPatchChanged(); });
        });
}

// Walks the 14-byte entries of a packet and files their texts by slot. Parameters from 2 on carry
// names and values; parameter 0 with flags 0 carries the state of the unit itself, either a looper
// text or an on/off number. Listeners are told once at the end, however many entries came.
void TW::onFxDisplayParam (Command& command)
{
    const auto* reply = lastReply (command);
    auto pos = reply->dataStart();
    bool remember = false;

    while (remaining (*reply, pos) >= displayEntrySize)
    {
        const auto slot = reply->readUint8 (pos);
        const auto param = reply->readUint8 (pos);
        const auto flags = reply->readUint8 (pos);
        reply->readUint8 (pos);

        uint8_t raw[displayTextSize] = {};
        // A second cursor reads the raw bytes, so pos still stands at the text when fetchString
        // reads the same ten bytes and moves on to the next entry.
        auto textPos = pos;
        reply->fetchData (textPos, displayTextSize, raw);

        int32_t noteCode = 0;
        uint8_t multiplier = 0;
        // A first byte from 0x16 to 0x1A starts a note code. It and the characters after it are
        // packed into noteCode, eight bits each, and digits after an x form the multiplier. The
        // bytes 0x16, '4', 'x', '2' give noteCode 0x1634 and multiplier 2. Spaces are skipped, and
        // a zero byte ends the scan, which goes no further than the fifth byte.
        if (raw[0] >= 0x16 && raw[0] <= 0x1A)
        {
            noteCode = raw[0];
            bool afterX = false;
            for (size_t i = 1; i <= 4 && raw[i] != 0; ++i)
            {
                const auto b = raw[i];
                if (b == ' ')
                    continue;
                if (b == 'x')
                {
                    if (i < 4)
                        afterX = true;
                    continue;
                }
                if (afterX)
                {
                    if (b >= '0' && b <= '9')
                        multiplier = (uint8_t) (multiplier * 10 + (b - '0'));
                }
                else
                    noteCode = noteCode * 256 + b;
            }
        }

        const auto text = reply->fetchString (pos, displayTextSize);
        const auto patch = getEditingPatch();

        withModel (
            [&] (ControllerModel& m)
            {
                // Done before the early return below, so the slot exists even for an entry that
                // stores no text; the looper state further down indexes it without a test.
                if (m.displayParams.size() <= slot)
                    m.displayParams.resize ((size_t) slot + 1);
                if (param < 2 || text.empty())
                    return;
                auto& params = m.displayParams[slot].params;
                // Parameter 2 sits at index 0, so parameter 5 needs four entries and uses index 3.
                // The list grows but is not cut, which keeps what earlier packets stored.
                if (params.size() < (size_t) param - 1)
                    params.resize ((size_t) param - 1);
                auto& entry = params[(size_t) param - 2];
                if ((flags & 1) == 0)
                {
                    entry.valueText = text;
                    entry.noteCode = noteCode;
                    entry.noteMultiplier = multiplier;
                    entry.flag1 = noteCode != 0;
                }
                else
                {
                    entry.name = text;
                    entry.flag1 = (flags & 2) != 0;
                    entry.flag2 = (flags & 4) != 0;
                    entry.flag3 = (flags & 8) != 0;
                }
            });

        if (param == 0 && flags == 0 && patch.has_value())
        {
            // Asked outside the lock: the patch's questions go to the controller's answers.
            if (patch->isUnitBitSet (slot, patch->params[looperMaskValue]))
            {
                const auto state = looperStateOf (text);
                if (state >= 0)
                    withModel ([&] (ControllerModel& m)
                               { m.displayParams[slot].looperState = (uint32_t) state; });
                debugLog ("Looper: unit %d, text: %s", (int) slot, text.c_str());
            }
            else if (!text.empty() && slot < patch->effectIds.size())
            {
                // atoi gives 0 for a text that does not start with a number, so such a unit is
                // taken as off.
                const bool on = std::atoi (text.c_str()) != 0;
                const bool second = patch->effectIds[slot] == 1;
                const auto unit = getUnitIndexAtSlot (slot);
                EditCompareHold hold (editCompare);
                withModel (
                    [&] (ControllerModel& m)
                    {
                        auto& bank = m.patchBank;
                        if (bank.editingIndex < 0 || (size_t) bank.editingIndex >= bank.patches.size())
                            return;
                        auto& units = bank.patches[(size_t) bank.editingIndex].units;
                        // The unit was looked up before this lock was taken, so it is tested
                        // against the list as it is now.
                        if (unit >= units.size())
                            return;
                        if (second)
                            units[unit].second = on ? 1 : 0;
                        else
                            units[unit].enabled = on ? 1 : 0;
                    });
            }
        }

        if (patch.has_value() && command.workingFlag)
            remember = true;
    }

    if (remember)
        notifyEffectParamValueChanged();
}
