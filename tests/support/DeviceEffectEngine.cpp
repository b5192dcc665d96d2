/*
 * Plays the effect engine of the simulated device. Tests set its state through the setters, answer
 * turns one host request into replies built from that state, and the send functions push messages
 * nobody asked for through the device. A mutex guards the stored state, so setters and answer may
 * run on different threads. The message builders work from their arguments alone and take no lock,
 * which lets answer call them while it holds the mutex.
 */
#include "support/DeviceEffectEngine.h"

#include "support/DeviceCodec.h"

namespace
{
using Bytes = DeviceEffectEngine::Bytes;

Bytes maker (std::initializer_list<uint8_t> command)
{
    return DeviceCodec::maker (command);
}

Bytes ended (Bytes bytes)
{
    return DeviceCodec::ended (std::move (bytes));
}

/** F0 52 00 6E 64 op ... F7 with at least minimum bytes. */
bool isEngineRequest (const Bytes& request, uint8_t op, size_t length)
{
    // The length must match exactly and is tested first, so the indexing is in range; callers pass
    // 7 or more.
    return request.size() == length && request[0] == 0xF0 && request[1] == 0x52 && request[2] == 0x00 &&
           request[3] == 0x6E && request[4] == 0x64 && request[5] == op && request.back() == 0xF7;
}

void putRaw (Bytes& out, const std::string& text, size_t width)
{
    // Cuts longer text and pads shorter text with zeros. Bytes are not masked, so the text must be
    // 7-bit to travel inside SysEx.
    for (size_t i = 0; i < width; ++i)
        out.push_back (i < text.size() ? (uint8_t) text[i] : 0);
}
} // namespace

DeviceEffectEngine::DeviceEffectEngine (SimulatedDevice& d)
    : device (d)
{
}

void DeviceEffectEngine::setProductInfo (uint16_t dspCapacity, uint8_t windowWidth, uint8_t instrumentType)
{
    std::lock_guard<std::mutex> guard (lock);
    capacity = dspCapacity;
    width = windowWidth;
    instrument = instrumentType;
}

void DeviceEffectEngine::setGlobalData (Bytes data)
{
    std::lock_guard<std::mutex> guard (lock);
    globalData = std::move (data);
}

void DeviceEffectEngine::setParamRecords (std::vector<ParamRecord> r)
{
    std::lock_guard<std::mutex> guard (lock);
    records = std::move (r);
    // A new list is read from its start, even if the old one was half way through.
    nextRecord = 0;
}

void DeviceEffectEngine::setDisplay (uint8_t slot, std::vector<DisplayEntry> entries)
{
    std::lock_guard<std::mutex> guard (lock);
    display[slot] = std::move (entries);
}

void DeviceEffectEngine::setSongList (bool valid, uint8_t nameLength, std::map<uint32_t, std::string> names)
{
    std::lock_guard<std::mutex> guard (lock);
    songListValid = valid;
    songNameLength = nameLength;
    songNames = std::move (names);
}

void DeviceEffectEngine::setIrInfo (IrInfo info)
{
    std::lock_guard<std::mutex> guard (lock);
    ir = std::move (info);
}

int DeviceEffectEngine::recordRequests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return recordRequestCount;
}

Bytes DeviceEffectEngine::productInfoReply (uint16_t dspCapacity, uint8_t windowWidth, uint8_t instrumentType)
{
    auto out = maker ({ 0x64, 0x10 });
    DeviceCodec::put14 (out, dspCapacity);
    out.push_back (0);
    out.push_back (windowWidth);
    out.push_back (instrumentType);
    return ended (out);
}

Bytes DeviceEffectEngine::paramRecordMessage (const ParamRecord& record)
{
    auto out = maker ({ 0x64, 0x06 });
    putRaw (out, record.fileName, 14);
    out.insert (out.end(), 16, 0);
    out.push_back (record.paramByte);
    // Each group takes 2 + 2 + 2 + 5 = 11 bytes.
    for (const auto& group : record.groups)
    {
        DeviceCodec::put14 (out, group.a);
        DeviceCodec::put14 (out, group.b);
        DeviceCodec::put14 (out, group.c);
        DeviceCodec::put32 (out, group.d);
    }
    return ended (out);
}

Bytes DeviceEffectEngine::displayMessage (const std::vector<std::pair<uint8_t, DisplayEntry>>& entries)
{
    auto out = maker ({ 0x64, 0x01 });
    // Each entry takes 4 + 10 = 14 bytes, so two entries make a message of 6 + 28 + 1 = 35 bytes.
    for (const auto& [slot, entry] : entries)
    {
        out.push_back (slot);
        out.push_back (entry.param);
        out.push_back (entry.flags);
        out.push_back (0);
        putRaw (out, entry.text, 10);
    }
    return ended (out);
}

Bytes DeviceEffectEngine::irInfoMessage (const IrInfo& info, bool advanced)
{
    auto out = maker ({ 0x64, (uint8_t) (advanced ? 0x43 : 0x1B) });
    out.push_back (info.valid ? 1 : 0);
    DeviceCodec::put14 (out, info.slotCount);
    DeviceCodec::put14 (out, info.flags);
    // The word count is fixed by the kind of message: missing words go out as zero and surplus
    // ones are dropped.
    const size_t words = advanced ? 16 : 7;
    for (size_t i = 0; i < words; ++i)
        DeviceCodec::put32 (out, i < info.words.size() ? info.words[i] : 0);
    // namesSent can hold names back but cannot add any. slotCount is written separately, so a
    // message can announce more slots than it names.
    const auto sent = info.namesSent.value_or (info.names.size());
    for (size_t i = 0; i < sent && i < info.names.size(); ++i)
        putRaw (out, info.names[i], 9);
    return ended (out);
}

