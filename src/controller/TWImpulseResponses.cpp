#include "controller/TW.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr uint64_t startIrLoad = 0xF00021;
constexpr uint64_t analyzeIrCommand = 0xF00027;

/** The device analyses at most this much of a WAV file; the rest is not sent. */
constexpr juce::int64 largestIr = 81920;

constexpr size_t irNameLength = 9;

/** The record of IR slot s among the installed effects has this id plus s. */
constexpr uint32_t firstIrEffectId = 0x1B000010;

const std::string irFileName = "SOURCE.WAV";
} // namespace

bool TW::loadIRFile (uint32_t slot, const juce::File& file, const std::string& name)
{
    std::lock_guard<std::mutex> hold (deviceOperationLock);

    try
    {
        CommandRequest start;
        start.commandId = startIrLoad;
        executeCommandChecked (start);
    }
    catch (const std::exception& e)
    {
        debugLog ("%s", e.what());
        return false;
    }

    juce::FileInputStream in (file);
    if (!in.openedOk())
    {
        debugLog ("Error: Invalid IR file");
        return false;
    }

    auto block = std::make_unique<juce::MemoryBlock>();
    in.readIntoMemoryBlock (*block, std::min (in.getTotalLength(), largestIr));
    if (block->getSize() == 0)
    {
        debugLog ("Error: Unable to read IR file [%s] into memory", file.getFileName().toRawUTF8());
        return false;
    }

    writeFileToDevice (irFileName, true, true, block.release(), 0);
    return analyzeIRHeld ((uint16_t) (slot & 0xFFFFu), name);
}

bool TW::analyzeIR (uint16_t slot, std::string name)
{
    std::lock_guard<std::mutex> hold (deviceOperationLock);
    return analyzeIRHeld (slot, std::move (name));
}

bool TW::analyzeIRHeld (uint16_t slot, std::string name)
{
    if (name.size() > irNameLength)
        name.resize (irNameLength);
    // A byte with its top bit set would end the message early; the device shows such a character as
    // nothing it could display anyway.
    std::replace_if (
        name.begin(), name.end(), [] (char c) { return ((unsigned char) c & 0x80) != 0; }, '?');

    CommandRequest analyze;
    analyze.commandId = analyzeIrCommand;
    analyze.timeoutMs = (uint32_t) Timing::get().irAnalyzeTimeoutMs.load();
    analyze.data = { (uint8_t) (slot & 0x7F), (uint8_t) ((slot >> 7) & 0x7F) };
    analyze.data.insert (analyze.data.end(), name.begin(), name.end());
    analyze.data.resize (2 + irNameLength, 0);
    executeCommandChecked (analyze);

    withModel (
        [&] (ControllerModel& m)
        {
            if (slot < m.irSlots.entries.size())
                m.irSlots.entries[slot].name = name;
            if (auto* effect = findEffectById (m.engine.installedEffects.snapshot(), firstIrEffectId + slot))
                effect->name = name;
        });

    CommandRequest flush;
    flush.commandId = TWCommandIds::fsFlush;
    flush.timeoutMs = (uint32_t) Timing::get().fileWriteTimeoutMs.load();
    executeCommand (flush);
    return true;
}
