#pragma once

#include <mutex>
#include <vector>

class VfxEffect;

/*
    Storage of the effect module registry shared by every VfxEffectList holder. Only the registry's
    own operations touch it, and only while holding vfxEffectRegistryMutex. The records belong to the
    holders: the last holder to go deletes them; the list itself only frees its own memory at exit.
    Empty and unlocked before main.
*/

extern std::vector<VfxEffect*> vfxEffectRegistry;
extern std::mutex vfxEffectRegistryMutex;
