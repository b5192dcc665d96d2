/*
 * Defines the registry and the lock its users share.
 */
#include "catalogue/effects/VfxEffectRegistryStorage.h"

std::vector<VfxEffect*> vfxEffectRegistry;
std::mutex vfxEffectRegistryMutex;
