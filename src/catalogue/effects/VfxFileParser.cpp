/*
 * Decodes a module file already held in memory into an effect record, with the language and the
 * error sink passed in by the caller. It works front to back: the tag and the parameter JSON are
 * found by scanning, the header is read at fixed offsets, and the icon, description and info chunk
 * follow. Each step checks its bounds before it reads, and a failed check reports its text and
 * throws, leaving the fields set so far. The caller sets localPath and fileName beforehand, as the
 * error texts quote them.
 */
#include "catalogue/effects/VfxFileParser.h"

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/formats/BinaryFormat.h"
#include "constants/Utilities.h"
#include "device/ErrorReporter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace
{
constexpr uint64_t headerSize = 0x88;

[[noreturn]] void fail (ErrorReporter& errors, const std::string& text)
{
    errors.addError (text);
    throw std::runtime_error (text);
}

int clampToInt (uint64_t value)
{
    // Compared as 64-bit values before the cast, so a large sum becomes INT_MAX and not a negative
    // position.
    return value > (uint64_t) INT_MAX ? INT_MAX : (int) value;
}
} // namespace

void parseVfxData (ErrorReporter& errors, bool english, const juce::MemoryBlock& data, VfxEffect& effect,
                   bool markLoaded)
{
    const auto& path = effect.localPath;
    const auto invalidFile = "Invalid VFX file: " + path + " (" + effect.fileName + ")";
    uint32_t size = 0;
    if (findChunk (data, 0, chunkTag ("VFXF"), &size) == nullptr)
        fail (errors, invalidFile);

    const uint32_t parameterTag = english ? chunkTag ("PRME") : chunkTag ("PRMJ");
    const uint32_t textTag = english ? chunkTag ("TXE1") : chunkTag ("TXJ1");

    const auto json = extractChunkJson (data, parameterTag);
    if (json.isEmpty())
        fail (errors, "PRMx chunk not found in " + path + " (" + effect.fileName + ")");

    const auto parsed = juce::JSON::fromString (json);
    if (const auto* list = parsed["Parameters"].getArray())
    {
        // Entries are added behind those already in the record; a caller that parses the same
        // record again has to clear the list first.
        for (const auto& item : *list)
            effect.parameters.push_back ({ item["name"].toString().toStdString(),
                                           item["explanation"].toString().toStdString(),
                                           (bool) item["blackback"], (bool) item["pedal"] });
    }

    // The header is read at fixed offsets, and the icon must lie inside the file.
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const uint64_t total = data.getSize();
    // Must precede the fixed reads, which go up to 0x84 + 4 = 0x88.
    if (total < headerSize)
        fail (errors, invalidFile);

    auto& compat = effect.compatibility;
    compat.generationMask = readU32 (bytes + 0x0C);
    compat.modelMask = readU64 (bytes + 0x10);
    std::copy (bytes + 0x18, bytes + 0x18 + compat.modelLevels.size(), compat.modelLevels.begin());
    compat.version = bytes[0x58];
    effect.effectId = readU32 (bytes + 0x60);
    // The file's id is stored before the comparison, so after a mismatch the record holds the id
    // that was refused.
    if (effect.expectedId != 0 && effect.expectedId != effect.effectId)
        fail (errors, "Invalid VFX effect ID of " + effect.fileName);

    if (effect.name.empty())
        effect.name = readFixedString (bytes + 0x64, 11);
    effect.secondName = readFixedString (bytes + 0x6F, 11);
    effect.red = bytes[0x7A];
    effect.green = bytes[0x7B];
    effect.blue = bytes[0x7C];

    const uint64_t iconSize = readU32 (bytes + 0x84);
    // An icon may end exactly at the end of the data: with 200 bytes in total, 200 - 136 = 64
    // passes and 65 fails.
    if (iconSize > total - headerSize)
        fail (errors, invalidFile);
    std::shared_ptr<uint8_t> icon;
    if (iconSize > 0)
    {
        icon.reset (new uint8_t[iconSize], std::default_delete<uint8_t[]>());
        std::memcpy (icon.get(), bytes + headerSize, (size_t) iconSize);
    }
    // Assigned for an empty icon too, so null and size 0 replace what an earlier parse left.
    effect.icon.bmpData = icon;
    effect.icon.bmpSize = iconSize;

    // Chunks are found by a byte scan; their data is read only as far as the bytes go.
    uint32_t textSize = 0, textOffset = 0;
    const auto* text = findChunk (data, clampToInt (headerSize + iconSize), textTag, &textSize, &textOffset);
    if (text == nullptr)
        fail (errors, "TEXT chunk not found in " + path);
    // Limited to the bytes behind textOffset, so an overstated chunk size cannot carry the read
    // past the block.
    effect.description = convertShiftJisUtf8 (
        readFixedString (text, clampToInt (std::min<uint64_t> (textSize, total - textOffset))), true);

    // Searched from 0x88 plus the description's size, not from its position.
    uint32_t infoSize = 0, infoOffset = 0;
    const auto* info =
        findChunk (data, clampToInt (headerSize + textSize), chunkTag ("INFO"), &infoSize, &infoOffset);
    // The null test comes first, as infoOffset means something only when the chunk was found.
    if (info == nullptr || total - infoOffset < 0x14)
        fail (errors, "INFO chunk not found in " + path);
    effect.infoFlags = readU32 (info);
    const uint32_t loadBits = readU32 (info + 0x10);
    std::memcpy (&effect.dspLoad, &loadBits, sizeof (float));

    debugLog ("Parsed %s (filename: %s) (%s) - id: %X (cat: %X) (v%lld, gen: %d)",
              effect.getName (true).c_str(), effect.getFileBaseName().c_str(), effect.secondName.c_str(),
              effect.effectId, effect.effectId >> 24, (long long) effect.version,
              highestSetBit (compat.generationMask));

    // The final step, so the state turns to loaded only when no check has failed.
    if (markLoaded)
        effect.loadState = VfxEffect::loaded;
}
