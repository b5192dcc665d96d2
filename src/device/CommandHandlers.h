#pragma once

#include "device/Command.h"

/**
    The controller's five reply handlers, one per family of device commands. The command registry binds
    each registered command to one of them (or to none); the controller fills them with its own member
    functions before the commands are registered. An empty entry leaves its commands without a handler.
*/
struct CommandHandlers
{
    /** Identity, versions, capabilities, emulation, tuner and unsolicited acknowledgements. */
    Command::Handler commandReceived;
    /** The device's flash file system. */
    Command::Handler filesystemCommandReceived;
    /** The effect engine. */
    Command::Handler fxCommandReceived;
    /** Patches, parameter changes made on the device, patch selection and patch writes. */
    Command::Handler patchCommandReceived;
    /** Song lists, impulse-response slots, tap mode, looper, asynchronous mode, front-panel lock,
        power-down, file requests, reconnect and the end of a firmware update. */
    Command::Handler linuxCommandReceived;
};
