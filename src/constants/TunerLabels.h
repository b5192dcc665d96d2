#pragma once

#include <juce_core/juce_core.h>

/*
    The text labels of the tuner display, shared by both tuner looks.
    Rows: 0 note names (chromatic tuner), 1 guitar strings, 2 bass strings.
    Columns: the note index the device reports; 12 means no pitch, shown as "__" in every row.
*/

constexpr int tunerLabelRows = 3;
constexpr int tunerLabelColumns = 13;

extern const juce::String tunerLabels[tunerLabelRows][tunerLabelColumns];

/** The label for the device's tuner type (0 = chromatic, any other = a string tuning), the kind
    of device and the reported note index. An index outside 0 to 12 gives an empty label: the
    index comes from the device and must not reach past the table. */
const juce::String& tunerLabel (int tunerType, bool isBassDevice, int noteIndex);
