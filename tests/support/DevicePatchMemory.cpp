/*
 * Plays the device's patch memory: it keeps the stored patches, the edit buffer and the current
 * selection, and answers the host's messages about them. A request passes handles first and then
 * answer, which passes parameter messages, patch data and saves to their own methods and deals
 * with the rest itself. Answers are appended to the caller's list, while choosePatch, sendPatch
 * and sendParameter send unasked through the device. One lock guards the shared state. Methods
 * ending in Locked expect the caller to hold it, and it is released before anything is sent.
 */
#include "support/DevicePatchMemory.h"

#include "support/DeviceCodec.h"
#include "support/PatchBuilder.h"

#include <algorithm>

namespace
{
using Bytes = DevicePatchMemory::Bytes;

// Shares its value with typeParameter; the module tells them apart. Parameter 1 sent to the patch
// module gets no reply, while sent to a module below 90 it gets a dump.
constexpr uint8_t windowParameter = 1;
constexpr uint8_t typeParameter = 1;
constexpr uint8_t addParameter = 7;
constexpr uint8_t deleteParameter = 8;
constexpr uint8_t moveParameter = 9;
// The ten name characters fill 0x1A to 0x23, right before the slot ids that start at 0x24.
constexpr size_t nameOffset = 0x1A;
constexpr size_t nameLength = 10;

// minimumLength must be at least 4, because the size test is what protects the reads of the first
// four bytes.
bool isMaker (const Bytes& request, size_t minimumLength)
{
    return request.size() >= minimumLength && request[0] == 0xF0 && request[1] == 0x52 &&
           request[2] == 0x00 && request[3] == 0x6E && request.back() == 0xF7;
}

bool isParameterMessage (const Bytes& r)
{
    // 15 bytes are the four-byte header, two command bytes, byte0, module, parameter, a 32-bit
    // value in five groups, and F7.
    return r.size() == 15 && isMaker (r, 15) && r[4] == 0x64 && (r[5] == 0x03 || r[5] == 0x20);
}

/** 64 0D and the slot's address, three 14-bit values. */
bool isPatchSave (const Bytes& r)
{
    return r.size() == 13 && isMaker (r, 13) && r[4] == 0x64 && r[5] == 0x0D;
}

bool isSelection (const Bytes& r)
{
    return (r.size() == 3 && r[0] == 0xB0 && (r[1] == 0x00 || r[1] == 0x20)) ||
           (r.size() == 2 && r[0] == 0xC0);
}

void put14 (Bytes& out, uint32_t value)
{
    DeviceCodec::put14 (out, value);
}

// Low seven bits come first: 05 01 reads as 5 + 1 * 128 = 133. The caller must have checked that
// at + 1 lies inside the message.
uint32_t read14 (const Bytes& r, size_t at)
{
    return (uint32_t) (r[at] & 0x7F) | ((uint32_t) (r[at + 1] & 0x7F) << 7);
}
} // namespace

DevicePatchMemory::DevicePatchMemory (SimulatedDevice& d)
    : device (d)
{
}

// Stored patches keep their index and bytes. A new data size shows only when they are next packed,
// and new bank or page sizes change which address leads to an index.
void DevicePatchMemory::setLayout (const Layout& layout)
{
    std::lock_guard<std::mutex> guard (lock);
    shape = layout;
}

DevicePatchMemory::Layout DevicePatchMemory::layout() const
{
    std::lock_guard<std::mutex> guard (lock);
    return shape;
}

// Also decides which module carries the name, see answerParameter. Module 100 is treated as a
// patch module whatever is set here.
void DevicePatchMemory::setPatchModule (uint8_t module)
{
    std::lock_guard<std::mutex> guard (lock);
    patchModule = module;
}

void DevicePatchMemory::putPatch (uint32_t index, const Bytes& data)
{
    std::lock_guard<std::mutex> guard (lock);
    patches[index] = data;
}

// Empty for a slot that was never stored, whereas the messages to the host show the default patch
// there.
std::optional<Bytes> DevicePatchMemory::patchAt (uint32_t index) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto found = patches.find (index);
    if (found == patches.end())
        return std::nullopt;
    return found->second;
}

std::vector<uint32_t> DevicePatchMemory::writtenSlots() const
{
    std::lock_guard<std::mutex> guard (lock);
    return written;
}

void DevicePatchMemory::setEditBuffer (const Bytes& data)
{
    std::lock_guard<std::mutex> guard (lock);
    edit = data;
}

