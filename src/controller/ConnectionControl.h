#pragma once

#include <cstdint>

/**
    What the shell asks of the device connection: starting the device side, letting the device go
    and taking it back, telling the device which application screen shows, entering and leaving the
    editor page, and the two long operations that reload the device. TW implements it.

    Threads: start, shutdown, setAppScreen, EnterEditorPage and LeaveEditorPage on the message thread;
    disconnect and resetConnection wait for the device, so the shell calls them from threads of its
    own. AllInitialize and changeEmulation return at once and work on a tracked thread of TW's.
*/
class ConnectionControl
{
public:
    /** The application screens setAppScreen takes. */
    enum AppScreen : uint32_t
    {
        effectScreen = 8,
        patchScreen = 9,
        irScreen = 11
    };

    virtual ~ConnectionControl() = default;

    /** The first call starts looking for the device; later calls do nothing more. */
    virtual void start() = 0;

    /** Lets the device go; it stays disconnected until unplugged or resetConnection. Waits. */
    virtual void disconnect() = 0;

    /** Forgets the errors and the user's disconnect, so that the presence check connects again. */
    virtual void resetConnection() = 0;

    /** Stops the device side for good; nothing is broadcast afterwards. Once, at shut-down. */
    virtual void shutdown() = 0;

    /** Only while Connected; waited for when wait is set. False when it was not sent or failed. */
    virtual bool setAppScreen (uint32_t screen, bool wait) = 0;

    /** Waits for the device (bounded); a failure leaves the page inactive, silently. */
    virtual void EnterEditorPage() = 0;
    virtual void LeaveEditorPage() = 0;

    /** Restores the device's factory settings and patches and loads it again. */
    virtual void AllInitialize() = 0;

    /** Switches the emulating unit to the model, with backups of the patches it leaves. */
    virtual void changeEmulation (uint32_t modelId) = 0;
};
