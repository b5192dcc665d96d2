#pragma once

#include "device/Command.h"
#include "device/CommandHandlers.h"

#include <vector>

class CommandManager;

/*
    The device protocol in one table: every exchange the application can have with the device, with its
    name, id, request and reply templates and the family handler that feeds and reads it.

    94 commands: 68 requests, found by id when a request names them, and 26 listener commands, offered
    in registration order every message that the running command does not take.
*/

/** Which list of the command queue a command belongs to. */
enum class CommandList
{
    Requests,
    Listeners
};

/** One command of the registry with the list it goes to. */
struct RegisteredCommand
{
    CommandList list;
    Command command;
};

/** The 94 commands in registration order (the two lists interleaved), bound to the given handlers. */
std::vector<RegisteredCommand> deviceCommands (const CommandHandlers& handlers);

/** Adds the 94 commands to the manager in registration order: each request with addCommand, each
    listener command with addListenerCommand. Called once, before any request and before MIDI input
    starts. */
void registerDeviceCommands (CommandManager& manager, const CommandHandlers& handlers);
