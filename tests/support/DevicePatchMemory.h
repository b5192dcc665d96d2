#pragma once

#include "support/SimulatedDevice.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/**
    The simulated device's patch memory: its layout, the stored patches by slot index, the edit buffer
    (the patch being played) and the parameter messages it was sent. It is written from the device's
    side with its own encoders (DeviceCodec); a slot with nothing stored holds a PatchBuilder patch named
    "Patch <index>".

    What it answers (device byte 00 throughout):

    | request | answer |
    |---|---|
    | 44 ("Patch Info") | 43, count, data size, per bank, per page (14-bit each), mode, then base and four
   digit kinds for the number, page and bank parts | | 46 b b p p n n ("Patch Load") | 45, the address, the
   data size, the patch padded to the data size and packed, its CRC-32 | | 64 13 ("FX Edit Patch Dump") | 64
   12 00, the data size, the edit buffer padded and packed, its CRC; then it waits for the host's ack (00 xx)
   | | 45 address size packed crc (patch data) | 00 00 when the size is the data size and the CRC that of the
   padded data, and the patch is stored by its address; else 00 08 | | 33 ("Patch Get Selected") | the current
   selection: B0 00, B0 20, C0 | | B0 00, B0 20, C0 | echoed; the program change makes that patch current and
   the edit buffer | | 64 03 / 64 20 and 8 bytes | recorded, see below |

    Parameter messages (byte 0, module, parameter, 32-bit value): type changes (a unit's parameter 1) and
    the patch module's add, delete and move (7, 8, 9) answer with the edit-buffer dump (module 100 counts
    as the patch module on every device: the second generation addresses its moves there); the patch module's
    other parameters, except the window (1), are echoed with byte 0 = 1 (with 0 a tempo change would be
    taken as the device's own and give a second event); everything else gets no answer. The name
    character messages change the edit buffer's name and are echoed; the other parameters are only recorded.

    Messages it sends by itself: sendParameter (any parameter message with a chosen byte 0) and
    choosePatch (a selection, then the dump of the chosen patch).

    Threads: answer runs on the device's delivery thread; the rest may be called from any thread. Its
    lock is never held while it sends.
*/
class DevicePatchMemory
{
public:
    using Bytes = SimulatedDevice::Bytes;

    struct Layout
    {
        uint16_t count = 10;
        uint16_t dataSize = 256;
        uint16_t perBank = 10;
        uint16_t perPage = 5;
        uint8_t numberingMode = 0;
        /** Bases of the number, page and bank parts. */
        std::array<uint8_t, 3> bases{};
        /** Four digit-kind bytes for each of the number, page and bank parts. */
        std::array<std::array<uint8_t, 4>, 3> digitKinds{};
    };

    struct ParameterMessage
    {
        bool secondForm = false;
        uint8_t byte0 = 0;
        uint8_t module = 0;
        uint8_t parameter = 0;
        uint32_t value = 0;
    };

    explicit DevicePatchMemory (SimulatedDevice& device);

    void setLayout (const Layout& layout);
    Layout layout() const;

    /** The patch module: 10, or 100 on an embedded device. */
    void setPatchModule (uint8_t module);

    /** Stores the data (unpadded) at the slot. */
    void putPatch (uint32_t index, const Bytes& data);
    /** What the slot holds: stored, or written by the host (unpadded data as it came, padding
        included); nothing when it holds neither. */
    std::optional<Bytes> patchAt (uint32_t index) const;
    /** The slots the host wrote to, in order. */
    std::vector<uint32_t> writtenSlots() const;

    void setEditBuffer (const Bytes& data);
    Bytes editBuffer() const;
    /** The patch the device plays. */
    uint32_t currentPatch() const;
    /** The flag byte of the dump that answers the host's "FX Edit Patch Dump" (0 unless set; the
        device's own dumps keep 0). Nonzero: the host takes the dump as the patch edits start from. */
    void setRequestedDumpFlag (uint8_t flag);
    /** How many host acks followed an edit-buffer dump. */
    size_t editDumpAcks() const;

    std::vector<ParameterMessage> parameterMessages() const;
    void clearParameterMessages();

    // Messages the device sends by itself.
    void sendParameter (bool secondForm, uint8_t byte0, uint8_t module, uint8_t parameter, uint32_t value);
    /** B0 00, B0 20, C0 for the patch, then the dump of it as the edit buffer (flag 0). */
    void choosePatch (uint32_t index);
    /** The slot's patch data message (45), as the device sends a patch it changed. */
    void sendPatch (uint32_t index);

    // Patch writes and saves: "Patch Save" (64 0D b b p p n n) stores the edit buffer in the slot and
    // answers with the slot's data (as "Patch Load" does) and the slot's selection.
    /** The slots saved into, in order. */
    std::vector<uint32_t> savedSlots() const;
    // Patch data that comes while the user interface is disabled (an import, 64 0E ... 64 0F) goes into
    // the edit buffer instead of its slot. Once switched on, the patch module's delete (parameter 8)
    // removes that slot's id and record from the edit buffer before the dump answers it.
    void setDeletesSlots (bool deletes);
    void setImporting (bool importing);
    /** The patches imported into the edit buffer, as they came (padding included). */
    std::vector<Bytes> imports() const;

    /** Whether the request is one of the patch memory's. */
    bool handles (const Bytes& request) const;
    /** The device's side of one request; what it found wrong goes to errors. */
    void answer (const Bytes& request, std::vector<Bytes>& replies, std::vector<std::string>& errors);

    /** The default patch of a slot. */
    static Bytes defaultPatch (uint32_t index);

private:
    uint32_t indexOf (uint32_t bank, uint32_t page, uint32_t number) const;
    Bytes patchLocked (uint32_t index) const;
    Bytes packedWithCrc (const Bytes& data) const;
    Bytes dumpLocked (uint8_t flag = 0) const;
    Bytes patchDataLocked (uint32_t index) const;
    std::vector<Bytes> selectionLocked (uint32_t index) const;
    void answerParameter (const Bytes& request, std::vector<Bytes>& replies);
    void answerPatchData (const Bytes& request, std::vector<Bytes>& replies,
                          std::vector<std::string>& errors);

    // Patch writes and saves.
    void answerPatchSave (const Bytes& request, std::vector<Bytes>& replies);
    std::vector<uint32_t> saved;
    bool importing = false;
    bool deletesSlots = false;
    std::vector<Bytes> imported;
    void deleteEditSlotLocked (uint32_t slot);

    SimulatedDevice& device;
    mutable std::mutex lock;
    Layout shape;
    uint8_t patchModule = 10;
    std::map<uint32_t, Bytes> patches;
    std::vector<uint32_t> written;
    std::optional<Bytes> edit;
    uint32_t current = 0;
    bool awaitingAck = false;
    size_t acks = 0;
    std::array<uint8_t, 2> selection{};
    std::vector<ParameterMessage> parameters;
    uint8_t requestedDumpFlag = 0;
};
