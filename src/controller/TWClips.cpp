#include "controller/TW.h"

#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchData.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/Utilities.h"
#include "platform/StagedFile.h"

namespace
{
constexpr uint32_t invalidId = 0xFFFFFFFF;
constexpr uint32_t secondSlotId = 1;

/** The slot position of unit k: each unit before it takes one slot, or two when it spans. */
uint32_t slotPosition (const DevicePatch& patch, size_t unit)
{
    uint32_t position = 0;
    for (size_t i = 0; i < unit && i < patch.units.size(); ++i)
        position += 1u + patch.units[i].span;
    return position;
}
} // namespace

ServerModelInfo* TW::catalogueModel() const
{
    return server.findModelById (getDeviceId());
}

bool TW::effectSuitsDevice (const VfxEffect& effect) const
{
    const auto device = withModel ([] (const ControllerModel& m) { return m.globals.effectCompatibility; });
    return isVersionCompatible (effect.compatibility, device);
}

juce::File TW::writeClipFile (juce::File file, const ClipData& clip)
{
    const auto bytes = clip.toBytes();
    StagedFile staged (file);
    auto* out = staged.open();
    if (out == nullptr || !out->write (bytes.getData(), bytes.getSize()) ||
        !staged.finish ((juce::int64) bytes.getSize()) || !staged.commit())
    {
        debugLog ("ERROR writing clip file %s", file.getFullPathName().toRawUTF8());
        return {};
    }
    return file;
}

juce::File TW::createClipFromEditingPatch (juce::File file, const std::string& name, uint8_t firstUnit,
                                           uint8_t endUnit)
{
    const auto editing = getEditingPatch();
    if (!editing.has_value() || editing->rawData == nullptr)
        return {};
    const auto& patch = *editing;

    const auto unitCount = patch.units.size();
    const auto firstUnitIndex = std::min<size_t> (firstUnit, unitCount);
    const auto endUnitIndex = std::min<size_t> (endUnit, unitCount);
    const auto first = slotPosition (patch, firstUnitIndex);
    const auto end = slotPosition (patch, endUnitIndex);

    ClipData clip;
    clip.generationMask = patch.compatibility.generationMask;
    clip.modelMask = patch.compatibility.modelMask;
    clip.name = name;

    const auto& data = *patch.rawData;
    uint32_t size = 0, offset = 0;
    if (findPatchChunk (data, chunkTag ("EDTB"), &size, &offset) != nullptr && patch.slotCount != 0)
    {
        const size_t recordSize = size / patch.slotCount;
        const size_t held = std::min<uint64_t> (size, data.getSize() - offset);
        const auto* bytes = static_cast<const uint8_t*> (data.getData()) + offset;
        for (size_t s = first; s < end; ++s)
        {
            // A record the data does not hold whole is cut, never read past the block.
            const auto from = std::min (held, s * recordSize);
            const auto to = std::min (held, (s + 1) * recordSize);
            clip.slotRecords.emplace_back (bytes + from, to - from);
        }
    }
    else
        for (size_t s = first; s < end; ++s)
            clip.slotRecords.emplace_back();

    for (size_t i = firstUnitIndex; i < endUnitIndex; ++i)
    {
        clip.effectIds.push_back (patch.units[i].effectId);
        if (patch.units[i].span != 0)
            clip.effectIds.push_back (secondSlotId);
    }

    return writeClipFile (file, clip);
}

bool TW::readClipFile (const juce::File& file, ClipData* out)
{
    if (out == nullptr || !file.existsAsFile())
        return false;
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || data.getSize() == 0)
        return false;
    if (!ClipData::fromBytes (data, *out))
    {
        debugLog ("ERROR reading clip file %s : malformed", file.getFullPathName().toRawUTF8());
        return false;
    }

    auto* model = catalogueModel();
    if (model == nullptr)
        return true;
    for (const auto id : out->effectIds)
    {
        if (id == secondSlotId)
            continue;
        if (auto* effect = model->effects.findById (id, 0, false))
            out->effects.push_back (effect);
        else if (id == 0)
            out->effects.push_back (getBypassEffect());
        else if (id == invalidId)
            out->effects.push_back (getInvalidEffect());
    }
    return true;
}

bool TW::clipHasIncompatibleEffects (const ClipData& clip) const
{
    const auto device = withModel ([] (const ControllerModel& m) { return m.globals.patchCompatibility; });
    if ((clip.generationMask & device.generationMask) == 0 || (clip.modelMask & device.modelMask) == 0)
        return true;

    for (const auto* effect : clip.effects)
    {
        if (effect == nullptr || effect->effectId == 0)
            continue;
        if (effect->effectId == invalidId || !effectSuitsDevice (*effect))
            return true;
    }
    return false;
}

bool TW::isClipCompatible (const ClipData& clip) const
{
    if (clipHasIncompatibleEffects (clip))
        return false;
    const auto editing = getEditingPatch();
    if (!editing.has_value())
        return false;
    if (clip.effects.empty() || editing->slotCount == 0)
        return true;

    for (const auto* effect : clip.effects)
    {
        if (effect == nullptr)
            continue;
        for (uint32_t s = 0; s < editing->slotCount; ++s)
            if (!canPlaceEffectInUnit (effect->effectId, (uint8_t) s))
                return false;
    }
    return true;
}

bool TW::canPlaceEffectInUnit (uint32_t effectId, uint8_t slot) const
{
    if (effectId == invalidId)
        return false;
    // A copy: the patch's queries ask PatchContext, whose answers take the model lock.
    const auto editing = getEditingPatch();
    if (!editing.has_value())
        return false;
    const auto& patch = *editing;
    const bool embedded = isEmbedded();

    if (slot >= patch.effectIds.size())
    {
        const size_t limit = embedded ? 11 : 9;
        if (getState() != DeviceState::Connected || patch.effectIds.size() >= limit)
            return false;
    }

    const auto current = slot < patch.effectIds.size() ? DevicePatch::categoryOf (patch.effectIds[slot]) : 0u;
    const auto category = DevicePatch::categoryOf (effectId);

    if (category == 0x1A)
        return !patch.testUnitCategory1A (slot, effectId);
    if (category == current)
        return category != 0x0B || !patch.testUnitCategory0B (slot);
    if (category == 0x0B)
        return !patch.testCategory0BFlags();
    if (category == 0x1F)
        return patch.params[5] == 0;
    if (category == 0x1E)
        return patch.params[6] == 0;
    if (category == 0x04 && embedded)
    {
        const auto unit = patch.firstFlaggedUnit();
        // A slot past the ids holds nothing.
        return unit < 0 || (size_t) unit >= patch.effectIds.size() || patch.effectIds[(size_t) unit] == 0;
    }
    return true;
}
