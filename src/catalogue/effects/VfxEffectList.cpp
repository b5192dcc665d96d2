/*
 * Lets several holders share one set of effect records, each with its own list of pointers into
 * the common registry. Lookups try the holder's list first or go straight to the registry, and a
 * record found there can join the list, so two holders asking for the same module get the same
 * object. A count of holders decides when the records die: the last destructor empties the
 * registry, waits for the worker threads and deletes them. One mutex covers the registry, the
 * count and the holders' lists.
 */
#include "catalogue/effects/VfxEffectList.h"

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/effects/VfxEffectRegistryStorage.h"

#include <algorithm>
#include <mutex>

namespace
{
// Guarded by vfxEffectRegistryMutex like the registry, so that a holder made while the last one goes
// finds either the old records or an empty registry, never a half-deleted one.
int holderCount = 0;

constexpr size_t reservedRecords = 500;

std::string baseNameOf (const std::string& fileName)
{
    // Cuts like getFileBaseName, so both sides of a comparison are reduced alike: "ABC.zip"
    // matches a record listed as "ABC.VF2".
    const auto dot = fileName.rfind ('.');
    return dot == std::string::npos ? fileName : fileName.substr (0, dot);
}

bool matchesFile (const VfxEffect& effect, const std::string& fileName, uint64_t version)
{
    // An empty name and version 0 each match anything; given together they match the first record
    // met.
    return (fileName.empty() || effect.getFileBaseName() == baseNameOf (fileName)) &&
           (version == 0 || effect.version == version);
}

bool matchesId (const VfxEffect& effect, uint32_t id, uint64_t version)
{
    return effect.effectId == id && (version == 0 || effect.version == version);
}
} // namespace

VfxEffectList::VfxEffectList()
{
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    // Only a first holder reserves. The vector stores pointers, so growing past 500 moves no
    // record.
    if (holderCount++ == 0 && vfxEffectRegistry.capacity() < reservedRecords)
        vfxEffectRegistry.reserve (reservedRecords);
}

VfxEffectList::VfxEffectList (const VfxEffectList& other)
{
    // The lock is taken before the other list is read, since a lookup on another thread may be
    // adding to it.
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    effects = other.effects;
    ++holderCount;
}

VfxEffectList& VfxEffectList::operator= (const VfxEffectList& other)
{
    if (this != &other)
    {
        std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
        // The holder count stays as it is: both objects were counted when they were constructed.
        effects = other.effects;
    }
    return *this;
}

VfxEffectList::~VfxEffectList()
{
    // Records are moved out under the lock but joined and deleted after its release, so a worker
    // that needs the lock can still finish.
    std::vector<VfxEffect*> records;
    {
        std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
        if (--holderCount != 0)
            return;
        records.swap (vfxEffectRegistry);
    }

    // Loaders and icon fetches write into the records: they end before the records go.
    VfxEffect::joinWorkers();
    for (auto* record : records)
        delete record;
}

VfxEffect* VfxEffectList::getOrCreate (const std::string& fileName, uint64_t version, bool* created)
{
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    if (created != nullptr)
        *created = false;

    // The whole registry is searched, not just this list, so that a record made through another
    // holder is shared instead of duplicated.
    for (auto* record : vfxEffectRegistry)
    {
        if (matchesFile (*record, fileName, version))
        {
            if (std::find (effects.begin(), effects.end(), record) == effects.end())
                effects.push_back (record);
            return record;
        }
    }

    auto* record = new VfxEffect();
    if (created != nullptr)
        *created = true;
    vfxEffectRegistry.push_back (record);
    effects.push_back (record);
    record->version = version;
    record->fileName = fileName;
    return record;
}

VfxEffect* VfxEffectList::findByFileName (const std::string& fileName, uint64_t version)
{
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    for (auto* record : effects)
        if (matchesFile (*record, fileName, version))
            return record;

    for (auto* record : vfxEffectRegistry)
    {
        if (matchesFile (*record, fileName, version))
        {
            // No duplicate can arise: this list was searched under the same lock and did not hold
            // the record.
            effects.push_back (record);
            return record;
        }
    }
    return nullptr;
}

VfxEffect* VfxEffectList::findById (uint32_t id, uint64_t version, bool addToLocal)
{
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    for (auto* record : effects)
        if (matchesId (*record, id, version))
            return record;

    for (auto* record : vfxEffectRegistry)
    {
        if (matchesId (*record, id, version))
        {
            if (addToLocal)
                effects.push_back (record);
            return record;
        }
    }
    return nullptr;
}

bool VfxEffectList::remove (VfxEffect* effect)
{
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    const auto it = std::find (effects.begin(), effects.end(), effect);
    if (it == effects.end())
        return false;
    effects.erase (it);
    return true;
}

std::vector<VfxEffect*> VfxEffectList::allRecords()
{
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    // The copy holds plain pointers, valid only while some holder is alive.
    return vfxEffectRegistry;
}

std::vector<VfxEffect*> VfxEffectList::snapshot() const
{
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    return effects;
}

int VfxEffectList::getHolderCount()
{
    std::lock_guard<std::mutex> guard (vfxEffectRegistryMutex);
    return holderCount;
}

VfxEffect* findEffectById (const std::vector<VfxEffect*>& effects, uint32_t id)
{
    // Null entries are skipped, so a list with gaps is accepted.
    for (auto* effect : effects)
        if (effect != nullptr && effect->effectId == id)
            return effect;
    return nullptr;
}
