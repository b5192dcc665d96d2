/*
 * Acts on messages from the device, both unasked ones and answers to requests, such as song lists,
 * IR slots, tap mode and lock changes. linuxCommandReceived picks the case by command id; a case
 * with values decodes them from lastReply and stores them in the model or, for a file, passes them
 * to receiveDeviceFile. Where delegates are told of stored values, that happens after the store.
 * The effect scan and the reconnect move to operationThreads, so this thread stays free for
 * replies.
 */
#include "controller/TW.h"

#include "catalogue/formats/PatchBank.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <stdexcept>

namespace
{
using TWCommandIds::songlistNameRequest;
constexpr uint64_t songlistNameSet = 0xF00036;
using TWCommandIds::irInfoRequest;
constexpr uint64_t irInfoListener = 0xF1001A;
using TWCommandIds::advancedIrInfoRequest;
constexpr uint64_t advancedIrInfoListener = 0xF10043;
constexpr uint64_t preselectPatch = 0xF00030;
constexpr uint64_t enterTapMode = 0xF00024;
constexpr uint64_t exitTapMode = 0xF00025;
constexpr uint64_t rhythmLooperInfo = 0xF0002B;
constexpr uint64_t enterAsyncModeListener = 0xF00034;
constexpr uint64_t exitAsyncModeListener = 0xF00035;
constexpr uint64_t disableUiListener = 0x640E1;
constexpr uint64_t enableUiListener = 0x640F1;
constexpr uint64_t scanAllEfxPrmInfo = 0xF00033;
constexpr uint64_t reconnectHwListener = 0xF0002A;
constexpr uint64_t hwPowerdownListener = 0xF0002C;
constexpr uint64_t fileOpen = 0xF06020;
constexpr uint64_t updaterDoneListener = 0x2F0642F;

constexpr uint64_t respondenceSend = 0xF00032;
using TWCommandIds::fxParamInfo;

// One bit per slot, 32 to a word: 7 words cover 224 slots, 16 cover 512.
constexpr size_t basicOccupancyWords = 7;
constexpr size_t advancedOccupancyWords = 16;
constexpr size_t irNameSize = 9;
constexpr size_t fileNameSize = 12;
/** "f_open" carries its values from the message's sixth byte. */
constexpr uint32_t fileOpenValuesPosition = 5;

// Gives 0 at or past the end, where the unsigned subtraction would wrap to a huge number.
size_t remaining (const SysExMessage& reply, uint32_t pos)
{
    return pos < reply.bytes.size() ? reply.bytes.size() - pos : 0;
}
} // namespace

