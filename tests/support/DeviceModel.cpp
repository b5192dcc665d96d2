/*
 * Answers the host's requests as the simulated device would, and can itself send a file to the
 * host. The device hands requests to answer, which offers them to the installer and the
 * initializer, sorts the rest into a family, lets the fault script interfere, and passes them to
 * the part that serves that family. File-system replies come in steps: the first goes out at once
 * and the others wait in dueOnNext until the host asks for them. A transfer to the host runs the
 * other way, with stage telling which host message is due next. The model's lock guards that
 * shared state and the list of protocol errors.
 */
#include "support/DeviceModel.h"

#include "support/DeviceCodec.h"
#include "support/SimulatedDevicePorts.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace
{
using Bytes = DeviceModel::Bytes;

// File-system messages carry this at byte 4 and the operation at byte 5. The same operation codes
// serve both directions: the host opens, writes and closes files on the device with them, and
// startFileTransfer and nextTransferMessage do so on the host.
constexpr uint8_t fsFamily = 0x60;
constexpr uint8_t opPacket = 0x04;
constexpr uint8_t opStatus = 0x03;
constexpr uint8_t opNext = 0x05;
constexpr uint8_t opInfoRead = 0x11;
constexpr uint8_t opDescriptor = 0x02;
constexpr uint8_t opSpace = 0x29;
constexpr uint8_t opFind = 0x25;
constexpr uint8_t opFindEnd = 0x27;
constexpr uint8_t opOpen = 0x20;
constexpr uint8_t opRead = 0x22;
constexpr uint8_t opWrite = 0x23;
constexpr uint8_t opClose = 0x21;
constexpr uint8_t opUnlink = 0x24;
constexpr uint8_t opFlush = 0x09;

Bytes maker (std::initializer_list<uint8_t> command)
{
    return DeviceCodec::maker (command);
}
Bytes ended (Bytes bytes)
{
    return DeviceCodec::ended (std::move (bytes));
}

bool isMaker (const Bytes& request, size_t minimumLength)
{
    // A minimum of 7 guarantees that byte 5 is a command byte and not the closing F7.
    return request.size() >= minimumLength && request[0] == 0xF0 && request[1] == 0x52 &&
           request[2] == 0x00 && request[3] == 0x6E && request.back() == 0xF7;
}

/** Requests the device acknowledges with the general acknowledgement and nothing else. */
bool isAcknowledged (const Bytes& request)
{
    // Whole messages are compared, so a request with extra bytes does not match. 64 29 arrives
    // here after the initializer has counted it and passed it on.
    static const std::vector<Bytes> exact = {
        ended (maker ({ 0x50 })),       ended (maker ({ 0x51 })),       ended (maker ({ 0x52 })),
        ended (maker ({ 0x53 })),       ended (maker ({ 0x56 })),       ended (maker ({ 0x57 })),
        ended (maker ({ 0x64, 0x0E })), ended (maker ({ 0x64, 0x0F })), ended (maker ({ 0x58, 0x04 })),
        ended (maker ({ 0x64, 0x16 })), ended (maker ({ 0x64, 0x17 })), ended (maker ({ 0x64, 0x21 })),
        ended (maker ({ 0x64, 0x29 })),
    };
    for (const auto& message : exact)
        if (request == message)
            return true;
    // App Screen Change carries the screen.
    return request.size() == 8 && isMaker (request, 8) && request[4] == 0x64 && request[5] == 0x22;
}

/** The effect engine's requests, and the song list and IR requests it answers too. */
bool isEffectEngineRequest (const Bytes& request)
{
    if (!isMaker (request, 7) || request[4] != 0x64)
        return false;
    // The command byte alone decides; the length is not looked at here.
    switch (request[5])
    {
        case 0x11:
        case 0x0A:
        case 0x04:
        case 0x05:
        case 0x02:
        case 0x18:
        case 0x1A:
        case 0x42:
            return true;
        default:
            return false;
    }
}

bool isFileSystemOp (uint8_t op)
{
    // An operation missing from this list gets no family, and answer then returns false for it.
    switch (op)
    {
        case opPacket:
        case opStatus:
        case opNext:
        case opInfoRead:
        case opDescriptor:
        case opSpace:
        case opFind:
        case opFindEnd:
        case opOpen:
        case opRead:
        case opWrite:
        case opClose:
        case opUnlink:
        case opFlush:
            return true;
        default:
            return false;
    }
}

std::string hexOf (const Bytes& bytes, size_t limit = 24)
{
    // Used for the texts of protocol errors. The bytes F0 52 become "F0 52", and a message of more
    // than 24 bytes is cut there and ends in " ...", which keeps a malformed write from filling
    // the list.
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i)
    {
        if (i > 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    if (bytes.size() > limit)
        text += " ...";
    return text;
}
} // namespace

DeviceModel::DeviceModel (SimulatedDevice& d, SimulatedDevice::ModelOrder order)
    : device (d)
    , patchMemory (d)
{
    // The callback holds this, so the model must stay at its address while it is registered.
    // Registering in the body means that the members are already built when the first request
    // comes in.
    device.setModel ([this] (const Bytes& request, std::vector<Bytes>& replies)
                     { return answer (request, replies); },
                     order);
}

DeviceModel::~DeviceModel()
{
    // Takes the callback out while the members it uses still exist.
    device.setModel ({});
}

void DeviceModel::unplugWith (SimulatedDevicePorts& ports)
{
    // The ports are held by reference and must outlive the action, or be replaced by another
    // setUnplugAction.
    setUnplugAction ([&ports] { ports.unplug(); });
}

void DeviceModel::setUnplugAction (std::function<void()> action)
{
    std::lock_guard<std::mutex> guard (lock);
    unplugAction = std::move (action);
}

Bytes DeviceModel::fsStatus (int32_t status)
{
    // The status follows as a signed value in 7-bit bytes; answerHostStatus expects the same form,
    // five bytes long, from the host.
    auto bytes = maker ({ fsFamily, opStatus });
    DeviceCodec::putSigned32 (bytes, status);
    return ended (bytes);
}

Bytes DeviceModel::fsPacket (uint8_t op, const Bytes& payload)
{
    // The two 14-bit values after the op are 0 and 4, as the host writes its own packets.
    auto bytes = maker ({ fsFamily, opPacket, op, 0x00, 0x00, 0x04, 0x00 });
    bytes.insert (bytes.end(), payload.begin(), payload.end());
    return ended (bytes);
}

Bytes DeviceModel::fsNext()
{
    // Tells the host to send its next message. The device uses it in transfers to the host and as
    // its reply to a flush.
    return ended (maker ({ fsFamily, opNext, 0x00 }));
}

void DeviceModel::sendTunerReading (uint8_t lsb, uint8_t msb)
{
    // A reading is two control changes, controller 0x62 with the low part and then 0x63 with the
    // high part, not a SysEx message. The masks keep both values within the 7 bits MIDI allows.
    device.sendUnsolicited ({ 0xB0, 0x62, (uint8_t) (lsb & 0x7F) });
    device.sendUnsolicited ({ 0xB0, 0x63, (uint8_t) (msb & 0x7F) });
}

void DeviceModel::sendRespondence (uint8_t code)
{
    device.sendUnsolicited (ended (maker ({ 0x00, (uint8_t) (code & 0x7F) })));
}

void DeviceModel::startFileTransfer (const std::string& name, Bytes contents, uint32_t openValue,
                                     bool announce)
{
    // A bad name throws before anything has changed, so a transfer already under way is not
    // disturbed.
    if (!DeviceFlash::isValidName (name))
        throw std::invalid_argument ("not a device file name: " + name);

    auto open = maker ({ fsFamily, opOpen });
    DeviceCodec::put32 (open, openValue);
    DeviceCodec::put32 (open, (uint32_t) contents.size());
    DeviceCodec::putText (open, name, DeviceFlash::maxNameLength);
    open = ended (std::move (open));

    {
        std::lock_guard<std::mutex> guard (lock);
        // A finished transfer does not block a new one, whether it succeeded or not.
        if (stage != Stage::None && stage != Stage::Done)
            throw std::logic_error ("a transfer to the host is under way");
        // Replacing the whole record also clears finished, so that waitForTransfer waits for this
        // transfer and is not satisfied by the previous one.
        outgoing = {};
        outgoing.name = name;
        outgoing.contents = std::move (contents);
        outgoingOffset = 0;
        // The stage is set before the open is sent, because the host's answer may arrive on the
        // delivery thread at once and would otherwise be listed as unexpected. The lock is
        // released first, so the device is not called with it held.
        stage = Stage::AwaitOpen;
    }
    // Without announce the model is ready for the host's answer but sends no open itself.
    if (announce)
        device.sendUnsolicited (open);
}

bool DeviceModel::waitForTransfer (int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // True means finished, not successful: a refused or aborted transfer ends the wait too, so
    // look at transfer() for the outcome. False means the time ran out.
    return transferChanged.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                     [this] { return outgoing.finished; });
}

