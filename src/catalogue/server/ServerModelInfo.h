#pragma once

#include "catalogue/effects/VfxEffectList.h"

#include <cstdint>
#include <string>

/**
    One device model of the server's catalogue with its effect modules. A copy shares the effect
    records (its list is one more holder of the registry).

    modelName is kept as the server sent it, which may be empty or no plain name: the model is still
    found by its id, and whoever makes a path of the name checks it with isPlainName first and skips
    that step with a recorded error.
*/
struct ServerModelInfo
{
    uint32_t modelId = 0;
    std::string modelName;
    std::string jpegImage; // address of the device's picture
    bool editor = false;
    bool patch = false;
    std::string coloricon_url;       // server folder of the model's effect icon archives
    std::string coloricon_extension; // "VKM": the model uses device icon files
    float ir_processload = 0.0f;     // DSP load of the impulse-response effect
    VfxEffectList effects;
};
