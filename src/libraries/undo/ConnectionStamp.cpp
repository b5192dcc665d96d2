#include "libraries/undo/ConnectionStamp.h"

ConnectionStamp ConnectionStamp::take (const PatchStorage& storage)
{
    ConnectionStamp stamp;
    // The serial first: a connection that ends meanwhile then shows as a later serial or a state.
    stamp.serial = storage.getConnectionSerial();
    stamp.deviceId = storage.getDeviceId();
    stamp.taken = storage.isConnected();
    return stamp;
}

bool ConnectionStamp::matches (const PatchStorage& storage) const
{
    return taken && storage.isConnected() && storage.getDeviceId() == deviceId &&
           storage.getConnectionSerial() == serial;
}
