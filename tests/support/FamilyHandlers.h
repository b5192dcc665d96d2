#pragma once

#include "device/CommandHandlers.h"

#include <functional>

/** The five family handlers of the registry, each made by make from its family's letter:
    'C' identity and the like, 'F' file system, 'X' effects, 'P' patches, 'L' the rest. */
inline CommandHandlers familyHandlers (const std::function<Command::Handler (char)>& make)
{
    CommandHandlers handlers;
    handlers.commandReceived = make ('C');
    handlers.filesystemCommandReceived = make ('F');
    handlers.fxCommandReceived = make ('X');
    handlers.patchCommandReceived = make ('P');
    handlers.linuxCommandReceived = make ('L');
    return handlers;
}
