/*
 * Checks the fixed server and device file names, the addresses built from the configured hosts,
 * and the choice of news list by language. The address tests set the roots through HostSettings
 * and then call the URL functions, which read the current root at each call. Because those roots
 * are shared by the whole process, the address tests run in a fixture that resets them afterwards.
 */
#include "constants/ServerLocations.h"

#include "platform/HostSettings.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
TEST (ServerLocations, NamesAreTheServerAndDeviceFileNames)
{
    const std::pair<const std::string&, const char*> cases[] = {
        { cacheFolderName, "cache/" },
        { emulatableModelListName, "EmulatableModel7_1.lst" },
        { effectCatalogListName, "AllVFX7_2.lst" },
        { englishNewsListName, "news/TW3Newsnav_e.txt" },
        { japaneseNewsListName, "news/TW3Newsnav_j.txt" },
        { appVersionListName, "AppVersion.lst" },
        { serverAppName, "Rigkeeper" },
        { midiPortNameListName, "TonewrightMIDIPortName7.json" },
        { modelVersionListName, "ModelVersion7_2.lst" },
        { fxListFileName, "FLST_SEQ.VN2" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (name, expected);

    EXPECT_EQ (fxListFileName.size(), 12u); // fits the device's 12-character name field
}

// GoogleTest runs TearDown after a failed expectation too, so a host set by one test does not
// carry over into the next.
class ServerUrlTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        HostSettings::setWebRoot ("");
        HostSettings::setArchiveRoot ("");
    }
};

TEST_F (ServerUrlTest, AddressesFollowTheHostSettings)
{
    // The two roots differ, so a function that reads the wrong one fails. Just webRootUrl follows
    // the web root; the other five build on the archive root.
    HostSettings::setWebRoot ("https://web.example.test/");
    HostSettings::setArchiveRoot ("http://127.0.0.1:8123/");

    // Holds the functions rather than their results, so each address is formed when the loop below
    // calls it.
    const std::pair<std::function<std::string()>, const char*> cases[] = {
        { webRootUrl, "https://web.example.test/" },
        { archiveUrl, "http://127.0.0.1:8123/archive/TONE_WRIGHT/" },
        { colorSvgUrl, "http://127.0.0.1:8123/archive/TONE_WRIGHT/ColorSvg/" },
        { firmwareUpdateUrl, "http://127.0.0.1:8123/archive/TONE_WRIGHT/FirmwareUpdate/" },
        { effectModuleUrl, "http://127.0.0.1:8123/archive/TONE_WRIGHT/VFXF7_2/" },
        { deviceFolderUrl, "http://127.0.0.1:8123/archive/TONE_WRIGHT/RKV/" },
    };

    for (const auto& [url, expected] : cases)
        EXPECT_EQ (url(), expected);

    // A later change of host is seen at once.
    HostSettings::setArchiveRoot ("http://archive.example.test");
    // The new root has no trailing slash, yet the address has exactly one before "archive", so
    // callers may set a root either way.
    EXPECT_EQ (deviceFolderUrl() + emulatableModelListName,
               "http://archive.example.test/archive/TONE_WRIGHT/RKV/EmulatableModel7_1.lst");
}

// Sets no root itself and so depends on none being left over from an earlier test.
TEST_F (ServerUrlTest, DefaultAddressesUseTheBuiltInHosts)
{
    EXPECT_EQ (webRootUrl(), HostSettings::defaultWebRoot);
    // The path is appended with nothing in between, so the built-in archive root has to end in its
    // own slash.
    EXPECT_EQ (archiveUrl(), std::string (HostSettings::defaultArchiveRoot) + "archive/TONE_WRIGHT/");
}

// Japanese is the fallback for everything but "en". The comparison neither folds case nor trims,
// so "EN" and "en " select the Japanese list as well.
TEST (ServerLocations, OnlyExactlyEnglishSelectsTheEnglishNews)
{
    const std::pair<const char*, const std::string&> cases[] = {
        { "en", englishNewsListName },   { "ja", japaneseNewsListName },
        { "", japaneseNewsListName },    { "EN", japaneseNewsListName },
        { "en ", japaneseNewsListName }, { "<nonexist>", japaneseNewsListName },
    };

    for (const auto& [language, expected] : cases)
        EXPECT_EQ (newsListNameForLanguage (language), expected) << "\"" << language << "\"";
}
} // namespace
