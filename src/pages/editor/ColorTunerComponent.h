#pragma once

#include "pages/editor/TunerComponent.h"

/**
    The colour tuner look: nine meter segments (red, the centre one green) lit by how far the pitch is
    off, with red arrows towards the pitch (both green when exactly in tune), the flat sign for string
    tunings, and the common texts. An offset the device marks as invalid lights nothing.
*/
class ColorTunerComponent : public TunerComponent
{
public:
    explicit ColorTunerComponent (TunerReadings& readings);
    ~ColorTunerComponent() override;

    /** The segment's brightness for a rounded deviation (-50 to 50; outside: 0). */
    static float brightness (int segment, int roundedDeviation);

    void paint (juce::Graphics& g) override;
};
