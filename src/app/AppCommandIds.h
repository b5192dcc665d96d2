#pragma once

/** The application commands of the menus and key presses. */
enum AppCommandIds : int
{
    showAboutCommand = 0x2100,
    showPreferencesCommand = 0x2101,
    showManualCommand = 0x2102,
    showDeviceSettingsCommand = 0x2103,
    showUpdateHistoryCommand = 0x2104,
    allInitializeCommand = 0x2105,
    undoCommand = 0x3100
};
