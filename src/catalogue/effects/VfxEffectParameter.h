#pragma once

#include <string>

/** One parameter of an effect module as its file describes it, in parameter order. */
struct VfxEffectParameter
{
    std::string name;
    std::string explanation;
    bool blackback = false;
    bool pedal = false;
};
