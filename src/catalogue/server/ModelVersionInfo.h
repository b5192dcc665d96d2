#pragma once

#include <cstdint>
#include <string>

/** The current firmware of one device model, from the server's model version list. */
struct ModelVersionInfo
{
    uint32_t modelId = 0;
    std::string modelVersion; // dotted text
    bool update = false;
};