DeviceModel::Transfer DeviceModel::transfer() const
{
    std::lock_guard<std::mutex> guard (lock);
    return outgoing;
}

bool DeviceModel::inTunerMode() const
{
    std::lock_guard<std::mutex> guard (lock);
    return tunerMode;
}

std::vector<std::string> DeviceModel::protocolErrors() const
{
    std::lock_guard<std::mutex> guard (lock);
    return errors;
}

void DeviceModel::protocolError (const std::string& what)
{
    // Call this with the lock held. It does not take the lock itself, since most callers already
    // have it and std::mutex cannot be locked twice by one thread.
    errors.push_back (what);
}

DeviceModel::Family DeviceModel::familyOf (const Bytes& request) const
{
    // The identity block has no separate test, so a reply is built and dropped here; answer asks
    // for it again once the fault script has agreed.
    if (identityBlock.answer (request))
        return Family::Identity;
    if (isMaker (request, 7) && request[4] == fsFamily && isFileSystemOp (request[5]))
        return Family::FileSystem;
    if (isEffectEngineRequest (request))
        return Family::Effects;
    if (isAcknowledged (request) || request == ended (maker ({ 0x64, 0x0B })) ||
        request == ended (maker ({ 0x64, 0x0C })) || request == ended (maker ({ 0x64, 0x2F })))
        return Family::General;
    // Asked last, so the patch memory sees only what no earlier family claimed.
    if (patchMemory.handles (request))
        return Family::Patch;
    return Family::None;
}

