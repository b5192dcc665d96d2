#pragma once

#include "pages/editor/TunerComponent.h"

/**
    The monochrome tuner look: a row of blocks around three centre pieces, the offset byte used as a
    position from 0 to 14 (7 in tune), indicators on the side the pitch lies, the flat sign for string
    tunings and the common texts, all in one dark colour.
*/
class BWTunerComponent : public TunerComponent
{
public:
    explicit BWTunerComponent (TunerReadings& readings);
    ~BWTunerComponent() override;

    void paint (juce::Graphics& g) override;
};