void DevicePatchMemory::setRequestedDumpFlag (uint8_t flag)
{
    std::lock_guard<std::mutex> guard (lock);
    requestedDumpFlag = flag;
}

Bytes DevicePatchMemory::editBuffer() const
{
    std::lock_guard<std::mutex> guard (lock);
    return edit.has_value() ? *edit : patchLocked (current);
}

uint32_t DevicePatchMemory::currentPatch() const
{
    std::lock_guard<std::mutex> guard (lock);
    return current;
}

size_t DevicePatchMemory::editDumpAcks() const
{
    std::lock_guard<std::mutex> guard (lock);
    return acks;
}

std::vector<DevicePatchMemory::ParameterMessage> DevicePatchMemory::parameterMessages() const
{
    std::lock_guard<std::mutex> guard (lock);
    return parameters;
}

void DevicePatchMemory::clearParameterMessages()
{
    std::lock_guard<std::mutex> guard (lock);
    parameters.clear();
}

// Depends on the index alone, so an unwritten slot reads the same each time without being stored.
Bytes DevicePatchMemory::defaultPatch (uint32_t index)
{
    return PatchBuilder().name ("Patch " + std::to_string (index)).slot (0x01000010, 1, { 5, 6 }).bytes();
}

// Undoes the split made in patchDataLocked. With 50 per bank and 10 per page, bank 2, page 3,
// number 4 gives 100 + 30 + 4 = 134.
uint32_t DevicePatchMemory::indexOf (uint32_t bank, uint32_t page, uint32_t number) const
{
    return shape.perBank * bank + shape.perPage * page + number;
}

Bytes DevicePatchMemory::patchLocked (uint32_t index) const
{
    const auto found = patches.find (index);
    return found != patches.end() ? found->second : defaultPatch (index);
}

Bytes DevicePatchMemory::packedWithCrc (const Bytes& data) const
{
    // Data shorter than the layout's size is filled with zeros and longer data is cut, so the body
    // agrees with the size announced before it. The CRC covers these unpacked bytes, padding
    // included.
    auto padded = data;
    padded.resize (shape.dataSize, 0);
    auto out = DeviceCodec::pack (padded);
    DeviceCodec::put32 (out, DeviceCodec::crc32 (padded));
    return out;
}

Bytes DevicePatchMemory::dumpLocked (uint8_t flag) const
{
    auto dump = DeviceCodec::maker ({ 0x64, 0x12, flag });
    put14 (dump, shape.dataSize);
    const auto body = packedWithCrc (edit.has_value() ? *edit : patchLocked (current));
    dump.insert (dump.end(), body.begin(), body.end());
    return DeviceCodec::ended (dump);
}

Bytes DevicePatchMemory::patchDataLocked (uint32_t index) const
{
    // A zero in the layout counts as 1 here to keep the divisions below defined.
    const uint32_t perBank = shape.perBank == 0 ? 1 : shape.perBank;
    const uint32_t perPage = shape.perPage == 0 ? 1 : shape.perPage;
    auto message = DeviceCodec::maker ({ 0x45 });
    put14 (message, index / perBank);
    put14 (message, (index % perBank) / perPage);
    put14 (message, (index % perBank) % perPage);
    put14 (message, shape.dataSize);
    const auto body = packedWithCrc (patchLocked (index));
    message.insert (message.end(), body.begin(), body.end());
    return DeviceCodec::ended (message);
}

void DevicePatchMemory::sendPatch (uint32_t index)
{
    // The message is built under the lock and sent after its release, so a send never runs with
    // the lock held.
    Bytes message;
    {
        std::lock_guard<std::mutex> guard (lock);
        message = patchDataLocked (index);
    }
    device.sendUnsolicited (message);
}

std::vector<Bytes> DevicePatchMemory::selectionLocked (uint32_t index) const
{
    const uint32_t perPage = shape.perPage == 0 ? 1 : shape.perPage;
    // The page counts from the start of the memory, not within a bank. With 4 per page, index 1030
    // is page 257 and place 2, sent as B0 00 02, B0 20 01, C0 02. The place has seven bits, enough
    // for pages of up to 128 patches.
    const auto page = index / perPage;
    return { { 0xB0, 0x00, (uint8_t) ((page >> 7) & 0x7F) },
             { 0xB0, 0x20, (uint8_t) (page & 0x7F) },
             { 0xC0, (uint8_t) ((index % perPage) & 0x7F) } };
}