bool DeviceModel::answer (const Bytes& request, std::vector<Bytes>& replies)
{
    // Installation requests are the installer's.
    if (installerPart.answer (request, replies))
        return true;
    if (initializerPart.answer (request, replies))
        return true;

    const auto family = familyOf (request);
    if (family == Family::None)
        return false;

    // The script is consulted after the family is known, so an unknown request cannot use up a
    // step meant for a later one.
    const auto verdict = script.take (request);
    // Added before the action is looked at, so it precedes even a silence or an unplug.
    if (verdict.strayAcknowledgementFirst)
        replies.push_back (ended (maker ({ 0x00, 0x00 })));
    switch (verdict.action)
    {
        case DeviceFaultScript::Action::Silence:
            return true;
        case DeviceFaultScript::Action::Code:
            // A file-system request fails with a signed status, the others with the general
            // acknowledgement, whose code is cut to 7 bits: -1 would go out as 0x7F.
            if (family == Family::FileSystem)
                replies.push_back (fsStatus (verdict.code));
            else
                replies.push_back (ended (maker ({ 0x00, (uint8_t) (verdict.code & 0x7F) })));
            return true;
        case DeviceFaultScript::Action::Unplug:
        {
            // State is dropped before the ports go, so a host that reconnects finds no leftovers.
            // The action is copied and then run without the lock, so it may call back into the
            // model.
            powerLoss();
            std::function<void()> action;
            {
                std::lock_guard<std::mutex> guard (lock);
                action = unplugAction;
            }
            if (action)
                action();
            return true;
        }
        case DeviceFaultScript::Action::Answer:
            break;
    }

    try
    {
        if (family == Family::Identity)
        {
            if (auto reply = identityBlock.answer (request))
                replies.push_back (std::move (*reply));
        }
        else if (family == Family::FileSystem)
        {
            answerFileSystem (request, replies);
            // Runs after answerFileSystem has filled in the replies and given up the lock: the
            // installer judges a close by its status and may add a message behind it.
            installerPart.afterFileSystem (request, replies);
        }
        else if (family == Family::Effects)
            effectEngine.answer (request, replies);
        else if (family == Family::Patch)
        {
            std::vector<std::string> found;
            // The patch memory reports its errors in a local list, so the model's lock is needed
            // only to copy them over.
            patchMemory.answer (request, replies, found);
            std::lock_guard<std::mutex> guard (lock);
            for (const auto& what : found)
                protocolError (what);
        }
        else
            answerGeneral (request, replies);
    }
    catch (const std::exception& e)
    {
        // The delivery thread must survive whatever the model trips over.
        std::lock_guard<std::mutex> guard (lock);
        // Replies added before the exception still go out, and the request counts as taken.
        protocolError (std::string ("model failed: ") + e.what());
    }
    return true;
}

