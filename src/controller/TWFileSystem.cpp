#include "controller/TW.h"

#include "catalogue/formats/BinaryFormat.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"
#include "device/DeviceMessages.h"
#include "device/FsRespondence.h"
#include "device/SysExCodecs.h"

#include <algorithm>
#include <stdexcept>

namespace
{
/** The largest chunk a read or a write carries, in both directions. */
constexpr uint32_t chunkLength = 760;

/** The operation byte of a file-system packet that answers an open request. */
constexpr uint8_t openOperation = 0x20;

/** Where a file-system packet names the request it answers. */
constexpr size_t packetOperationPosition = 5;

/** The file-system status that a full storage reports. */
constexpr int32_t notEnoughSpace = -4;

/** The FFS Write replies: the status that closes the file is the fifth. */
constexpr uint32_t writeCloseRequest = 4;
constexpr uint32_t writeChunkStatusReply = 4;

/** The last of a command's working bytes is its flag. */
constexpr size_t flagByte = 5;

/** True when the reply is a file-system status. A code other than 0 is logged and then stored in code
    when it is given (the command goes on), else it fails the command. */
bool checkFsResponse (const SysExMessage& reply, Command& command, int32_t* code)
{
    if (!(reply == fsResultMessage))
        return false;

    const FsRespondence status (reply);
    const auto value = status.getCode();
    if (value != 0)
    {
        const auto text = command.name + " - " + status.getMessage();
        debugLog ("ERROR in command : %s", text.c_str());
        if (code != nullptr)
            *code = value;
        else
            command.fail();
    }
    return true;
}

/** Skips the 14-bit value that starts every file-system packet's payload; the cursor after it. */
uint32_t payloadAfterHeader (const SysExMessage& reply)
{
    auto pos = reply.dataStart();
    reply.fetchUint16L7 (pos);
    return pos;
}

void skip (const SysExMessage& reply, uint32_t& pos, size_t count)
{
    std::vector<uint8_t> skipped (count);
    reply.fetchData (pos, count, skipped.data());
}

/** Fails the run: a message too short for what it must carry. */
[[noreturn]] void malformed (Command& command, const SysExMessage& reply, const char* what)
{
    command.fail();
    throw std::runtime_error ("ERROR: malformed message, " + std::string (what) + " of " + command.name +
                              ", data size: " + std::to_string (reply.bytes.size()));
}
} // namespace

const TW::BranchTable& TW::fileSystemBranches()
{
    static const BranchTable table{
        { TWCommandIds::fsGetDescriptor, &TW::onFsGetDescriptor },
        { TWCommandIds::fsInfoRead, &TW::onFsInfoRead },
        { TWCommandIds::fsSpace, &TW::onFsSpace },
        { TWCommandIds::fsFind, &TW::onFsFind },
        { TWCommandIds::fsRead, &TW::onFsRead },
        { TWCommandIds::fsWrite, &TW::onFsWrite },
        { TWCommandIds::rewriteEffects, &TW::onRewriteEffects },
    };
    return table;
}

bool TW::filesystemCommandReceived (Command& command, bool isReply)
{
    if (command.nextResponseIndex == 0)
        return false;

    // Every command of the family is stepwise: the handler acts on matched replies only.
    if (isReply)
        runBranch (fileSystemBranches(), command);
    return true;
}

const SysExMessage* TW::figuresReply (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr || checkFsResponse (*reply, command, nullptr) ||
        command.getState() != CommandState::Processing)
        return nullptr;
    return reply;
}

void TW::onFsGetDescriptor (Command& command)
{
    const auto* reply = figuresReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    skip (*reply, pos, 6);
    std::array<uint32_t, 3> values{};
    for (auto& value : values)
        value = reply->fetchUint32L7 (pos);
    withModel ([&] (ControllerModel& m) { m.identity.descriptorValues = values; });
}

void TW::onFsInfoRead (Command& command)
{
    const auto* reply = figuresReply (command);
    if (reply == nullptr)
        return;

    auto pos = payloadAfterHeader (*reply);
    std::array<uint16_t, 4> sent{};
    for (auto& value : sent)
        value = (uint16_t) reply->fetchUint16L7 (pos);

    // The device sends them in the order 3, 1, 2, 4 of the stored values.
    withModel (
        [&] (ControllerModel& m)
        {
            auto& stored = m.identity.infoReadValues;
            stored[2] = sent[0];
            stored[0] = sent[1];
            stored[1] = sent[2];
            stored[3] = sent[3];
        });
}