// False comes back only after an exception. An unknown id, or a missing reply that a case needs,
// is passed over with true.
bool TW::linuxCommandReceived (Command& command, bool)
{
    using Delegate = TonewrightDeviceDelegate;
    try
    {
        // May be null, so a case that reads values tests it first; cases that only announce an
        // event run without one.
        const auto* reply = lastReply (command);
        switch (command.id)
        {
            case songlistNameRequest:
                if (reply != nullptr)
                    onSongList (command);
                break;
            case songlistNameSet:
                notify ([] (Delegate* d) { d->patchEvent (Delegate::PatchEvent::songlistNameSet); });
                break;
            case irInfoRequest:
            case irInfoListener:
            case advancedIrInfoRequest:
            case advancedIrInfoListener:
                if (reply != nullptr)
                    onIrInfo (command);
                break;
            case preselectPatch:
            {
                if (reply == nullptr)
                    break;
                auto pos = reply->dataStart();
                const auto bank = reply->fetchUint16L7 (pos);
                const auto page = reply->fetchUint16L7 (pos);
                const auto number = reply->fetchUint16L7 (pos);
                withModel (
                    [&] (ControllerModel& m) {
                        // The conversion needs the stored bank, so it runs inside withModel on the
                        // same bank it updates.
                        m.patchBank.pendingIndex =
                            (int32_t) patchAddressToIndex (m.patchBank, bank, page, number);
                    });
                notify ([] (Delegate* d) { d->patchEvent (Delegate::PatchEvent::patchPreselected); });
                break;
            }
            case enterTapMode:
                notify ([] (Delegate* d) { d->deviceModeChanged (Delegate::DeviceMode::tapEntered); });
                break;
            case exitTapMode:
                notify ([] (Delegate* d) { d->deviceModeChanged (Delegate::DeviceMode::tapLeft); });
                break;
            case rhythmLooperInfo:
            {
                if (reply == nullptr)
                    break;
                // Filled on the side and stored whole, so the model gets no half-read record.
                RhythmLooperInfo info;
                auto pos = reply->dataStart();
                for (auto& b : info.stateBytes)
                    b = reply->readUint8 (pos);
                info.value1 = reply->readUint8 (pos);
                info.value2 = (uint16_t) reply->fetchUint16L7 (pos);
                info.value3 = reply->readUint8 (pos);
                withModel ([&] (ControllerModel& m) { m.looperInfo = info; });
                notify ([] (Delegate* d) { d->rhythmLooperInfoReceived(); });
                break;
            }
            case enterAsyncModeListener:
            case exitAsyncModeListener:
            {
                // The device waits for the code of a correct processing, 0, before it goes on.
                CommandRequest answer;
                answer.commandId = respondenceSend;
                // The answer is sent before the delegates are called, so it does not depend on
                // what they do.
                sendCommand (answer);
                const auto code = command.id == enterAsyncModeListener ? Delegate::UiLock::locked
                                                                       : Delegate::UiLock::unlocked;
                callSync ([code] (Delegate* d) { d->deviceUiLockChanged (code); });
                break;
            }
            case disableUiListener:
                notify ([] (Delegate* d) { d->deviceUiLockChanged (Delegate::UiLock::locked); });
                break;
            case enableUiListener:
                notify ([] (Delegate* d) { d->deviceUiLockChanged (Delegate::UiLock::unlocked); });
                break;
            case scanAllEfxPrmInfo:
                // Its replies come on this thread, so the run waits on a thread of its own.
                operationThreads.start (
                    [this]
                    {
                        // The outer try does not reach code running on another thread, so failures
                        // are caught here.
                        try
                        {
                            CommandRequest request;
                            request.commandId = fxParamInfo;
                            // As long as the connect allows: a device with many modules takes a while.
                            request.timeoutMs = (uint32_t) Timing::get().fxParamInfoTimeoutMs.load();
                            executeCommand (request);
                        }
                        catch (const std::exception& e)
                        {
                            debugLog ("Scan of the effect parameter records failed: %s", e.what());
                        }
                    });
                break;
            case reconnectHwListener:
                // Runs apart from this thread, since it takes down the connection whose messages
                // are handled here.
                operationThreads.start ([this] { reconnectHw(); });
                break;
            case hwPowerdownListener:
                acknowledgePowerdown();
                break;
            case fileOpen:
            {
                if (reply == nullptr)
                    break;
                auto pos = fileOpenValuesPosition;
                const auto openValue = reply->fetchUint32L7 (pos);
                // Read only to move pos on to the name; the value is dropped.
                reply->fetchUint32L7 (pos);
                auto name = reply->fetchString (pos, fileNameSize);
                receiveDeviceFile (openValue, std::move (name));
                break;
            }
            case updaterDoneListener:
                // updateFirmware reports started and failed but returns silently after a good
                // upload; done comes from this message.
                notify ([] (Delegate* d) { d->progressChanged (Delegate::Progress::done, 1.0f); });
                break;
            default:
                break;
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Error processing command %s : %s", command.name.c_str(), e.what());
        return false;
    }
    return true;
}

// Expects a reply to be there, which the caller has tested. The received list replaces the stored
// one whole, even if it covers a shorter range.
void TW::onSongList (Command& command)
{
    const auto* reply = lastReply (command);
    auto pos = reply->dataStart();

    SongList list;
    list.valid = reply->readUint8 (pos) != 0;
    const auto first = reply->fetchUint16L7 (pos);
    const auto last = reply->fetchUint16L7 (pos);
    list.nameLength = reply->readUint8 (pos);
    // Both ends are included: first 3 and last 5 give three entries, and first above last gives
    // none.
    for (auto n = first; n <= last; ++n)
        list.entries.push_back ({ (uint16_t) n, reply->fetchString (pos, list.nameLength) });

    withModel ([&] (ControllerModel& m) { m.songList = std::move (list); });
}

// Serves requests and listener messages alike, and like onSongList expects a tested reply. A
// slot's number is its position in the list, so entries must be added without gaps.
void TW::onIrInfo (Command& command)
{
    const auto* reply = lastReply (command);
    auto pos = reply->dataStart();

    IrSlotList list;
    list.valid = reply->readUint8 (pos) != 0;
    const auto slotCount = reply->fetchUint16L7 (pos);
    list.flags = reply->fetchUint16L7 (pos);

    const bool advanced = command.id == advancedIrInfoRequest || command.id == advancedIrInfoListener;
    // The names start right after the words, so a wrong count here would shift every name.
    std::vector<uint32_t> words (advanced ? advancedOccupancyWords : basicOccupancyWords);
    for (auto& word : words)
        word = reply->fetchUint32L7 (pos);

    for (uint32_t i = 0; i < slotCount; ++i)
    {
        // pos stays put, so once a name does not fit, no later slot is added either. The list is
        // then shorter than slotCount, but index and slot number still agree.
        if (remaining (*reply, pos) < irNameSize)
            continue;
        auto name = reply->fetchString (pos, irNameSize);
        // A slot past the words has no bit: it is listed as unoccupied.
        const auto word = (size_t) i / 32 < words.size() ? words[(size_t) i / 32] : 0u;
        // The entry keeps the whole word, not the slot's bit: slots 32 to 63 each hold a copy of
        // words[1].
        list.entries.push_back ({ word, std::move (name) });
    }

    withModel (
        [&] (ControllerModel& m)
        {
            const auto installed = m.engine.installedEffects.snapshot();
            // Only occupied slots rename their effect record: slot 2 goes to the record with id
            // firstEffectId + 2, if there is one. This has to run before list is moved from below.
            for (size_t i = 0; i < list.entries.size(); ++i)
                if (list.isOccupied (i))
                    if (auto* record = findEffectById (installed, IrSlotList::firstEffectId + (uint32_t) i))
                        record->name = list.entries[i].name;
            m.irSlots = std::move (list);
        });

    notify ([] (TonewrightDeviceDelegate* d) { d->irListChanged(); });
}

// Started by the device's reconnect message. An exception from disconnect is only logged, so that
// resetConnection still runs.
void TW::reconnectHw()
{
    try
    {
        disconnect();
    }
    catch (const std::exception& e)
    {
        debugLog ("Reconnect: %s", e.what());
    }
    resetConnection();
    // An operation that switched the views off may have been cut short by the reconnect.
    enabled = true;
}
