/*
 * Checks the tuner labels in two stages, then the fixed names used for impulse response files,
 * nodes and drags. The label table is compared cell by cell first, so a failure in the lookup test
 * that follows points at the choice of row or at the index check rather than at the table's text.
 */
#include "constants/IRNames.h"
#include "constants/TunerLabels.h"

#include <gtest/gtest.h>

namespace
{
TEST (TunerLabels, TableHoldsNoteAndStringLabels)
{
    // The bounds come from the constants under test, so a table here with more rows or columns
    // than they allow does not compile.
    const char* expected[tunerLabelRows][tunerLabelColumns] = {
        { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "__" },
        { "", "1", "2", "3", "4", "5", "6", "7", "", "", "", "", "__" },
        { "", "HC", "1", "2", "3", "4", "LB", "", "", "", "", "", "__" },
    };

    for (int row = 0; row < tunerLabelRows; ++row)
        for (int column = 0; column < tunerLabelColumns; ++column)
            EXPECT_EQ (tunerLabels[row][column], juce::String (expected[row][column]))
                << "row " << row << ", column " << column;
}

// Type 0 reads the note row for guitar and bass alike. Types 1 and 4 on a guitar read the numbered
// row, and type 7 on a bass reads the row with HC and LB. An index outside the columns, such as
// -1, 13 or 200, gives an empty label instead of reading past the table.
TEST (TunerLabels, LabelFollowsTunerTypeDeviceKindAndNoteIndex)
{
    struct Case
    {
        int tunerType;
        bool bass;
        int noteIndex;
        const char* expected;
    };

    // For example, { 7, true, 6 } picks row 2, column 6, which is "LB"; index 12 is the last
    // column and holds "__" in all three rows.
    const Case cases[] = {
        { 0, false, 3, "C" },   { 0, false, 11, "G#" }, { 0, false, 12, "__" }, { 0, true, 0, "A" },
        { 1, false, 7, "7" },   { 1, false, 0, "" },    { 1, false, 8, "" },    { 4, false, 1, "1" },
        { 7, true, 1, "HC" },   { 7, true, 6, "LB" },   { 7, true, 7, "" },     { 7, true, 12, "__" },
        { 1, false, 12, "__" }, { 0, false, 13, "" },   { 0, false, -1, "" },   { 7, true, 200, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tunerLabel (c.tunerType, c.bass, c.noteIndex), juce::String (c.expected))
            << "type " << c.tunerType << (c.bass ? " bass" : " guitar") << ", index " << c.noteIndex;
}

TEST (IRNames, NamesAreThePoolFileNodeAndDragNames)
{
    const std::pair<const juce::String&, const char*> cases[] = {
        { irPoolFileName, "IRPool.db" },
        { irNodeType, "IR" },
        { irGroupNodeType, "IRGroup" },
        { irPoolItemDragDescription, "IRPoolItem" },
        { irPoolGroupDragDescription, "IRPoolGroup" },
        { wavFileExtension, ".wav" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (name, juce::String (expected)); // exact, capitalisation included
}

// The constant is lower case, and JUCE ignores case when it compares extensions. Only the path
// text is examined, so the files need not exist.
TEST (IRNames, WavExtensionMatchesWithoutRegardToCase)
{
    EXPECT_TRUE (juce::File ("/tmp/Room.WAV").hasFileExtension (wavFileExtension));
    EXPECT_TRUE (juce::File ("/tmp/Hall.wav").hasFileExtension (wavFileExtension));
    EXPECT_FALSE (juce::File ("/tmp/notes.txt").hasFileExtension (wavFileExtension));
}
} // namespace
