/*
 * Holds the installed state source and the listeners that a source notifies. While nothing is
 * installed, lookups fall back to a source that is offline. Listeners are kept as plain pointers,
 * so each has to be removed before it is destroyed.
 */
#include "app/DeviceStateSource.h"

#include <algorithm>

namespace
{
class OfflineDeviceStateSource : public DeviceStateSource
{
public:
    DeviceState getState() const override { return DeviceState::Offline; }
    uint32_t getDeviceId() const override { return 0; }
};

OfflineDeviceStateSource& offlineSource()
{
    // Built on the first call and kept until the program ends, so the reference stays valid.
    static OfflineDeviceStateSource source;
    return source;
}

DeviceStateSource* installedSource = nullptr;
} // namespace

DeviceStateSource::~DeviceStateSource() = default;

void DeviceStateSource::addListener (Listener* listener)
{
    // Adding a listener twice keeps one entry, so one removal is enough.
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void DeviceStateSource::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

DeviceStateSource& DeviceStateSource::current()
{
    return installedSource != nullptr ? *installedSource : offlineSource();
}

void DeviceStateSource::setCurrent (DeviceStateSource* source)
{
    installedSource = source;
}

void DeviceStateSource::sendStateChanged()
{
    // A listener may remove itself (or another) while being told; each is told once at most.
    const auto snapshot = listeners;

    // Walking the copy keeps the loop valid when a callback changes the list; a listener added
    // meanwhile waits for the next change.
    for (auto* listener : snapshot)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->deviceStateChanged();
}
