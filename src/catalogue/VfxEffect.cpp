#include "catalogue/VfxEffect.h"

#include "catalogue/BinaryFormat.h"
#include "catalogue/ServerConnection.h"
#include "device/TrackedThreads.h"
#include "catalogue/VfxModuleFiles.h"

#include <system_error>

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

void VfxEffect::startLoading (ServerConnection* connection)
{
    uint32_t expected = notLoaded;
    const bool queuedHere = loadState.compare_exchange_strong (expected, queued);

    try
    {
        auto& through = connection != nullptr ? *connection : ServerConnection::getInstance();
        workers().start ([this, &through] { loadThreadProc (through); });
    }
    catch (const std::system_error& e)
    {
        // Not left queued with no loader to take it, which would keep its waiters waiting.
        uint32_t stillQueued = queued;
        if (queuedHere)
            loadState.compare_exchange_strong (stillQueued, notLoaded);
        throw std::system_error (e.code(), "thread constructor failed");
    }
}

void VfxEffect::loadThreadProc (ServerConnection& connection)
{
    // Only the thread that takes the record from queued to loading loads it.
    uint32_t expected = queued;
    if (!loadState.compare_exchange_strong (expected, loading))
        return;

    try
    {
        ensureVfxFile (connection, *this);
        if (highestSetBit (compatibility.generationMask) >= 2 || (effectId >> 24) == 0x1B)
            ensureSvgFile (connection, *this);
        loadState = loaded;
    }
    catch (...)
    {
        // The message is in the connection's error list already.
        loadState = failed;
    }
}
