/*
 * Turns a flat patch index into bank, page and number and back by division and remainder, and
 * resets stored indices to list positions.
 */
#include "catalogue/formats/PatchBank.h"

bool patchIndexToAddress (const PatchBank& bank, uint32_t index, uint32_t* bankNumber, uint32_t* page,
                          uint32_t* number)
{
    const uint32_t perBank = bank.patchesPerBank;
    const uint32_t perPage = bank.patchesPerPage;
    if (perBank == 0 || perPage == 0)
        return false;

    // With 12 patches per bank and 4 per page, index 30 gives bank 2, page 1, number 2.
    if (bankNumber != nullptr)
        *bankNumber = index / perBank;
    if (page != nullptr)
        *page = (index % perBank) / perPage;
    if (number != nullptr)
        *number = (index % perBank) % perPage;
    return true;
}

uint32_t patchAddressToIndex (const PatchBank& bank, uint32_t bankNumber, uint32_t page, uint32_t number)
{
    return (uint32_t) bank.patchesPerBank * bankNumber + (uint32_t) bank.patchesPerPage * page + number;
}

void renumberDevicePatches (PatchBank& bank)
{
    for (size_t i = 0; i < bank.patches.size(); ++i)
    {
        auto& patch = bank.patches[i];
        // Compared before the index is overwritten below.
        patch.changed = patch.index != (uint32_t) i ? 1 : 0;
        patch.index = (uint32_t) i;
    }
}