Bytes DeviceEffectEngine::songListMessage (bool valid, uint32_t first, uint32_t last, uint8_t nameLength,
                                           const std::vector<std::string>& names)
{
    auto out = maker ({ 0x64, 0x19 });
    out.push_back (valid ? 1 : 0);
    DeviceCodec::put14 (out, first);
    DeviceCodec::put14 (out, last);
    out.push_back (nameLength);
    for (const auto& name : names)
        putRaw (out, name, nameLength);
    return ended (out);
}

// False means the request is not one this engine answers, and replies is left untouched.
bool DeviceEffectEngine::answer (const Bytes& request, std::vector<Bytes>& replies)
{
    std::lock_guard<std::mutex> guard (lock);

    if (isEngineRequest (request, 0x11, 7))
        replies.push_back (productInfoReply (capacity, width, instrument));
    else if (isEngineRequest (request, 0x0A, 7))
    {
        auto out = maker ({ 0x64, 0x09 });
        out.insert (out.end(), globalData.begin(), globalData.end());
        replies.push_back (ended (out));
    }
    else if (isEngineRequest (request, 0x04, 7))
    {
        // Rewinds the record list; the requests with op 05 then step through it.
        nextRecord = 0;
        replies.push_back (ended (maker ({ 0x00, 0x00 })));
    }
    else if (isEngineRequest (request, 0x05, 7))
    {
        // Counts requests past the end as well. With two records, the first two requests get 64 06
        // and the third gets 64 07, as does each later one until a rewind or a new list.
        ++recordRequestCount;
        if (nextRecord < records.size())
            replies.push_back (paramRecordMessage (records[nextRecord++]));
        else
            replies.push_back (ended (maker ({ 0x64, 0x07 })));
    }
    else if (isEngineRequest (request, 0x02, 10))
    {
        // 64 02 first last 00.
        std::vector<std::pair<uint8_t, DisplayEntry>> entries;
        // The counter is wider than a byte, so a last slot of 0xFF would still end the loop. Slots
        // without entries are skipped, and first above last gives a message with no entries.
        for (uint32_t slot = request[6]; slot <= request[7]; ++slot)
            if (const auto it = display.find ((uint8_t) slot); it != display.end())
                for (const auto& entry : it->second)
                    entries.emplace_back ((uint8_t) slot, entry);
        replies.push_back (displayMessage (entries));
    }
    else if (isEngineRequest (request, 0x18, 11))
    {
        // Low 7 bits come first: 2C 02 is 0x2C + 2 * 128 = 300.
        const auto first = (uint32_t) request[6] | ((uint32_t) request[7] << 7);
        const auto last = (uint32_t) request[8] | ((uint32_t) request[9] << 7);
        std::vector<std::string> names;
        for (auto n = first; n <= last; ++n)
        {
            const auto it = songNames.find (n);
            // A number without a name still gets an empty one, sent as zeros, so the position in
            // the reply gives the number: first + index.
            names.push_back (it != songNames.end() ? it->second : std::string());
        }
        replies.push_back (songListMessage (songListValid, first, last, songNameLength, names));
    }
    else if (isEngineRequest (request, 0x1A, 7) || isEngineRequest (request, 0x42, 7))
        replies.push_back (irInfoMessage (ir, request[5] == 0x42));
    else
        return false;
    return true;
}

void DeviceEffectEngine::send (Notice notice)
{
    // Built once, on the first call. A notice missing from the table makes at throw
    // std::out_of_range.
    static const std::map<Notice, Bytes> messages{
        { Notice::asyncIn, ended (maker ({ 0x52 })) },
        { Notice::asyncOut, ended (maker ({ 0x53 })) },
        { Notice::uiLocked, ended (maker ({ 0x64, 0x0E })) },
        { Notice::uiUnlocked, ended (maker ({ 0x64, 0x0F })) },
        { Notice::tapIn, ended (maker ({ 0x64, 0x24 })) },
        { Notice::tapOut, ended (maker ({ 0x64, 0x25 })) },
        { Notice::scanAll, ended (maker ({ 0x64, 0x1C })) },
        { Notice::reconnect, ended (maker ({ 0x64, 0x2A })) },
        { Notice::powerDown, ended (maker ({ 0x64, 0x2C })) },
        { Notice::updaterDone, ended (maker ({ 0x64, 0x2F })) },
    };
    device.sendUnsolicited (messages.at (notice));
}

void DeviceEffectEngine::sendPreselect (uint32_t bank, uint32_t page, uint32_t number)
{
    auto out = maker ({ 0x64, 0x26 });
    DeviceCodec::put14 (out, bank);
    DeviceCodec::put14 (out, page);
    DeviceCodec::put14 (out, number);
    device.sendUnsolicited (ended (out));
}

void DeviceEffectEngine::sendLooperInfo (const std::array<uint8_t, 5>& stateBytes, uint8_t value1,
                                         uint16_t value2, uint8_t value3)
{
    auto out = maker ({ 0x64, 0x2B });
    // Copied unmasked, so each state byte must be below 0x80 inside SysEx.
    out.insert (out.end(), stateBytes.begin(), stateBytes.end());
    out.push_back (value1);
    DeviceCodec::put14 (out, value2);
    out.push_back (value3);
    device.sendUnsolicited (ended (out));
}

void DeviceEffectEngine::sendIrListener (bool advanced)
{
    // Copies the state under the lock and sends after releasing it: if sending led back into
    // answer on this thread, the held mutex would block it.
    IrInfo info;
    {
        std::lock_guard<std::mutex> guard (lock);
        info = ir;
    }
    device.sendUnsolicited (irInfoMessage (info, advanced));
}