void DeviceModel::answerGeneral (const Bytes& request, std::vector<Bytes>& replies)
{
    std::lock_guard<std::mutex> guard (lock);
    // Byte 4 is tested first because a one-byte command such as 0x50 has F7 at byte 5.
    if (request[4] == 0x64 && (request[5] == 0x0B || request[5] == 0x0C) && request.size() == 7)
    {
        tunerMode = request[5] == 0x0B;
        // The device confirms tuner on (0B) and off (0C) by echoing the request, not with an
        // acknowledgement.
        replies.push_back (request);
    }
    else if (request[4] == 0x64 && request[5] == 0x2F && request.size() == 7)
    {
        // The host's "done" gets no reply and is noted only when a transfer has finished.
        if (outgoing.finished)
        {
            outgoing.updaterDone = true;
            transferChanged.notify_all();
        }
    }
    else
    {
        // Patch writes: patch data between "Disable UI" and "Enable UI" is an import into the edit buffer.
        if (request.size() == 7 && request[4] == 0x64 && (request[5] == 0x0E || request[5] == 0x0F))
            patchMemory.setImporting (request[5] == 0x0E);
        replies.push_back (ended (maker ({ 0x00, 0x00 })));
    }
}

// Serves one step of the file-system dialogue. A read shows the pattern: the reply is a packet
// with the length, the host's first 60 05 fetches the data packet, and its second fetches status
// 0. Errors are a single status with nothing left due.
void DeviceModel::answerFileSystem (const Bytes& request, std::vector<Bytes>& replies)
{
    const auto op = request[5];
    // Drops the six leading bytes and the closing F7, so a request without arguments leaves an
    // empty body. familyOf has already made sure of at least 7 bytes.
    const Bytes body (request.begin() + 6, request.end() - 1);
    DeviceCodec::Reader in (body, 0);

    // Held to the end, also for the two host helpers and protocolError, which rely on it.
    std::lock_guard<std::mutex> guard (lock);

    // Packets and statuses from the host belong to a transfer the device started. They are handled
    // before dueOnNext is cleared and leave it alone.
    if (op == opPacket)
        return answerHostPacket (request, replies);
    if (op == opStatus)
        return answerHostStatus (request, replies);

    if (op == opNext)
    {
        // A wrong argument count is listed, but the step is still served.
        if (body.size() != 1)
            protocolError ("60 05 with " + std::to_string (body.size()) + " argument bytes");
        if (dueOnNext.empty())
        {
            protocolError ("60 05 with nothing due");
            replies.push_back (fsStatus (DeviceFlash::statusError));
            return;
        }
        replies.push_back (std::move (dueOnNext.front()));
        dueOnNext.pop_front();
        return;
    }

    // A new request ends whatever the last one left due.
    dueOnNext.clear();

    const auto malformed = [&] (const char* what)
    {
        protocolError (std::string ("malformed ") + what + ": " + hexOf (request));
        replies.push_back (fsStatus (DeviceFlash::parameterError));
    };
    // The usual success: the packet now and status 0 at the next 60 05.
    const auto packetThenOk = [&] (const Bytes& payload)
    {
        replies.push_back (fsPacket (op, payload));
        dueOnNext.push_back (fsStatus (DeviceFlash::ok));
    };
    // A 13-byte name field that ends in a zero.
    const auto readName = [&] (std::string& name)
    {
        bool terminated = false;
        // The field must contain its zero, so a name has at most 12 characters; an empty or
        // unterminated one is malformed.
        return in.getText (DeviceFlash::nameFieldLength, name, &terminated) && terminated && !name.empty();
    };

    switch (op)
    {
        case opInfoRead:
        {
            if (!body.empty())
                return malformed ("InfoRead");
            Bytes payload;
            for (const auto value : fileSystem.infoFigures())
                DeviceCodec::put14 (payload, value);
            return packetThenOk (payload);
        }
        case opDescriptor:
        {
            if (!body.empty())
                return malformed ("GetDescriptor");
            Bytes payload (4, 0);
            for (const auto value : fileSystem.descriptor())
                DeviceCodec::put32 (payload, value);
            return packetThenOk (payload);
        }
        case opSpace:
        {
            if (!body.empty())
                return malformed ("Space");
            const auto space = fileSystem.reportedSpace();
            Bytes payload;
            DeviceCodec::put32 (payload, space.total);
            DeviceCodec::put32 (payload, space.free);
            return packetThenOk (payload);
        }
        case opFind:
        {
            std::string pattern;
            // Two zero bytes and the name field are required; bytes after them are tolerated.
            if (body.size() < 2 + DeviceFlash::nameFieldLength || body[0] != 0 || body[1] != 0 ||
                !in.skip (2) || !readName (pattern))
                return malformed ("Find");
            DeviceFlash::Found found;
            const auto status = fileSystem.find (pattern, found);
            if (status != DeviceFlash::ok)
            {
                replies.push_back (fsStatus (status));
                return;
            }
            Bytes payload (4, 0);
            DeviceCodec::putText (payload, found.name, DeviceFlash::nameFieldLength);
            payload.push_back (0);
            payload.push_back (0);
            DeviceCodec::put32 (payload, found.size);
            return packetThenOk (payload);
        }
        case opFindEnd:
            if (!body.empty())
                return malformed ("end of find");
            // Just a status, so the host has no 60 05 to send.
            replies.push_back (fsStatus (DeviceFlash::ok));
            return;
        case opOpen:
        {
            std::string name;
            // 23 bytes: the mode, nine bytes that are not examined, and the name. The reader skips
            // the first ten, and the mode is taken from body[0] directly.
            if (body.size() != 1 + 9 + DeviceFlash::nameFieldLength || !in.skip (10) || !readName (name))
                return malformed ("open");
            uint32_t handle = 0;
            const auto status = fileSystem.open (name, body[0], handle);
            if (status != DeviceFlash::ok)
            {
                replies.push_back (fsStatus (status));
                return;
            }
            Bytes payload;
            // Handle and then status, the same order in which answerHostPacket reads the host's
            // answer to an open.
            DeviceCodec::put32 (payload, handle);
            DeviceCodec::putSigned32 (payload, DeviceFlash::ok);
            return packetThenOk (payload);
        }
        case opRead:
        {
            uint32_t handle = 0, length = 0;
            // A 32-bit value takes five 7-bit bytes, so two of them make 10.
            if (body.size() != 10 || !in.get32 (handle) || !in.get32 (length))
                return malformed ("read");
            Bytes chunk;
            const auto status = fileSystem.read (handle, length, chunk);
            if (status != DeviceFlash::ok)
            {
                if (status == DeviceFlash::parameterError)
                    protocolError ("read with a bad handle or length: " + hexOf (request));
                replies.push_back (fsStatus (status));
                return;
            }
            Bytes header;
            // The length reported is that of the data obtained, not the one asked for.
            DeviceCodec::put32 (header, (uint32_t) chunk.size());
            replies.push_back (fsPacket (op, header));

            auto data = DeviceCodec::pack (chunk);
            // The checksum covers the original bytes, not their packed form, so the host must
            // unpack before it compares.
            DeviceCodec::put32 (data, DeviceCodec::crc32 (chunk));
            dueOnNext.push_back (fsPacket (op, data));
            dueOnNext.push_back (fsStatus (DeviceFlash::ok));
            return;
        }
        case opWrite:
        {
            uint32_t handle = 0, length = 0, crc = 0;
            // Handle, length and checksum take five bytes each, so 15 is a write with no data.
            if (body.size() < 15 || !in.get32 (handle) || !in.get32 (length))
                return malformed ("write");
            // The checks run from length to packed size to checksum, each with its own status, and
            // the file is touched only after all have passed.
            if (length > DeviceFlash::chunkLimit)
            {
                replies.push_back (fsStatus (DeviceFlash::tooLarge));
                return;
            }
            const auto packedLength = body.size() - 15;
            // The stated length must account for exactly the bytes between the header and the
            // checksum.
            if (packedLength != DeviceCodec::packedLength (length))
            {
                protocolError ("write of " + std::to_string (length) + " bytes packed in " +
                               std::to_string (packedLength));
                replies.push_back (fsStatus (DeviceFlash::invalidFormat));
                return;
            }
            const auto chunk = DeviceCodec::unpack (body.data() + 10, packedLength);
            // The checksum is the last five bytes; the minimum of 15 makes sure they exist.
            DeviceCodec::Reader tail (body, body.size() - 5);
            tail.get32 (crc);
            if (crc != DeviceCodec::crc32 (chunk))
            {
                replies.push_back (fsStatus (DeviceFlash::crcError));
                return;
            }
            const auto status = fileSystem.write (handle, chunk);
            if (status != DeviceFlash::ok)
            {
                // Only a bad handle is listed as a protocol error. Other refusals reach the host
                // as a status alone.
                if (status == DeviceFlash::parameterError)
                    protocolError ("write with a bad handle: " + hexOf (request));
                replies.push_back (fsStatus (status));
                return;
            }
            Bytes payload;
            DeviceCodec::put32 (payload, length);
            return packetThenOk (payload);
        }
        case opClose:
        {
            uint32_t handle = 0;
            if (body.size() != 5 || !in.get32 (handle))
                return malformed ("close");
            const auto status = fileSystem.close (handle);
            if (status != DeviceFlash::ok)
                protocolError ("close of an unknown handle: " + hexOf (request));
            replies.push_back (fsStatus (status));
            return;
        }
        case opUnlink:
        {
            std::string name;
            if (body.size() != DeviceFlash::nameFieldLength || !readName (name))
                return malformed ("unlink");
            replies.push_back (fsStatus (fileSystem.unlink (name)));
            return;
        }
        case opFlush:
            if (!body.empty())
                return malformed ("flush");
            fileSystem.flush();
            // The reply to a flush is 60 05, not a status.
            replies.push_back (fsNext());
            return;
        // An operation added to isFileSystemOp needs a case above as well, or its request is
        // swallowed here without a reply.
        default:
            return;
    }
}

