/*
 * Defines the shared list of record pointers and its mutex.
 */
#include "catalogue/VfxEffectRegistryStorage.h"

std::vector<VfxEffect*> vfxEffectRegistry;
std::mutex vfxEffectRegistryMutex;
