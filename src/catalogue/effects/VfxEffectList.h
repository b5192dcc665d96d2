#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VfxEffect;

/**
    A holder of effect records: the controller's installed effects and each server model's effects.
    Every holder keeps its own list of pointers into the one process-wide registry, which owns the
    records. All holders share the registry and its one lock, which also guards every holder's own
    list; the records live until the last holder goes, which deletes them all (after waiting for the
    loader and icon threads that write them).

    Lookups match a record by its file base name (the text before the last ".") or by its effect id,
    and by version unless the version asked for is 0.
*/
class VfxEffectList
{
public:
    VfxEffectList();
    VfxEffectList (const VfxEffectList& other);
    VfxEffectList& operator= (const VfxEffectList& other);
    ~VfxEffectList();

    /** The registry's record with the file name's base name and the version, added to this list when
        it is not in it yet; else a new record with that file name and version. created, when given,
        tells which. */
    VfxEffect* getOrCreate (const std::string& fileName, uint64_t version, bool* created = nullptr);

    /** The record with the file name's base name (any record for an empty name) and, unless version
        is 0, that version: from this list, else from the registry, and then added to this list. Null
        when there is none. */
    VfxEffect* findByFileName (const std::string& fileName, uint64_t version);

    /** The record with the effect id and, unless version is 0, that version: from this list, else
        from the registry, and then added to this list when addToLocal is set. Null when there is
        none. */
    VfxEffect* findById (uint32_t id, uint64_t version, bool addToLocal);

    /** Takes the record out of this list (it stays in the registry); false when it was not in it. */
    bool remove (VfxEffect* effect);

    /** Every record of the registry, in creation order. */
    static std::vector<VfxEffect*> allRecords();

    /** Holders alive in the process. */
    static int getHolderCount();

    /** A copy of the holder's own list, in the order records were added, taken under the registry
        lock: lookups on other threads may add to the list at any time. */
    std::vector<VfxEffect*> snapshot() const;

private:
    // Guarded by the registry lock, like the registry.
    std::vector<VfxEffect*> effects;
};

/** The first record with the effect id, by a plain scan of the list (a snapshot) without any lock. */
VfxEffect* findEffectById (const std::vector<VfxEffect*>& effects, uint32_t id);
