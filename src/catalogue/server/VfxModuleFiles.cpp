/*
 * Turns an effect record into local files and parsed data. Each ensure function checks the names
 * it will use, builds the local path, takes a file already there, and otherwise downloads and
 * unzips an archive and stores the last path written in the record. The module route goes further:
 * a fetched file is checked, then whichever file localPath names is read and handed to the parser.
 * The ensure functions return true or throw, so callers learn of a failure only from the
 * exception.
 */
#include "catalogue/server/VfxModuleFiles.h"

#include "catalogue/effects/VfxFileParser.h"

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/server/Cache.h"
#include "catalogue/server/Downloads.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/PlainName.h"
#include "constants/ServerLocations.h"
#include "constants/Utilities.h"
#include "platform/StagedFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace
{
constexpr uint32_t impulseResponseCategory = 0x1B;

// Never returning lets callers carry on after a check without a return of their own; parseVfxFile
// relies on this before it uses its stream.
[[noreturn]] void fail (ServerConnection& connection, const std::string& text)
{
    // Recorded before the throw because VfxEffect::loadThreadProc swallows the exception and keeps
    // only the failed state.
    connection.addError (text);
    throw std::runtime_error (text);
}

void requirePlainName (ServerConnection& connection, const std::string& name)
{
    if (!isPlainName (name))
        fail (connection, "Invalid local file name: " + name);
}

juce::File toFile (const std::string& path)
{
    // The path text is decoded as UTF-8, so names with non-ASCII characters survive the
    // conversion.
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
    // The list must not be empty, so callers test isEmpty first. When an archive unpacks to
    // several files, the last one written counts.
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
    // Sizes are tested before the reads. A file that could not be read leaves the block empty and
    // fails here too. The id takes four bytes at 0x60, hence at least 0x64 (100) bytes; an
    // expectedId of 0 skips that test.
    if (bytes.getSize() < 4 || readU32 (data) != chunkTag ("VFXF"))
        error = "Invalid VFX file: " + path + " (" + effect.fileName + ")";
    else if (effect.expectedId != 0 && (bytes.getSize() < 0x64 || readU32 (data + 0x60) != effect.expectedId))
        error = "Invalid VFX effect ID of " + effect.fileName;

    if (!error.empty())
    {
        // Deleted before fail throws; a rejected file left behind would be found by existsAsFile
        // on the next load and used without this check.
        file.deleteFile();
        fail (connection, error);
    }
}

} // namespace

std::string getIconName (const VfxEffect& effect)
{
    // The category is the top byte of the id: 0x1B000005 >> 24 gives 0x1B, so all such effects
    // share one icon name.
    return (effect.effectId >> 24) == impulseResponseCategory ? std::string ("IR") : effect.getFileBaseName();
}

std::string getLocalVf2Path (const std::string& baseName, uint64_t version)
{
    // With the version in the name, a record with a new version does not match the older file and
    // fetches its own: "abc" with version 3 gives "abc_3.vf2".
    return libraryFolder() + baseName + "_" + std::to_string (version) + ".vf2";
}

bool ensureVfxFile (ServerConnection& connection, VfxEffect& effect)
{
    const auto baseName = effect.getFileBaseName();
    requirePlainName (connection, baseName);

    const auto zipName = baseName + ".zip";
    const auto path = getLocalVf2Path (baseName, effect.version);
    // Cleared on every route, so a local-only record, which is not parsed below, ends with no
    // parameters.
    effect.parameters.clear();

    if (toFile (path).existsAsFile())
    {
        effect.localPath = path;
    }
    else if (!effect.localOnly)
    {
        makeFolderFor (path);
        const auto written = downloadAndUnzip (connection, effectModuleUrl() + zipName, path);
        if (written.isEmpty())
        {
            // Not a failure yet: localPath keeps its earlier value, and parseVfxFile throws if
            // that cannot be opened.
            debugLog ("WARNING: no files found in: %s", zipName.c_str());
        }
        else
        {
            // Checked before localPath is set, so the record never points to a rejected download.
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
    // juce::File expects an absolute path, so an empty or relative one skips the open and ends in
    // the failure below.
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

    parseVfxData (connection, connection.isEnglishCached(), block, effect, false);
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
    // An archive without files leaves svgPath as it was and still counts as success, since nothing
    // here reads the icon.
    const auto written = downloadAndUnzip (connection, colorSvgUrl() + iconName + ".zip", path);
    if (!written.isEmpty())
        effect.icon.svgPath = lastOf (written);
    return true;
}

bool ensureIconFile (ServerConnection& connection, VfxEffect& effect)
{
    const auto iconName = getIconName (effect);
    requirePlainName (connection, iconName);
    // The folder becomes a path part as well, so an empty iconFolder throws here.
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
    // The "/" is added here because iconUrl comes from the record, unlike colorSvgUrl(), which
    // already ends with one.
    const auto written = downloadAndUnzip (connection, effect.icon.iconUrl + "/" + iconName + ".zip", path);
    if (!written.isEmpty())
        effect.icon.deviceIconPath = lastOf (written);
    return true;
}
