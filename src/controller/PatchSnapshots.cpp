/*
 * Keeps private copies of patches under one mutex and returns raw pointers to them, comparing each
 * incoming patch with the newest copy first.
 */
#include "controller/PatchSnapshots.h"

namespace
{
bool sameData (const std::shared_ptr<juce::MemoryBlock>& a, const std::shared_ptr<juce::MemoryBlock>& b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    // Compares contents, since a kept copy owns its own block and its pointer would never match
    // the live one.
    return *a == *b;
}

bool samePatch (const DevicePatch& a, const DevicePatch& b)
{
    return a.index == b.index && a.changed == b.changed && a.slotCount == b.slotCount && a.name == b.name &&
           a.comment == b.comment && a.missingEffectIds == b.missingEffectIds && a.effectIds == b.effectIds &&
           a.units == b.units && a.params == b.params && a.compatibility == b.compatibility &&
           sameData (a.rawData, b.rawData);
}
} // namespace

const DevicePatch* PatchSnapshots::keep (const DevicePatch& patch)
{
    std::lock_guard<std::mutex> guard (lock);
    // Looks at the newest copy alone, so the sequence A, B, A stores three copies.
    if (!kept.empty() && samePatch (*kept.back(), patch))
        return kept.back().get();

    // The packed data too: the live record changes its block in place when a name is stored.
    auto copy = std::make_unique<DevicePatch> (patch);
    if (copy->rawData != nullptr)
        copy->rawData = std::make_shared<juce::MemoryBlock> (*copy->rawData);
    // The deque holds pointers, so growing it never moves a patch already handed out.
    kept.push_back (std::move (copy));
    return kept.back().get();
}

size_t PatchSnapshots::size() const
{
    std::lock_guard<std::mutex> guard (lock);
    return kept.size();
}
