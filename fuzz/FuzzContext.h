#pragma once

#include "catalogue/formats/PatchContext.h"

#include <memory>

/** Device answers for the fuzz targets: a connected embedded device, language chosen per input.
    One instance, installed on first use for the life of the process (the targets run on one
    thread, so the language may change between inputs). */
class FuzzContext : public PatchContext
{
public:
    static FuzzContext& getInstance()
    {
        static const auto instance = []
        {
            auto context = std::make_shared<FuzzContext>();
            PatchContext::setInstance (context);
            return context;
        }();
        return *instance;
    }

    bool isEnglish() const override { return english; }
    uint32_t getMaxEffectUnits() const override { return 11; }

    bool english = true;
};
