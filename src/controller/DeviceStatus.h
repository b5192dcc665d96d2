#pragma once

#include "device/DeviceState.h"

#include <cstdint>
#include <string>

class TonewrightDeviceDelegate;
struct EmulatableModel;
struct ServerModelInfo;

/**
    What the views read of the connected device: its state, who it is, the model record the server
    has for it, the last error, and the delegate list that tells them of changes. TW implements it;
    a view keeps a reference to it for its life, so its test can hand it a small fake.

    Any thread may ask; the answers are copies taken under the controller's own locks, except the
    model records, which belong to the server connection and live as long as it does. Delegates are
    called off the message thread (see TonewrightDeviceDelegate) and must hand component work over.
*/
class DeviceStatus
{
public:
    virtual ~DeviceStatus() = default;

    virtual DeviceState getState() const = 0;

    /** True exactly when the state is Connected. */
    virtual bool isConnected() const = 0;

    /** The "Identity" reply's id; 0 while no device is connected. */
    virtual uint32_t getDeviceId() const = 0;

    /** The device's system (firmware) version text; empty while no device is connected. */
    virtual std::string getFirmwareVersion() const = 0;

    /** The generation mask of the device's effect compatibility; its highest bit is the generation. */
    virtual uint32_t getEffectGenerationMask() const = 0;

    /** Every effect listed on the device was read at the last effect-list read. */
    virtual bool areAllEffectsLoaded() const = 0;

    /** The server's record of the connected model (on the emulating unit, of the model it plays), or
        null. */
    virtual ServerModelInfo* getCurrentModel() const = 0;

    /** The emulatable model with that id (255: the one the unit plays now), or null; always null
        unless the emulating unit is connected. */
    virtual EmulatableModel* findEmulatableModel (uint32_t modelId) const = 0;

    /** The last recorded error text, "-" when none. */
    virtual std::string getLastError() const = 0;

    /** Adds or removes a delegate; false when it was already there, or absent. Never from inside a
        broadcast to the same delegate. */
    virtual bool addDelegate (TonewrightDeviceDelegate* delegate) = 0;
    virtual bool removeDelegate (TonewrightDeviceDelegate* delegate) = 0;
};
