#include "controller/TW.h"

#include "constants/PlainName.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"
#include "device/SysExCodecs.h"
#include "platform/PlatformFolders.h"
#include "platform/StagedFile.h"

#include <stdexcept>

namespace
{
constexpr uint64_t updaterDone = 0xF0642F;
constexpr uint64_t hwPowerdownDone = 0xF0002D;

/** The operation code of "f_open", which the answer to it starts with. */
constexpr uint8_t openOperation = 0x20;

/** The transfer flag of the "Rewrite Effects" run: set while the received bytes are stored. */
constexpr size_t flagByte = 5;

/** Where a file the device sends goes: modules and colour icons in folders of their own. */
juce::File folderFor (const std::string& name)
{
    const auto base = PlatformFolders::documents().getChildFile ("VORN K615");
    const auto dot = name.rfind ('.');
    const auto extension = dot == std::string::npos ? std::string() : name.substr (dot);
    if (extension == ".VF2")
        return base.getChildFile ("TW");
    if (extension == ".svg")
        return base.getChildFile ("EffectIcons");
    return base;
}

/** One plain name that stays inside its folder; the device's name is not trusted. */
bool isAcceptableName (const std::string& name)
{
    return isPlainName (name) && name.find ("..") == std::string::npos;
}

/** The answer to the open: the operation, 14-bit 0 and 4, the file id, status 0. */
std::vector<uint8_t> openAnswer (uint32_t fileId)
{
    std::vector<uint8_t> data (1, openOperation);
    appendUInt14As7Bit (data, 0);
    appendUInt14As7Bit (data, 4);
    appendUInt32As7Bit (data, fileId);
    appendInt32As7Bit (data, 0);
    return data;
}

/** Puts the received bytes over the target in one step; false when that fails. */
bool replaceTarget (const juce::File& received, const juce::File& target)
{
    juce::MemoryBlock bytes;
    if (!received.loadFileAsData (bytes))
        return false;

    StagedFile staged (target);
    auto* out = staged.open();
    if (out == nullptr || !out->write (bytes.getData(), bytes.getSize()))
        return false;
    return staged.finish ((juce::int64) bytes.getSize()) && staged.commit();
}
} // namespace

void TW::receiveDeviceFile (uint32_t openValue, std::string name)
{
    debugLog ("Device file request %u for %s", (unsigned) openValue, name.c_str());
    operationThreads.start ([this, name = std::move (name)] { receiveDeviceFileNow (name); });
}

void TW::receiveDeviceFileNow (const std::string& name)
{
    // The bytes arrive in a file of their own beside the target; the target changes only after a good
    // close, so a failed transfer leaves the old copy.
    juce::File target, received;
    if (isAcceptableName (name))
    {
        const auto folder = folderFor (name);
        target = folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
        if (StagedFile::ensureFolder (folder))
            received = StagedFile::createUniqueFile (folder, "." + target.getFileName() + ".", ".part");
    }
    else
        debugLog ("ERROR receiving device file : not a plain name - %s", name.c_str());

    struct Remove
    {
        const juce::File& file;
        ~Remove()
        {
            if (file != juce::File())
                file.deleteFile();
        }
    } removeReceived{ received };

    // Without a file the exchange still runs: every chunk is acknowledged with length 0 and the close
    // with -1, so the device learns that nothing was stored.
    const bool storing = received != juce::File();
    CommandContext context;
    context.file = storing ? &received : nullptr;
    context.workingBytes[flagByte] = storing ? 1 : 0;

    CommandRequest request;
    request.commandId = TWCommandIds::rewriteEffects;
    request.data = openAnswer (storing ? (uint32_t) received.getFileIdentifier() : 0u);
    request.context = context;
    request.resetParams = false;
    request.timeoutMs = 0xFFFFFFFFu;
    request.silenceTimeoutMs = (uint32_t) Timing::get().deviceFileSilenceMs.load();
    request.noCollapse = true;

    try
    {
        const auto* run = executeCommand (request);
        if (!storing || run->context.workingBytes[flagByte] == 0)
            return;
        if (!replaceTarget (received, target))
        {
            debugLog ("ERROR receiving device file : unable to store %s",
                      target.getFullPathName().toRawUTF8());
            return;
        }

        CommandRequest done;
        done.commandId = updaterDone;
        executeCommand (done);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR receiving device file %s : %s", name.c_str(), e.what());
    }
}

void TW::acknowledgePowerdown()
{
    operationThreads.start (
        [this]
        {
            try
            {
                CommandRequest request;
                request.commandId = hwPowerdownDone;
                executeCommand (request);
            }
            catch (const std::exception& e)
            {
                debugLog ("ERROR acknowledging the power-down : %s", e.what());
            }
        });
}
