#include "catalogue/effects/VfxEffect.h"

#include "device/TrackedThreads.h"

std::string VfxEffect::getFileBaseName (const std::string& overrideName) const
{
    const std::string& from = overrideName.empty() ? fileName : overrideName;
    const auto dot = from.rfind ('.');
    return dot == std::string::npos ? from : from.substr (0, dot);
}

std::string VfxEffect::getName (bool trim) const
{
    std::string text = name.empty() ? getFileBaseName() : name;
    if (trim)
    {
        const char* const space = " \t\n\v\f\r";
        const auto first = text.find_first_not_of (space);
        if (first == std::string::npos)
            return {};
        text = text.substr (first, text.find_last_not_of (space) - first + 1);
    }
    return text;
}

std::string VfxEffect::getVf2FileName() const
{
    return getFileBaseName() + ".VF2";
}

bool VfxEffect::isLoadFinished() const
{
    const auto state = loadState.load();
    return state == loaded || state == failed;
}

TrackedThreads& VfxEffect::workers()
{
    // Never destroyed: holders and the server connection join it from their own destructors, which
    // may run after any function-local static of ours is gone.
    static auto* const threads = new TrackedThreads();
    return *threads;
}

void VfxEffect::joinWorkers()
{
    workers().joinAll();
}
