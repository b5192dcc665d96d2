#pragma once

#include <cstdint>

/**
    Where the server connection stands. The value Failed is also what the server code throws when a
    fetch brings nothing or a list is empty, so a pass can end on the first missing piece.
*/
enum class ServerStatus : uint32_t
{
    Idle = 0,        // nothing attempted yet
    Downloading = 1, // a download pass is running
    Ready = 2,       // the last pass finished without error
    Unreachable = 3, // the web root did not answer
    Failed = 4       // the last pass failed; downloads are refused until the server is seen again
};