void TW::onFsSpace (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr || checkFsResponse (*reply, command, nullptr))
        return;

    auto pos = payloadAfterHeader (*reply);
    const auto total = reply->fetchUint32L7 (pos);
    const auto free = reply->fetchUint32L7 (pos);
    withModel (
        [&] (ControllerModel& m)
        {
            m.identity.spaceTotal = total;
            m.identity.spaceFree = free;
        });
}

void TW::onFsFind (Command& command)
{
    const auto* reply = figuresReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    skip (*reply, pos, 6);
    auto name = reply->fetchString (pos, deviceFileNameField);
    skip (*reply, pos, 2);
    const auto size = reply->fetchUint32L7 (pos);
    command.context.text = std::move (name);
    command.context.value = size;
}

void TW::onFsRead (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr || checkFsResponse (*reply, command, nullptr))
        return;

    auto& context = command.context;
    auto& flag = context.workingBytes[flagByte];
    auto pos = payloadAfterHeader (*reply);

    if (reply->byteAt (packetOperationPosition) == openOperation)
    {
        // The read requests go out with the handle and the chunk length; the open's data must not
        // fill them.
        reply->fetchData (pos, 5, context.workingBytes.data());
        auto& request = command.request;
        std::copy (context.workingBytes.begin(), context.workingBytes.begin() + 5, request.args.begin());
        std::vector<uint8_t> length;
        appendUInt32As7Bit (length, chunkLength);
        std::copy (length.begin(), length.end(), request.args.begin() + 5);
        request.text.clear();
        request.data.clear();
        return;
    }

    if (flag == 0)
    {
        // A chunk's first packet: its length, then its data packet in the same place.
        reply->fetchUint32L7 (pos);
        flag = 1;
        command.nextResponseIndex -= 1;
        return;
    }

    // The data packet: the packed chunk, then its CRC in five groups.
    const auto size = reply->bytes.size();
    if (size < (size_t) pos + 5)
        malformed (command, *reply, "read data packet");

    const auto packedLength = size - 5 - pos;
    std::vector<uint8_t> unpacked (packedLength);
    const auto length = decode7to8 (unpacked.data(), reply->bytes.data() + pos, packedLength);
    context.data.append (unpacked.data(), length);
    flag = 0;
    context.count += length;
    command.nextResponseIndex -= 1;

    // The read request again until the expected size has arrived, else on to the close.
    const uint32_t back = context.count < context.value ? 2 : 1;
    command.nextRequestIndex = command.nextRequestIndex >= back ? command.nextRequestIndex - back : 0;
}

void TW::onFsWrite (Command& command)
{
    auto& context = command.context;
    auto& request = command.request;
    auto& flag = context.workingBytes[flagByte];

    // The write was given up already; whatever follows ends it in Error.
    if (flag != 0)
    {
        command.fail();
        return;
    }

    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    int32_t code = 0;
    const bool isStatus = checkFsResponse (*reply, command, &code);

    bool storageFull = false;
    float progress = -1.0f;
    withWriteBlock (
        request.userData,
        [&] (const juce::MemoryBlock* block)
        {
            const auto total = block != nullptr ? (uint32_t) block->getSize() : 0u;
            auto& position = request.param;

            if (!isStatus)
            {
                if (command.getState() == CommandState::Error)
                    return;

                auto pos = payloadAfterHeader (*reply);
                if (reply->byteAt (packetOperationPosition) == openOperation)
                    reply->fetchData (pos, 5, context.workingBytes.data());

                // The first packet prepares a chunk even for an empty file, so that the write request
                // never goes out with the open's data.
                if (position < total || position == 0)
                {
                    const auto n = std::min (total - position, chunkLength);
                    const uint8_t none = 0;
                    const auto* bytes =
                        block != nullptr ? static_cast<const uint8_t*> (block->getData()) + position : &none;
                    uint32_t crc = 0;
                    packSysExPayload (bytes, n, context.data, &crc);

                    // Handle, length, the packed chunk, its CRC.
                    request.data.assign (context.workingBytes.begin(), context.workingBytes.begin() + 5);
                    appendUInt32As7Bit (request.data, n);
                    const auto* packed = static_cast<const uint8_t*> (context.data.getData());
                    request.data.insert (request.data.end(), packed, packed + context.data.getSize());
                    appendUInt32As7Bit (request.data, crc);
                    position += n > 0 ? n : 1;
                }
                else
                    position += 1; // past the end: the chunk loop is over

                // The position passes the end by one once the last chunk is out.
                if (total > 0 && getState() == DeviceState::UpdatingFirmware)
                    progress = std::min (1.0f, (float) position / (float) total);
                return;
            }

            if (code != 0)
            {
                storageFull = code == notEnoughSpace;
                // The file is open once the first packet moved the position: close it, then end in
                // Error. A failing open, or a failing close, ends the run at once.
                if (position > 0 && command.nextResponseIndex < command.responses.size())
                {
                    flag = 1;
                    request.userData = 0;
                    command.nextRequestIndex = writeCloseRequest;
                    command.nextResponseIndex = writeCloseRequest;
                }
                else
                    command.fail();
                return;
            }

            if (command.nextResponseIndex == writeChunkStatusReply && position <= total)
            {
                // The next chunk: the write request again.
                command.nextResponseIndex = 2;
                command.nextRequestIndex -= 2;
            }
        });

    if (storageFull)
        notify ([] (TonewrightDeviceDelegate* d) { d->effectStorageStatus (false); });
    if (progress >= 0.0f)
        notify ([progress] (TonewrightDeviceDelegate* d)
                { d->progressChanged (TonewrightDeviceDelegate::Progress::written, progress); });
}