void DevicePatchMemory::sendParameter (bool secondForm, uint8_t byte0, uint8_t module, uint8_t parameter,
                                       uint32_t value)
{
    auto message = DeviceCodec::maker ({ 0x64, (uint8_t) (secondForm ? 0x20 : 0x03), (uint8_t) (byte0 & 0x7F),
                                         (uint8_t) (module & 0x7F), (uint8_t) (parameter & 0x7F) });
    DeviceCodec::put32 (message, value);
    device.sendUnsolicited (DeviceCodec::ended (message));
}

void DevicePatchMemory::choosePatch (uint32_t index)
{
    std::vector<Bytes> messages;
    {
        std::lock_guard<std::mutex> guard (lock);
        current = index;
        // Replaces any unsaved edits. It must come before dumpLocked, which packs the edit buffer.
        edit = patchLocked (index);
        messages = selectionLocked (index);
        messages.push_back (dumpLocked());
    }
    for (const auto& message : messages)
        device.sendUnsolicited (message);
}

bool DevicePatchMemory::handles (const Bytes& r) const
{
    if (isSelection (r) || isParameterMessage (r))
        return true;
    // From here on r[4] and r[5] can be read.
    if (!isMaker (r, 6))
        return false;
    if (r.size() == 6 && (r[4] == 0x44 || r[4] == 0x33))
        return true;
    if (r.size() == 12 && r[4] == 0x46)
        return true;
    if (r.size() == 7 && r[4] == 0x64 && r[5] == 0x13)
        return true;
    // Patch writes and saves: "Patch Save".
    if (isPatchSave (r))
        return true;
    // Taken at any length, so that malformed patch data reaches answerPatchData and is refused
    // there with an error.
    if (r[4] == 0x45)
        return true;
    // The host's ack of an edit-buffer dump.
    std::lock_guard<std::mutex> guard (lock);
    // Claimed only while a requested dump is unacknowledged; at other times such a message is left
    // to others.
    return awaitingAck && r.size() == 7 && r[4] == 0x00;
}

// Expects a message that handles has accepted, since r[4] is read further down without a length
// check.
void DevicePatchMemory::answer (const Bytes& r, std::vector<Bytes>& replies, std::vector<std::string>& errors)
{
    if (isParameterMessage (r))
        return answerParameter (r, replies);
    if (r.size() > 4 && r[0] == 0xF0 && r[4] == 0x45)
        return answerPatchData (r, replies, errors);

    if (isPatchSave (r))
        return answerPatchSave (r, replies);

    // Taken only after the three hand-offs above, because those methods lock the same
    // non-recursive mutex themselves.
    std::lock_guard<std::mutex> guard (lock);
    if (isSelection (r))
    {
        // The two bank messages are only remembered; the program change combines them with its own
        // number. With 4 per page, 2 and 1 followed by C0 02 select 4 * (2 * 128 + 1) + 2 = 1030.
        // This also reloads the edit buffer, dropping unsaved edits.
        if (r[0] == 0xB0)
            selection[r[1] == 0x00 ? 0 : 1] = r[2];
        else
        {
            current = (uint32_t) shape.perPage * ((uint32_t) selection[0] * 128 + selection[1]) + r[1];
            edit = patchLocked (current);
        }
        replies.push_back (r);
        return;
    }

    const auto op = r[4];
    if (op == 0x44)
    {
        auto reply = DeviceCodec::maker ({ 0x43 });
        put14 (reply, shape.count);
        put14 (reply, shape.dataSize);
        put14 (reply, shape.perBank);
        put14 (reply, shape.perPage);
        reply.push_back (shape.numberingMode);
        for (size_t part = 0; part < 3; ++part)
        {
            reply.push_back (shape.bases[part]);
            reply.insert (reply.end(), shape.digitKinds[part].begin(), shape.digitKinds[part].end());
        }
        replies.push_back (DeviceCodec::ended (reply));
    }
    else if (op == 0x33)
    {
        const auto messages = selectionLocked (current);
        replies.insert (replies.end(), messages.begin(), messages.end());
    }
    else if (op == 0x46)
    {
        const auto bank = read14 (r, 5), page = read14 (r, 7), number = read14 (r, 9);
        const auto index = indexOf (bank, page, number);
        // The slip is recorded, yet the host still gets a patch: the stored one or the default for
        // that index.
        if (index >= shape.count)
            errors.push_back ("Patch Load of a slot past the count: " + std::to_string (index));
        replies.push_back (patchDataLocked (index));
    }
    else if (op == 0x64)
    {
        replies.push_back (dumpLocked (requestedDumpFlag));
        // Lets handles accept the acknowledgement that follows. The code in that acknowledgement
        // is not looked at: any value ends the wait and is counted.
        awaitingAck = true;
    }
    else if (op == 0x00)
    {
        awaitingAck = false;
        ++acks;
    }
}

