#pragma once

#include <array>
#include <cstdint>
#include <string>

/**
    Who the connected device is and what its flash file system reports about itself. It belongs to the
    controller's model, guarded by its model lock; views get copies.

    A disconnect clears the id and the version texts; the file-system figures stay until the next
    connect reads them again.
*/
struct DeviceIdentity
{
    /** The device that plays one of several emulatable models. */
    static constexpr uint32_t emulatingUnitId = 0x6E001000;

    /** From the "Identity" reply; 0 while no device is known. */
    uint32_t deviceId = 0;

    /** Up to four characters each: "Identity" gives the system version, "Version Request" all three. */
    std::string systemVersion;
    std::string presetVersion;
    std::string panelVersion;

    /** The four "FFS InfoRead" values, in member order (the reply carries them as 3, 1, 2, 4). */
    std::array<uint16_t, 4> infoReadValues{};

    /** "FFS Space": the effect page shows 1 - free / total as used memory. */
    uint32_t spaceTotal = 0;
    uint32_t spaceFree = 0;

    /** The three "FFS GetDescriptor" values, in the order they travel. */
    std::array<uint32_t, 3> descriptorValues{};
};
