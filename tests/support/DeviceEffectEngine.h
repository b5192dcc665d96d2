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
    The simulated device's effect engine and its notices, written from the device's side with its own
    encoders (DeviceCodec). DeviceModel asks it first for every maker message it does not know itself.

    What it answers (device byte 00):
    | request | answer |
    |---|---|
    | 64 11 (FX Product Info) | 64 10, DSP capacity (14-bit), 0, window width, instrument type |
    | 64 0A (FX Global Data) | 64 09 and the global data bytes as set (short or long form) |
    | 64 04 (FX Param Info) | the acknowledgement 00 00; then each 64 05 gets the next record 64 06 (name[14],
   16 zero bytes, the param byte, 11-byte groups), and 64 07 once none is left | | 64 02 first last 00 (FX
   Display Param) | 64 01 with one 14-byte entry per display entry of the slots first..last of its edit buffer
   | | 64 18 first(14) last(14) (Songlist Name Request) | 64 19, valid, first, last, name length, names | | 64
   1A / 64 42 (IR Info, basic and advanced) | 64 1B / 64 43, valid, slot count, flags, 7 or 16 occupancy
   words, 9-byte names; optionally cut short |

    Its own messages go out on demand through send (Notice).

    Threads: requests are answered on the device's delivery thread; the setters may be called from any
    thread (one lock, never held while sending).
*/
class DeviceEffectEngine
{
public:
    using Bytes = SimulatedDevice::Bytes;

    /** One parameter group of a record: three 14-bit values and a 32-bit value. */
    struct ParamGroup
    {
        uint32_t a = 0, b = 0, c = 0, d = 0;
    };

    /** One installed module's record for "FX Param Info". */
    struct ParamRecord
    {
        std::string fileName;
        uint8_t paramByte = 0;
        std::vector<ParamGroup> groups;
    };

    /** One entry of the edit buffer's display texts. text is sent as bytes, zero-padded to 10. */
    struct DisplayEntry
    {
        uint8_t param = 0;
        uint8_t flags = 0;
        std::string text;
    };

    /** The device's IR slots as an IR reply reports them. */
    struct IrInfo
    {
        bool valid = true;
        uint32_t slotCount = 0;
        uint32_t flags = 0;
        /** Sent as 7 words (basic) or 16 (advanced), missing ones 0. */
        std::vector<uint32_t> words;
        std::vector<std::string> names;
        /** Only this many names go out, when set. */
        std::optional<size_t> namesSent;
    };

    enum class Notice
    {
        asyncIn,
        asyncOut,
        uiLocked,
        uiUnlocked,
        tapIn,
        tapOut,
        scanAll,
        reconnect,
        powerDown,
        updaterDone
    };

    explicit DeviceEffectEngine (SimulatedDevice& device);

    void setProductInfo (uint16_t dspCapacity, uint8_t windowWidth, uint8_t instrumentType);
    /** The bytes after 64 09. */
    void setGlobalData (Bytes data);
    void setParamRecords (std::vector<ParamRecord> records);
    void setDisplay (uint8_t slot, std::vector<DisplayEntry> entries);
    void setSongList (bool valid, uint8_t nameLength, std::map<uint32_t, std::string> names);
    void setIrInfo (IrInfo info);

    /** The device's own messages. */
    void send (Notice notice);
    void sendPreselect (uint32_t bank, uint32_t page, uint32_t number);
    void sendLooperInfo (const std::array<uint8_t, 5>& stateBytes, uint8_t value1, uint16_t value2,
                         uint8_t value3);
    void sendIrListener (bool advanced);

    /** How many record requests (64 05) came in. */
    int recordRequests() const;

    /** The device's side of one request; false when it is none of the engine's. */
    bool answer (const Bytes& request, std::vector<Bytes>& replies);

    /** Messages, as the device writes them. */
    static Bytes productInfoReply (uint16_t dspCapacity, uint8_t windowWidth, uint8_t instrumentType);
    static Bytes paramRecordMessage (const ParamRecord& record);
    static Bytes displayMessage (const std::vector<std::pair<uint8_t, DisplayEntry>>& entries);
    static Bytes irInfoMessage (const IrInfo& info, bool advanced);
    static Bytes songListMessage (bool valid, uint32_t first, uint32_t last, uint8_t nameLength,
                                  const std::vector<std::string>& names);

private:
    SimulatedDevice& device;

    mutable std::mutex lock;
    uint16_t capacity = 100;
    uint8_t width = 4;
    uint8_t instrument = 0;
    Bytes globalData;
    std::vector<ParamRecord> records;
    size_t nextRecord = 0;
    int recordRequestCount = 0;
    std::map<uint8_t, std::vector<DisplayEntry>> display;
    bool songListValid = true;
    uint8_t songNameLength = 8;
    std::map<uint32_t, std::string> songNames;
    IrInfo ir;
};
