#pragma once

#include "device/DeviceState.h"

#include <cstdint>
#include <vector>

/**
    What the shell asks of the device side before the device controller exists: the current state
    and the connected device's id, and a call when the state changes. The default source reports
    Offline and no device, which is what a start without the controller looks like. The controller's
    adapter (or a test) installs another source with setCurrent before the main window is built.

    Message thread only: a source that learns of a change on another thread hands it over first.
*/
class DeviceStateSource
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void deviceStateChanged() = 0;
    };

    virtual ~DeviceStateSource();

    virtual DeviceState getState() const = 0;

    /** The connected device's id, 0 when no device is connected. */
    virtual uint32_t getDeviceId() const = 0;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The source the shell asks; the built-in Offline one unless another was installed. */
    static DeviceStateSource& current();

    /** Installs a source that outlives every user of it; null restores the Offline one. */
    static void setCurrent (DeviceStateSource* source);

protected:
    /** Tells every listener, in turn, on the message thread. */
    void sendStateChanged();

private:
    std::vector<Listener*> listeners;
};
