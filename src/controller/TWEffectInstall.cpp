#include "controller/TW.h"

#include "constants/Utilities.h"

uint32_t TW::writeVfxList (std::vector<VfxEffect*> effects, FxCmd command, bool wait)
{
    debugLog ("Effect list write of %d effects (command %d%s) is not carried out", (int) effects.size(),
              (int) command, wait ? ", waited" : "");
    return 0;
}
