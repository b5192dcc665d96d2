/*
 * Chooses the default backend: a replaceable, process-wide factory when one is set, otherwise
 * JUCE's ports.
 */
#include "platform/MidiBackend.h"

#include "platform/JuceMidiBackend.h"

#include <mutex>

namespace
{
std::mutex factoryLock;
MidiBackend::Factory defaultFactory;
} // namespace

std::shared_ptr<MidiBackend> MidiBackend::createDefault()
{
    Factory factory;
    {
        // Copied out so that the factory runs unlocked and may itself call setDefaultFactory
        // without a deadlock.
        std::lock_guard<std::mutex> guard (factoryLock);
        factory = defaultFactory;
    }

    if (factory)
        return factory();

    return std::make_shared<JuceMidiBackend>();
}

void MidiBackend::setDefaultFactory (Factory factory)
{
    std::lock_guard<std::mutex> guard (factoryLock);
    defaultFactory = std::move (factory);
}
