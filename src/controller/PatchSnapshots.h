#pragma once

#include "catalogue/formats/DevicePatch.h"

#include <deque>
#include <memory>
#include <mutex>

/**
    Copies of patches handed to the delegates. A callback may run on its own thread long after the
    controller rebuilt its patch records, so it gets a copy instead of a pointer into them; every copy
    stays, unchanged (its packed data included), until the keeper goes (the controller keeps it for its
    whole life). A patch equal to the copy kept last is not copied again.

    Threads: any; one internal lock, held only while a copy is compared or stored.
*/
class PatchSnapshots
{
public:
    /** A copy of the patch that stays valid and unchanged for the keeper's life. */
    const DevicePatch* keep (const DevicePatch& patch);

    /** Copies kept. */
    size_t size() const;

private:
    mutable std::mutex lock;
    std::deque<std::unique_ptr<const DevicePatch>> kept;
};
