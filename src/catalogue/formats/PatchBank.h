#pragma once

#include "catalogue/formats/DevicePatch.h"

#include <array>
#include <cstdint>
#include <vector>

/**
    The device's patch list as the controller knows it: the patches in slot order, which one is
    being edited, and how a slot index is shown and addressed as bank, page and number.
*/
struct PatchBank
{
    /** The patch the device announced as preselected; -1 when none. */
    int32_t pendingIndex = -1;

    /** Index into patches of the patch being edited; -1 when none. */
    int32_t editingIndex = -1;

    uint16_t patchCount = 0;
    uint16_t patchesPerBank = 0;
    uint16_t patchesPerPage = 0;

    /** Size of one patch's packed data on the device. */
    uint16_t patchDataSize = 0;

    /** Added to the number, page and bank part of a patch label. */
    std::array<uint8_t, 3> numberBases{};

    /** 0, or 3 when the label's number part is the flat patch index. */
    uint32_t numberingMode = 0;

    /** Display style of the number, page and bank part. */
    std::array<uint32_t, 3> numberStyles{};

    /** Field width of the number, page and bank part. */
    std::array<uint8_t, 3> numberWidths{};

    std::vector<DevicePatch> patches;
};

/** Splits a slot index into bank (index / per bank), page and number; false, with the outputs
    untouched, when the bank has no layout (a divisor of 0). Each output may be null. */
bool patchIndexToAddress (const PatchBank& bank, uint32_t index, uint32_t* bankNumber, uint32_t* page,
                          uint32_t* number);

/** The slot index of a bank, page and number. */
uint32_t patchAddressToIndex (const PatchBank& bank, uint32_t bankNumber, uint32_t page, uint32_t number);

/** Gives every patch its position as index, marking the patches whose index moved as changed. */
void renumberDevicePatches (PatchBank& bank);
