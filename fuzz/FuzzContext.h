#pragma once

#include "catalogue/formats/PatchContext.h"

/** Device answers for the fuzz targets: a connected embedded device, language chosen per input. */
class FuzzContext : public PatchContext
{
public:
    FuzzContext() { PatchContext::setInstance (this); }
    ~FuzzContext() override { PatchContext::setInstance (nullptr); }

    bool isEnglish() const override { return english; }
    uint32_t getMaxEffectUnits() const override { return 11; }

    bool english = true;
};