// Takes the host's answer to an open or write the device sent. Stages run AwaitOpen,
// AwaitOpenStatus, then AwaitWriteAck and AwaitChunkStatus for each chunk, then AwaitCloseStatus
// and Done. The caller holds the lock.
void DeviceModel::answerHostPacket (const Bytes& request, std::vector<Bytes>& replies)
{
    // 60 04 op, two 14-bit values, the payload.
    const Bytes body (request.begin() + 6, request.end() - 1);
    // Starts behind the operation and the two 14-bit values of two bytes each.
    DeviceCodec::Reader in (body, 5);
    uint32_t value = 0;
    int32_t status = 0;
    if (body.size() < 5 || !in.get32 (value) || !in.getSigned32 (status))
    {
        protocolError ("malformed packet from the host: " + hexOf (request));
        return;
    }

    const auto op = body[0];
    if (stage == Stage::AwaitOpen && op == opOpen)
    {
        outgoing.hostHandle = value;
        outgoing.openStatus = status;
        // The host refused the file: openStatus keeps its reason, and the transfer ends with no
        // further message.
        if (status != DeviceFlash::ok)
            return finishTransfer();
        stage = Stage::AwaitOpenStatus;
        replies.push_back (fsNext());
    }
    else if (stage == Stage::AwaitWriteAck && op == opWrite)
    {
        // Recorded but not compared, so a test can check it against sentLengths.
        outgoing.acknowledgedLengths.push_back (value);
        stage = Stage::AwaitChunkStatus;
        // Asks the host for the status that follows its packet; answerHostStatus takes it from
        // there.
        replies.push_back (fsNext());
    }
    else
        protocolError ("unexpected packet from the host: " + hexOf (request));
}

