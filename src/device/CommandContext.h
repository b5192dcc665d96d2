#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>

/**
    The working record of a command's handler during one run: what it has collected from the replies so
    far and the small values it steers the run with. A run that asks for fresh parameters starts with an
    empty record; it is always assigned as a whole.
*/
struct CommandContext
{
    CommandContext() = default;
    CommandContext (const CommandContext&) = default;
    CommandContext (CommandContext&&) = default;
    CommandContext& operator= (CommandContext&&) = default;

    /** By copy and move: JUCE's block assignment hands memcpy a null source when the block is empty,
        which its copy constructor does not. */
    CommandContext& operator= (const CommandContext& other)
    {
        if (this != &other)
        {
            CommandContext copy (other);
            *this = std::move (copy);
        }
        return *this;
    }

    std::string text;
    /** Starts as the request's parameter. */
    uint32_t value = 0;
    /** A running count of the handler, e.g. bytes transferred. */
    uint32_t count = 0;
    /** Small values of the handler; the last one is used as a flag. */
    std::array<uint8_t, 6> workingBytes{};
    /** Data collected from the replies. */
    juce::MemoryBlock data;
    /** A file that received data is appended to; not owned, null when the run keeps no file. */
    juce::File* file = nullptr;
};
