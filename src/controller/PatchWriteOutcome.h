#pragma once

#include <cstdint>
#include <string>
#include <vector>

/**
    How a list write of patches ended, for the callers that must undo or report it: the slots the
    device took, in the order written, and the text of the first failure (empty when none). A patch
    the device cannot take is left out and counts as a failure; a failed write ends the list, so the
    patches after it were not sent.
*/
struct PatchWriteOutcome
{
    std::vector<uint32_t> writtenSlots;
    std::string failure;

    bool succeeded() const { return failure.empty(); }
};
