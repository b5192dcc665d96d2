#pragma once

#include <string>

/** One effect module on the device that was replaced by a newer version. */
struct UpdatedEffectInfo
{
    /** The effect's display name, trimmed. */
    std::string name;
    /** The version text the device's effect list held. */
    std::string oldVersion;
    /** The version text of the module that replaced it. */
    std::string newVersion;
};
