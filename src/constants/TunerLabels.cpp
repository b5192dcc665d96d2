#include "constants/TunerLabels.h"

// Built row by row, left to right; an empty cell is an empty text.
const juce::String tunerLabels[tunerLabelRows][tunerLabelColumns]{
    { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "__" },
    { "", "1", "2", "3", "4", "5", "6", "7", "", "", "", "", "__" },
    { "", "HC", "1", "2", "3", "4", "LB", "", "", "", "", "", "__" },
};

const juce::String& tunerLabel (int tunerType, bool isBassDevice, int noteIndex)
{
    static const juce::String none;

    if (noteIndex < 0 || noteIndex >= tunerLabelColumns)
        return none;

    const int row = tunerType == 0 ? 0 : (isBassDevice ? 2 : 1);
    return tunerLabels[row][noteIndex];
}
