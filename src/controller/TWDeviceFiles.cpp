#include "controller/TW.h"

#include "constants/Utilities.h"

void TW::receiveDeviceFile (uint32_t openValue, std::string name)
{
    debugLog ("Device file request %u for %s is not carried out", (unsigned) openValue, name.c_str());
}

void TW::acknowledgePowerdown()
{
    debugLog ("Device power-down announced");
}
