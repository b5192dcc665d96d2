/*
 * Takes an effect record from a bare file name to a filled one: the module is looked up in the
 * library folder, fetched and checked when absent, then parsed into the record's fields.
 * ensureVfxFile drives that path through parseVfxFile to parseVfxData, while the two icon
 * functions only settle where an icon file lies. Icon names depend on the effect id, which the
 * parser reads from the header, so the module comes before the icons. Failures found along the way
 * are recorded on the connection and end the call by exception.
 */
#include "catalogue/VfxModuleFiles.h"

#include "catalogue/BinaryFormat.h"
#include "catalogue/Cache.h"
#include "catalogue/Downloads.h"
#include "catalogue/PlainName.h"
#include "catalogue/ServerConnection.h"
#include "catalogue/StagedFile.h"
#include "catalogue/VfxEffect.h"
#include "constants/ServerLocations.h"
#include "constants/Utilities.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace
{
constexpr uint64_t headerSize = 0x88;
constexpr uint32_t impulseResponseCategory = 0x1B;

[[noreturn]] void fail (ServerConnection& connection, const std::string& text)
{
    // Recorded before the throw, because the loader thread's catch-all handler drops the exception
    // and its text.
    connection.addError (text);
    throw std::runtime_error (text);
}

void requirePlainName (ServerConnection& connection, const std::string& name)
{
    // Runs before the name is joined into a path or URL, so a rejected name reaches neither the
    // disk nor the server.
    if (!isPlainName (name))
        fail (connection, "Invalid local file name: " + name);
}

juce::File toFile (const std::string& path)
{
    // Paths are kept as UTF-8 in std::string; juce::String's plain char constructor expects ASCII,
    // so the encoding is stated here.
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

std::string libraryFolder()
{
    return getDataFolder (Cache::ContentType::Library);
}

// Makes the folder a download unpacks into; loaders and icon threads run side by side.
void makeFolderFor (const std::string& path)
{
    StagedFile::ensureFolder (toFile (path).getParentDirectory());
}

std::string lastOf (const juce::StringArray& written)
{
    // Needs at least one entry: callers test isEmpty first, as an empty array would give index -1.
    return written[written.size() - 1].toStdString();
}

// A fetched module is kept only when it is what it was fetched for: a module file, and the module
// with the id the catalogue lists for it.
void checkFetchedModule (ServerConnection& connection, const VfxEffect& effect, const std::string& path)
{
    const auto file = toFile (path);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const uint8_t*> (bytes.getData());

    std::string error;
    // The size tests come before the reads they cover: 4 bytes for the tag, and 0x60 + 4 = 0x64
    // for the id.
    if (bytes.getSize() < 4 || readU32 (data) != chunkTag ("VFXF"))
        error = "Invalid VFX file: " + path + " (" + effect.fileName + ")";
    else if (effect.expectedId != 0 && (bytes.getSize() < 0x64 || readU32 (data + 0x60) != effect.expectedId))
        error = "Invalid VFX effect ID of " + effect.fileName;

    if (!error.empty())
    {
        // A rejected file left at the library path would count as present next time and not be
        // fetched again.
        file.deleteFile();
        fail (connection, error);
    }
}

int clampToInt (uint64_t value)
{
    // Positions are sums with 32-bit sizes from the file, and 0x88 + 0xFFFFFFFF does not fit an
    // int; the cap keeps them from turning negative.
    return (int) std::min<uint64_t> (value, (uint64_t) INT_MAX);
}
} // namespace

std::string getIconName (const VfxEffect& effect)
{
    // The top byte decides: id 0x1B000012 gives "IR", 0x01000012 the base name. Until a header is
    // parsed the id has its default 0, which also gives the base name.
    return (effect.effectId >> 24) == impulseResponseCategory ? std::string ("IR") : effect.getFileBaseName();
}

std::string getLocalVf2Path (const std::string& baseName, uint64_t version)
{
    // With the version in the name, a newer catalogue version does not find the older file and is
    // fetched: "ABC" at version 110 is ABC_110.vf2.
    return libraryFolder() + baseName + "_" + std::to_string (version) + ".vf2";
}

bool ensureVfxFile (ServerConnection& connection, VfxEffect& effect)
{
    const auto baseName = effect.getFileBaseName();
    requirePlainName (connection, baseName);

    const auto zipName = baseName + ".zip";
    const auto path = getLocalVf2Path (baseName, effect.version);
    // The parser appends to this list, so without the clear a second pass would hold each
    // parameter twice.
    effect.parameters.clear();

    if (toFile (path).existsAsFile())
    {
        effect.localPath = path;
    }
    else if (!effect.localOnly)
    {
        makeFolderFor (path);
        const auto written = downloadAndUnzip (connection, effectModuleUrl() + zipName, path);
        // An archive that yields nothing is only logged here; localPath keeps its earlier value,
        // and parseVfxFile goes by that.
        if (written.isEmpty())
        {
            debugLog ("WARNING: no files found in: %s", zipName.c_str());
        }
        else
        {
            checkFetchedModule (connection, effect, lastOf (written));
            effect.localPath = lastOf (written);
        }
    }

    if (!effect.localOnly)
        parseVfxFile (connection, effect);
    return true;
}

void parseVfxFile (ServerConnection& connection, VfxEffect& effect)
{
    const auto& path = effect.localPath;
    const auto pathText = juce::String::fromUTF8 (path.c_str());

    std::unique_ptr<juce::FileInputStream> in;
    // juce::File expects an absolute path, so other text, an empty localPath included, leaves the
    // stream null and is reported as it stands.
    if (juce::File::isAbsolutePath (pathText))
        in = juce::File (pathText).createInputStream();
    if (in == nullptr)
        fail (connection, "parseVfxFile: Unable to create input stream for file " +
                              (juce::File::isAbsolutePath (pathText)
                                   ? juce::File (pathText).getFullPathName().toStdString()
                                   : path));

    juce::MemoryBlock block;
    in->readIntoMemoryBlock (block);
    if (block.getSize() == 0)
        fail (connection, "VFX file: " + path + " - zero length!");

    // Not marked loaded here: the loader thread may still have the SVG to fetch, and sets the
    // state itself after that.
    parseVfxData (connection, block, effect, false);
}

void parseVfxData (ServerConnection& connection, const juce::MemoryBlock& data, VfxEffect& effect,
                   bool markLoaded)
{
    const auto& path = effect.localPath;
    const auto invalidFile = "Invalid VFX file: " + path + " (" + effect.fileName + ")";
    uint32_t size = 0;
    if (findChunk (data, 0, chunkTag ("VFXF"), &size) == nullptr)
        fail (connection, invalidFile);

    // One language test picks both tags, so the parameters and the description come in the same
    // language.
    const bool english = connection.isEnglishCached();
    const uint32_t parameterTag = english ? chunkTag ("PRME") : chunkTag ("PRMJ");
    const uint32_t textTag = english ? chunkTag ("TXE1") : chunkTag ("TXJ1");

    const auto json = extractChunkJson (data, parameterTag);
    if (json.isEmpty())
        fail (connection, "PRMx chunk not found in " + path + " (" + effect.fileName + ")");

    const auto parsed = juce::JSON::fromString (json);
    // JSON without a "Parameters" array is no failure; it adds no parameters.
    if (const auto* list = parsed["Parameters"].getArray())
    {
        for (const auto& item : *list)
            effect.parameters.push_back ({ item["name"].toString().toStdString(),
                                           item["explanation"].toString().toStdString(),
                                           (bool) item["blackback"], (bool) item["pedal"] });
    }

    // The header is read at fixed offsets, and the icon must lie inside the file.
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const uint64_t total = data.getSize();
    // 0x88 bytes cover each fixed read below, the last being the icon size at 0x84 to 0x87.
    if (total < headerSize)
        fail (connection, invalidFile);

    auto& compat = effect.compatibility;
    compat.generationMask = readU32 (bytes + 0x0C);
    compat.modelMask = readU64 (bytes + 0x10);
    std::copy (bytes + 0x18, bytes + 0x18 + compat.modelLevels.size(), compat.modelLevels.begin());
    compat.version = bytes[0x58];
    effect.effectId = readU32 (bytes + 0x60);
    // An expected id of 0 means the catalogue listed none, and then any id is accepted.
    if (effect.expectedId != 0 && effect.expectedId != effect.effectId)
        fail (connection, "Invalid VFX effect ID of " + effect.fileName);

    // A name already set, such as the catalogue's, wins over the header's.
    if (effect.name.empty())
        effect.name = readFixedString (bytes + 0x64, 11);
    effect.secondName = readFixedString (bytes + 0x6F, 11);
    effect.red = bytes[0x7A];
    effect.green = bytes[0x7B];
    effect.blue = bytes[0x7C];

    const uint64_t iconSize = readU32 (bytes + 0x84);
    // The total is at least 0x88 by now, so the subtraction cannot wrap. A file of 1000 bytes
    // allows an icon of at most 1000 - 136 = 864.
    if (iconSize > total - headerSize)
        fail (connection, invalidFile);
    std::shared_ptr<uint8_t> icon;
    if (iconSize > 0)
    {
        // The array deleter is required: shared_ptr<uint8_t> would otherwise use plain delete on
        // memory from new[].
        icon.reset (new uint8_t[iconSize], std::default_delete<uint8_t[]>());
        std::memcpy (icon.get(), bytes + headerSize, (size_t) iconSize);
    }
    effect.icon.bmpData = icon;
    effect.icon.bmpSize = iconSize;

    // Chunks are found by a byte scan; their data is read only as far as the bytes go.
    uint32_t textSize = 0, textOffset = 0;
    // The search starts behind the icon, whose pixel bytes could happen to spell the tag.
    const auto* text = findChunk (data, clampToInt (headerSize + iconSize), textTag, &textSize, &textOffset);
    if (text == nullptr)
        fail (connection, "TEXT chunk not found in " + path);
    // A chunk that claims 500 bytes with only 200 left after textOffset is read as 200.
    effect.description = convertShiftJisUtf8 (
        readFixedString (text, clampToInt (std::min<uint64_t> (textSize, total - textOffset))), true);

    // Searched from 0x88 plus the description's size, not from its position.
    uint32_t infoSize = 0, infoOffset = 0;
    const auto* info =
        findChunk (data, clampToInt (headerSize + textSize), chunkTag ("INFO"), &infoSize, &infoOffset);
    // The load is the last value read, at 0x10 and 4 bytes long, hence the 0x14 bytes that must
    // remain.
    if (info == nullptr || total - infoOffset < 0x14)
        fail (connection, "INFO chunk not found in " + path);
    effect.infoFlags = readU32 (info);
    const uint32_t loadBits = readU32 (info + 0x10);
    // Copying the bits keeps their pattern, so 0x3F800000 becomes 1.0f; a cast would convert the
    // integer's value instead.
    std::memcpy (&effect.dspLoad, &loadBits, sizeof (float));

    debugLog ("Parsed %s (filename: %s) (%s) - id: %X (cat: %X) (v%lld, gen: %d)",
              effect.getName (true).c_str(), effect.getFileBaseName().c_str(), effect.secondName.c_str(),
              effect.effectId, effect.effectId >> 24, (long long) effect.version,
              highestSetBit (compat.generationMask));

    // Set last, so a thread that sees loaded finds the fields above already written.
    if (markLoaded)
        effect.loadState = VfxEffect::loaded;
}

bool ensureSvgFile (ServerConnection& connection, VfxEffect& effect)
{
    const auto iconName = getIconName (effect);
    requirePlainName (connection, iconName);

    const auto path = libraryFolder() + "SVG/" + iconName + ".svg";
    if (toFile (path).existsAsFile())
    {
        effect.icon.svgPath = path;
        return true;
    }

    makeFolderFor (path);
    const auto written = downloadAndUnzip (connection, colorSvgUrl() + iconName + ".zip", path);
    // When nothing was unpacked the path stays as it was and the result is still true, so true
    // alone does not prove there is an icon.
    if (!written.isEmpty())
        effect.icon.svgPath = lastOf (written);
    return true;
}

bool ensureIconFile (ServerConnection& connection, VfxEffect& effect)
{
    const auto iconName = getIconName (effect);
    requirePlainName (connection, iconName);
    // The icon folder becomes a path part as well, so it passes the same test as the name.
    requirePlainName (connection, effect.icon.iconFolder);

    const auto path = libraryFolder() + "VKM/" + effect.icon.iconFolder + "/" + iconName + ".VKM";
    const auto file = toFile (path);
    if (file.existsAsFile())
    {
        if (file.getSize() == 0)
            fail (connection, "VKM file size error");
        effect.icon.deviceIconPath = path;
        return true;
    }

    makeFolderFor (path);
    const auto written = downloadAndUnzip (connection, effect.icon.iconUrl + "/" + iconName + ".zip", path);
    if (!written.isEmpty())
        effect.icon.deviceIconPath = lastOf (written);
    return true;
}
