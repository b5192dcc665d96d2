#include "pages/effect/EffectListRow.h"

#include "catalogue/effects/VfxEffect.h"

EffectListRow EffectListRow::fromEffect (const VfxEffect& effect)
{
    EffectListRow row;
    row.category = (int32_t) (effect.effectId >> 24);
    row.categoryName = effect.secondName;
    row.name = effect.getName (true);
    row.description = effect.description;
    row.dspLoad = effect.dspLoad;
    row.usageCount = effect.usageCount;
    row.favourite = effect.favourite != 0 ? 1 : 0;
    row.installState = (int32_t) effect.installState;
    row.effectId = effect.effectId;
    row.colour = juce::Colour (effect.red, effect.green, effect.blue);
    // getImage caches into the record; the row keeps its own handle to the picture.
    if (auto image = const_cast<VfxEffect&> (effect).icon.getImage())
        row.icon = *image;
    return row;
}

bool EffectListRow::isListed (uint32_t effectId)
{
    // Categories 26, 27 (IR slots), 30 and 31 (on/off units): the bits of 0xCC000000.
    const auto category = effectId >> 24;
    const bool hidden = category < 32 && ((0xCC000000u >> category) & 1u) != 0;
    return effectId != 0 && !hidden;
}