void TW::onRewriteEffects (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto& context = command.context;
    auto& request = command.request;
    auto& flag = context.workingBytes[flagByte];

    if (*reply == fsWriteMessage)
    {
        auto pos = reply->dataStart();
        reply->fetchUint32L7 (pos);
        const auto n = reply->fetchUint32L7 (pos);
        const auto packedLength = (uint64_t) n + ((uint64_t) n + 6) / 7;
        if (packedLength > reply->bytes.size() - pos)
            malformed (command, *reply, "device write packet");

        std::vector<uint8_t> chunk (n);
        decode7to8Sized (chunk.data(), reply->bytes.data() + pos, n);
        if (context.file != nullptr && !context.file->appendData (chunk.data(), chunk.size()))
            flag = 0;

        // The acknowledgement: 23, 14-bit 0 and 4, the length stored (0 once storing failed), status 0.
        command.nextRequestIndex = 2;
        request.data.assign (1, 0x23);
        appendUInt14As7Bit (request.data, 0);
        appendUInt14As7Bit (request.data, 4);
        appendUInt32As7Bit (request.data, flag != 0 ? n : 0);
        appendInt32As7Bit (request.data, 0);
    }
    else if (*reply == fsAckReply)
    {
        request.data.assign (5, 0);
        if (command.nextRequestIndex >= 2)
            command.nextResponseIndex = 1;
    }
    else if (*reply == fsCloseMessage)
    {
        // 0 after a good transfer, -1 once storing failed.
        request.data.clear();
        appendUInt32As7Bit (request.data, flag != 0 ? 0u : 0xFFFFFFFFu);
    }
}

void TW::withWriteBlock (uint64_t token, const std::function<void (const juce::MemoryBlock*)>& f)
{
    std::lock_guard<std::mutex> guard (writeBlocksLock);
    const auto it = writeBlocks.find (token);
    f (token != 0 && it != writeBlocks.end() ? it->second : nullptr);
}

Command* TW::writeFileToDevice (const std::string& name, bool unlinkFirst, bool releaseData,
                                juce::MemoryBlock* data, uint32_t timeoutMs)
{
    // Freed when this returns: by then the run has ended or can no longer reach the block.
    std::unique_ptr<juce::MemoryBlock> owned (releaseData ? data : nullptr);

    // The name is checked before anything goes out, by the rule every device file name field follows.
    std::vector<uint8_t> field;
    try
    {
        field = SysExMessage::terminatedTextField (name, deviceFileNameField);
    }
    catch (const std::runtime_error&)
    {
        const auto text = "ERROR writing file to device : name longer than " +
                          std::to_string (deviceFileNameField - 1) + " characters - " + name;
        addError (text);
        throw std::runtime_error (text);
    }

    if (unlinkFirst)
    {
        CommandRequest unlink;
        unlink.commandId = TWCommandIds::fsUnlink;
        unlink.text = name;
        executeCommand (unlink);
    }

    // The run finds its block by a token: once the write has ended here, a run that is still under way
    // (the wait gave up first) finds none, instead of a block that has gone.
    const auto token = nextWriteToken++;
    {
        std::lock_guard<std::mutex> guard (writeBlocksLock);
        writeBlocks[token] = data;
    }
    struct Forget
    {
        TW& owner;
        uint64_t token;
        ~Forget()
        {
            std::lock_guard<std::mutex> guard (owner.writeBlocksLock);
            owner.writeBlocks.erase (token);
        }
    } forget{ *this, token };

    CommandRequest request;
    request.commandId = TWCommandIds::fsWrite;
    request.timeoutMs = timeoutMs != 0 ? timeoutMs : (uint32_t) Timing::get().fileWriteTimeoutMs.load();
    request.userData = token;
    request.param = 0;
    request.data.assign (1, 1); // open for writing
    request.data.insert (request.data.end(), field.begin(), field.end());
    return executeCommand (request);
}
