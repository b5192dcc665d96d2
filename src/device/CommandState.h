#pragma once

#include <cstdint>
#include <string>

/** Where one run of a device command stands. Stored atomically, so it stays a plain 32-bit value. */
enum class CommandState : int32_t
{
    Idle = 0,
    Processing = 1,
    Completed = 2,
    Timeout = 3,
    Error = 4
};

/** "Idle", "Processing", "Completed", "Timeout" or "Error"; the texts appear in error messages. */
std::string commandStateName (CommandState state);