void DeviceModel::answerHostStatus (const Bytes& request, std::vector<Bytes>& replies)
{
    const Bytes body (request.begin() + 6, request.end() - 1);
    DeviceCodec::Reader in (body, 0);
    int32_t status = 0;
    if (body.size() != 5 || !in.getSigned32 (status))
    {
        protocolError ("malformed status from the host: " + hexOf (request));
        return;
    }

    if (stage == Stage::AwaitOpenStatus || stage == Stage::AwaitChunkStatus)
    {
        // A refusal in mid-transfer ends it at once, without a close being sent.
        if (status != DeviceFlash::ok)
        {
            protocolError ("the host refused the transfer with " + std::to_string (status));
            return finishTransfer();
        }
        // Both stages lead here, since a good status after the open or after a chunk means the
        // same: send the next chunk, or the close.
        replies.push_back (nextTransferMessage());
    }
    else if (stage == Stage::AwaitCloseStatus)
    {
        // The transfer is finished whatever this status says; the test reads it from closeStatus.
        outgoing.closeStatus = status;
        finishTransfer();
    }
    else
        protocolError ("unexpected status from the host: " + hexOf (request));
}

Bytes DeviceModel::nextTransferMessage()
{
    const auto& contents = outgoing.contents;
    // An empty file goes straight from open to close, and one that fills its last chunk exactly
    // gets no empty write.
    if (outgoingOffset >= contents.size())
    {
        stage = Stage::AwaitCloseStatus;
        auto close = maker ({ fsFamily, opClose });
        DeviceCodec::put32 (close, outgoing.hostHandle);
        return ended (close);
    }

    // With a limit of L, a file of 2L + 1 bytes goes out as L, L and 1.
    const auto length = std::min<size_t> (DeviceFlash::chunkLimit, contents.size() - outgoingOffset);
    const Bytes chunk (contents.begin() + (std::ptrdiff_t) outgoingOffset,
                       contents.begin() + (std::ptrdiff_t) (outgoingOffset + length));
    // Moved on before the host confirms, so a chunk is sent once and not repeated.
    outgoingOffset += length;
    outgoing.sentLengths.push_back ((uint32_t) length);
    stage = Stage::AwaitWriteAck;

    auto write = maker ({ fsFamily, opWrite });
    DeviceCodec::put32 (write, outgoing.hostHandle);
    DeviceCodec::put32 (write, (uint32_t) length);
    const auto packed = DeviceCodec::pack (chunk);
    write.insert (write.end(), packed.begin(), packed.end());
    DeviceCodec::put32 (write, DeviceCodec::crc32 (chunk));
    return ended (write);
}

void DeviceModel::finishTransfer()
{
    // Also reached on refusal and power loss. The lock must be held, so that a waiter sees stage
    // and finished change together.
    stage = Stage::Done;
    outgoing.finished = true;
    transferChanged.notify_all();
}

void DeviceModel::powerLoss()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        dueOnNext.clear();
        tunerMode = false;
        // A transfer that had already finished keeps its result; one under way is marked aborted
        // and ended, which releases a test blocked in waitForTransfer.
        if (stage != Stage::None && stage != Stage::Done)
        {
            outgoing.aborted = true;
            finishTransfer();
        }
    }
    // Open handles do not survive a loss of power, so the host has to open its files again.
    fileSystem.dropHandles();
}
