#pragma once

#include "controller/PatchStorage.h"

#include <cstdint>

/**
    Which device, on which connection, a device action wrote to: its undo writes the saved patches
    back only while that same connection stands. A reconnect, another device, All Initialize or an
    emulation change each make a new connection (PatchStorage::getConnectionSerial).
*/
class ConnectionStamp
{
public:
    /** The connection now; one that matches nothing when the device is not Connected. */
    static ConnectionStamp take (const PatchStorage& storage);

    /** The device is Connected, is the same device and still on the same connection. */
    bool matches (const PatchStorage& storage) const;

private:
    bool taken = false;
    uint32_t deviceId = 0;
    uint64_t serial = 0;
};
