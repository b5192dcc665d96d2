#pragma once

#include <string>

/**
    The name the server's catalogue gives the connected device's model (on the emulating unit, the
    model it plays now); "---" when there is none. TW implements it. Any thread.
*/
class CurrentModelName
{
public:
    virtual ~CurrentModelName() = default;

    virtual std::string getCurrentModelName() const = 0;
};
