#include "device/CommandState.h"

std::string commandStateName (CommandState state)
{
    switch (state)
    {
        case CommandState::Idle:
            return "Idle";
        case CommandState::Processing:
            return "Processing";
        case CommandState::Completed:
            return "Completed";
        case CommandState::Timeout:
            return "Timeout";
        case CommandState::Error:
            return "Error";
    }
    // Only a handler that stores a value of its own gets here.
    return "Error";
}