// Records the message first, then replies by module: a dump where the patch's structure changes,
// an echo with byte 6 set to 1 for other patch parameters and name characters. Messages that match
// no branch are recorded without a reply.
void DevicePatchMemory::answerParameter (const Bytes& r, std::vector<Bytes>& replies)
{
    ParameterMessage message;
    message.secondForm = r[5] == 0x20;
    message.byte0 = r[6];
    message.module = r[7];
    message.parameter = r[8];
    DeviceCodec::Reader in (r, 9);
    in.get32 (message.value);

    std::lock_guard<std::mutex> guard (lock);
    parameters.push_back (message);

    const auto nameModule = patchModule == 100 ? 95 : 9;
    // 100 is never a unit: the second generation addresses its moves there even when 10 is its patch module.
    if (message.module == patchModule || message.module == 100)
    {
        const auto p = message.parameter;
        // Done before the dump below so that the dump shows the patch without the slot. With
        // deletesSlots off, the dump goes out with the buffer unchanged.
        if (p == deleteParameter && deletesSlots)
            deleteEditSlotLocked (message.value);
        if (p == addParameter || p == deleteParameter || p == moveParameter)
            replies.push_back (dumpLocked());
        else if (p != windowParameter)
        {
            auto echo = r;
            echo[6] = 1;
            replies.push_back (echo);
        }
    }
    // The second generation's parameter form carries the name in module 95 whatever the patch module.
    else if (message.module == nameModule || (message.secondForm && message.module == 95))
    {
        // Edits need a buffer of their own; the copy keeps the stored patch as it was until a
        // save.
        if (!edit.has_value())
            edit = patchLocked (current);
        // The parameter is the character's position: parameter 3 with value 0x41 writes A at 0x1D.
        // Positions from 10 up, or a buffer too short, change nothing but are still echoed.
        if (message.parameter < nameLength && edit->size() > nameOffset + nameLength)
            (*edit)[nameOffset + message.parameter] = (uint8_t) (message.value & 0xFF);
        // Each name character is echoed, as the device confirms what it shows.
        auto echo = r;
        echo[6] = 1;
        replies.push_back (echo);
    }
    else if (message.module < 90 && message.parameter == typeParameter)
        replies.push_back (dumpLocked());
}

void DevicePatchMemory::answerPatchData (const Bytes& r, std::vector<Bytes>& replies,
                                         std::vector<std::string>& errors)
{
    // Each refusal leaves the patches and the edit buffer untouched, and the host gets code 08 in
    // place of 00.
    const auto refuse = [&] (const std::string& why)
    {
        errors.push_back ("patch data refused: " + why);
        replies.push_back (DeviceCodec::ended (DeviceCodec::maker ({ 0x00, 0x08 })));
    };

    std::lock_guard<std::mutex> guard (lock);
    // 45, four 14-bit values, the packed data, five CRC bytes, F7.
    if (r.size() < 5 + 8 + 5 + 1)
        return refuse ("too short");
    const auto bank = read14 (r, 5), page = read14 (r, 7), number = read14 (r, 9), size = read14 (r, 11);
    const size_t packedStart = 13;
    // What remains after the 13 bytes in front, the CRC and F7: a message of 819 bytes holds 800
    // packed ones. The length check above keeps this from wrapping below zero.
    const size_t packedLength = r.size() - packedStart - 5 - 1;
    if (size != shape.dataSize || packedLength != DeviceCodec::packedLength (size))
        return refuse ("size " + std::to_string (size) + " in " + std::to_string (packedLength) + " bytes");

    const auto data = DeviceCodec::unpack (r.data() + packedStart, packedLength);
    uint32_t crc = 0;
    // The five CRC bytes sit right before F7, hence six from the end.
    DeviceCodec::Reader tail (r, r.size() - 6);
    tail.get32 (crc);
    if (data.size() != size || crc != DeviceCodec::crc32 (data))
        return refuse ("CRC");

    // While importing, the address is ignored: the data becomes the edit buffer and no slot is
    // written.
    if (importing)
    {
        edit = data;
        imported.push_back (data);
        replies.push_back (DeviceCodec::ended (DeviceCodec::maker ({ 0x00, 0x00 })));
        return;
    }
    const auto index = indexOf (bank, page, number);
    patches[index] = data;
    // Kept in order of arrival, repeats included. Slots stored by a save go to saved instead.
    written.push_back (index);
    replies.push_back (DeviceCodec::ended (DeviceCodec::maker ({ 0x00, 0x00 })));
}

