#include "catalogue/effects/VfxEffect.h"

#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/VfxModuleFiles.h"
#include "device/TrackedThreads.h"

#include <system_error>

// A record loads itself through the server connection: its module and icon files are fetched from
// the archive server when missing, so this part of the record lives with the server code.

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
