#pragma once

#include <cstdint>

/** Where the link to the device stands; shared by the whole application. Stored atomically, so it stays
    a plain 32-bit value. */
enum class DeviceState : int32_t
{
    /** No device known: the initial state, and after a device the user disconnected was unplugged. */
    Offline = 0,
    /** The connect sequence is running. */
    Loading = 1,
    /** Effect parameter information is being reloaded. */
    UpgradingFx = 2,
    /** The link is up. */
    Connected = 3,
    /** The ports are closed; the device may still be plugged in. */
    Disconnected = 4,
    /** The link is being taken down after the ports vanished. */
    Unloading = 5,
    /** The last connect failed. */
    Error = 6,
    /** All Initialize is running on the device. */
    AllInitializing = 7,
    /** Firmware is being written. */
    UpdatingFirmware = 8
};