//==============================================================================
// Patch writes and saves

void DevicePatchMemory::answerPatchSave (const Bytes& r, std::vector<Bytes>& replies)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto bank = read14 (r, 6), page = read14 (r, 8), number = read14 (r, 10);
    const auto index = indexOf (bank, page, number);
    // The right side is evaluated before patches[index] creates an entry, so saving an unwritten
    // current slot stores its default patch and not an empty one.
    patches[index] = edit.has_value() ? *edit : patchLocked (current);
    current = index;
    saved.push_back (index);

    // Repeats the address just as the host sent it, where patchDataLocked would work it out again
    // from the index.
    auto reply = DeviceCodec::maker ({ 0x45 });
    put14 (reply, bank);
    put14 (reply, page);
    put14 (reply, number);
    put14 (reply, shape.dataSize);
    const auto body = packedWithCrc (patches[index]);
    reply.insert (reply.end(), body.begin(), body.end());
    replies.push_back (DeviceCodec::ended (reply));
    const auto selection = selectionLocked (index);
    replies.insert (replies.end(), selection.begin(), selection.end());
}

std::vector<uint32_t> DevicePatchMemory::savedSlots() const
{
    std::lock_guard<std::mutex> guard (lock);
    return saved;
}

void DevicePatchMemory::setDeletesSlots (bool on)
{
    std::lock_guard<std::mutex> guard (lock);
    deletesSlots = on;
}

void DevicePatchMemory::setImporting (bool on)
{
    std::lock_guard<std::mutex> guard (lock);
    importing = on;
}

std::vector<Bytes> DevicePatchMemory::imports() const
{
    std::lock_guard<std::mutex> guard (lock);
    return imported;
}

// Removes one slot's id and its table record, then corrects the three sizes that count them. The
// numbers are little-endian. A slot out of range or a patch without the expected structure is left
// as it is. The shorter buffer is padded again when it is packed.
void DevicePatchMemory::deleteEditSlotLocked (uint32_t slot)
{
    if (!edit.has_value())
        edit = patchLocked (current);
    auto& d = *edit;
    const auto u32 = [&d] (size_t at)
    {
        return (uint32_t) d[at] | (uint32_t) d[at + 1] << 8 | (uint32_t) d[at + 2] << 16 |
               (uint32_t) d[at + 3] << 24;
    };
    const auto put = [&d] (size_t at, uint32_t v)
    {
        for (size_t i = 0; i < 4; ++i)
            d[at + i] = (uint8_t) (v >> (8 * i));
    };
    if (d.size() < 0x24)
        return;
    const auto slots = u32 (0x0C);
    const size_t idsEnd = 0x24 + 4 * (size_t) slots;
    // Also covers a patch with no slots, so the division by slots below cannot be by zero.
    if (slot >= slots || d.size() < idsEnd)
        return;

    // The slot table: the first "EDTB" after the ids.
    const Bytes tag = { 'E', 'D', 'T', 'B' };
    // Starting behind the ids keeps an id whose bytes happen to spell the tag from being taken for
    // the table.
    const auto found = std::search (d.begin() + (std::ptrdiff_t) idsEnd, d.end(), tag.begin(), tag.end());
    if (found == d.end() || (size_t) (d.end() - found) < 8)
        return;
    const auto tableAt = (size_t) (found - d.begin());
    const auto tableSize = u32 (tableAt + 4);
    // The table is shared equally: 3 slots in 72 bytes make 24 each, so slot 1 starts 24 bytes
    // after the eight-byte tag and size.
    const auto recordSize = tableSize / slots;
    const auto recordAt = tableAt + 8 + (size_t) slot * recordSize;
    if (recordAt + recordSize > d.size())
        return;

    // The record goes before the id because it lies further back; removing the id first would
    // shift the table and make tableAt and recordAt wrong.
    d.erase (d.begin() + (std::ptrdiff_t) recordAt, d.begin() + (std::ptrdiff_t) (recordAt + recordSize));
    put (tableAt + 4, tableSize - recordSize);
    d.erase (d.begin() + (std::ptrdiff_t) (0x24 + 4 * slot),
             d.begin() + (std::ptrdiff_t) (0x24 + 4 * slot + 4));
    put (0x0C, slots - 1);
    // The total shrinks by what was removed: in the example, 24 for the record and 4 for the id.
    put (0x04, u32 (0x04) - recordSize - 4);
}
