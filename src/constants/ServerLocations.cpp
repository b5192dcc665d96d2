/*
 * Holds the fixed file names and assembles server folder addresses in layers: host root from the
 * settings, then the application's archive path, then one sub-folder. Since each call asks
 * HostSettings again, no address is stored here.
 */
#include "constants/ServerLocations.h"

#include "platform/HostSettings.h"

// Defined in this order; destroyed at exit in the reverse order.

const std::string cacheFolderName{ "cache/" };
const std::string emulatableModelListName{ "EmulatableModel7_1.lst" };
const std::string effectCatalogListName{ "AllVFX7_2.lst" };
const std::string englishNewsListName{ "news/TW3Newsnav_e.txt" };
const std::string japaneseNewsListName{ "news/TW3Newsnav_j.txt" };
const std::string appVersionListName{ "AppVersion.lst" };
const std::string serverAppName{ "Rigkeeper" };
const std::string midiPortNameListName{ "TonewrightMIDIPortName7.json" };
const std::string modelVersionListName{ "ModelVersion7_2.lst" };
const std::string fxListFileName{ "FLST_SEQ.VN2" };

namespace
{
// Paths below the host roots. Plain literals, so they are usable at any time, static
// initialisation included.
constexpr const char* archivePath = "archive/TONE_WRIGHT/";
// The closing "/" of each folder matters because callers append file names directly: ensureSvgFile
// adds "IR.zip" and gets an address ending in "ColorSvg/IR.zip".
constexpr const char* colorSvgFolder = "ColorSvg/";
constexpr const char* firmwareUpdateFolder = "FirmwareUpdate/";
constexpr const char* effectModuleFolder = "VFXF7_2/";
constexpr const char* deviceFolder = "RKV/";
} // namespace

std::string webRootUrl()
{
    return HostSettings::getWebRoot();
}

std::string archiveUrl()
{
    // No separator is inserted, so the archive root must itself end in "/".
    return HostSettings::getArchiveRoot() + archivePath;
}

std::string colorSvgUrl()
{
    return archiveUrl() + colorSvgFolder;
}

std::string firmwareUpdateUrl()
{
    return archiveUrl() + firmwareUpdateFolder;
}

std::string effectModuleUrl()
{
    return archiveUrl() + effectModuleFolder;
}

std::string deviceFolderUrl()
{
    return archiveUrl() + deviceFolder;
}

// Returns a reference to one of the globals above, so it must not be called before they are
// constructed.
const std::string& newsListNameForLanguage (const juce::String& language)
{
    return language == "en" ? englishNewsListName : japaneseNewsListName;
}
