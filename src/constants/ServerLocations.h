#pragma once

#include <juce_core/juce_core.h>

#include <string>

/*
    Where the maker's servers keep the application's data, what the list files are called, the local
    cache folder's name and the name of the device's effect-list file.

    A URL is always a folder URL followed by a name, joined as they are: no separator is added and
    nothing is encoded. Folder URLs end with "/"; names never begin with one.

    The server hosts are settings (HostSettings), so the addresses that include a host are built on
    each call from the current host root; everything after the host is fixed here.
*/

/** Cache sub-folder of a data folder. */
extern const std::string cacheFolderName;

/** List of the models the device can emulate, in deviceFolderUrl(). */
extern const std::string emulatableModelListName;

/** Catalogue of the device models and their effect modules. */
extern const std::string effectCatalogListName;

/** News lists; the key in the cache keeps the "news/" folder. */
extern const std::string englishNewsListName;
extern const std::string japaneseNewsListName;

/** The maker's applications with their current versions. */
extern const std::string appVersionListName;

/** This application's entry name in the application list. */
extern const std::string serverAppName;

/** MIDI port-name fragments of the supported devices (a JSON array). */
extern const std::string midiPortNameListName;

/** Current firmware version of each device model. */
extern const std::string modelVersionListName;

/** The effect-list file in the device's own file system (12 characters). */
extern const std::string fxListFileName;

/** Root of the maker's web site (HTTPS); only probed for reachability. */
std::string webRootUrl();

/** The application's base folder on the archive server: archive root + "archive/TONE_WRIGHT/". */
std::string archiveUrl();

/** archiveUrl() + "ColorSvg/": colour icons of effect modules. */
std::string colorSvgUrl();

/** archiveUrl() + "FirmwareUpdate/": firmware archives. */
std::string firmwareUpdateUrl();

/** archiveUrl() + "VFXF7_2/": effect module archives. */
std::string effectModuleUrl();

/** archiveUrl() + "RKV/": data of the supported device model. */
std::string deviceFolderUrl();

/** The news list for a "language" setting: English only for exactly "en", Japanese otherwise. */
const std::string& newsListNameForLanguage (const juce::String& language);
