/*
 * Compares the view colours with literal values, so that a changed or swapped constant fails under
 * its own name. The comparisons go through one helper, which also demands full opacity and reports
 * the colour it found. The single colours come first, then the two ten-entry palettes for patch
 * list rows, and last the function that picks from those palettes by row number and bank size.
 */
#include "constants/ViewColours.h"

#include <gtest/gtest.h>

namespace
{
struct Rgb
{
    // The channels are int so that a failure message prints numbers; a byte type would be streamed
    // as characters.
    int red, green, blue;
};

::testing::AssertionResult isOpaqueRgb (const juce::Colour& colour, Rgb expected)
{
    // Alpha counts too: the right red, green and blue at alpha 254 still fail.
    if (colour.getRed() == expected.red && colour.getGreen() == expected.green &&
        colour.getBlue() == expected.blue && colour.getAlpha() == 255)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "is " << colour.toString() << ", expected opaque " << expected.red
                                         << ", " << expected.green << ", " << expected.blue;
}

TEST (ViewColours, EveryViewColourHasItsValue)
{
    // The tuples refer to the constants instead of copying them. The name goes along because
    // several colours share a value, such as 246, 171, 109, and the value alone would not tell
    // which one failed.
    const std::tuple<const char*, const juce::Colour&, Rgb> cases[] = {
        { "poolBackgroundColour", poolBackgroundColour, { 41, 47, 57 } },
        { "poolTitleBarColour", poolTitleBarColour, { 54, 66, 79 } },
        { "pedalDisplayColour", pedalDisplayColour, { 216, 247, 255 } },
        { "effectListOddRowColour", effectListOddRowColour, { 33, 38, 45 } },
        { "effectListSelectionColour", effectListSelectionColour, { 0, 255, 255 } },
        { "effectListDragOverColour", effectListDragOverColour, { 0, 255, 255 } },
        { "effectListTextColour", effectListTextColour, { 255, 255, 255 } },
        { "effectListDimTextColour", effectListDimTextColour, { 153, 153, 153 } },
        { "patchListOddRowColour", patchListOddRowColour, { 33, 38, 45 } },
        { "patchListSelectionColour", patchListSelectionColour, { 246, 171, 109 } },
        { "patchListDropMarkerColour", patchListDropMarkerColour, { 246, 171, 109 } },
        { "patchListTextColour", patchListTextColour, { 255, 255, 255 } },
        { "patchListDimTextColour", patchListDimTextColour, { 153, 153, 153 } },
        { "irListFactoryRowColour", irListFactoryRowColour, { 66, 92, 113 } },
        { "irListUserRowColour", irListUserRowColour, { 96, 128, 154 } },
        { "irListTextColour", irListTextColour, { 255, 255, 255 } },
        { "irListDropMarkerColour", irListDropMarkerColour, { 246, 171, 109 } },
        { "clipboardCellColour", clipboardCellColour, { 113, 137, 152 } },
        { "clipboardSelectionColour", clipboardSelectionColour, { 246, 171, 109 } },
        { "clipboardDropMarkerColour", clipboardDropMarkerColour, { 246, 171, 109 } },
        { "clipboardTextColour", clipboardTextColour, { 0, 0, 0 } },
        { "clipboardLoadTextColour", clipboardLoadTextColour, { 51, 64, 75 } },
        { "clipboardOverloadTextColour", clipboardOverloadTextColour, { 139, 0, 0 } },
    };

    for (const auto& [name, colour, expected] : cases)
        EXPECT_TRUE (isOpaqueRgb (colour, expected)) << name;

    EXPECT_EQ (clipboardOverloadTextColour, juce::Colours::darkred);
}

TEST (ViewColours, PatchListBankPalettes)
{
    // The same index in both arrays means the same bank: even[i] is for its even rows, odd[i] for
    // its odd rows.
    const Rgb even[10] = { { 112, 142, 194 }, { 140, 126, 194 }, { 166, 118, 194 }, { 206, 106, 156 },
                           { 253, 142, 105 }, { 253, 186, 105 }, { 208, 233, 115 }, { 121, 193, 115 },
                           { 105, 178, 179 }, { 104, 165, 179 } };
    const Rgb odd[10] = { { 99, 120, 155 },  { 123, 113, 159 }, { 138, 105, 157 }, { 165, 97, 131 },
                          { 210, 135, 110 }, { 210, 165, 110 }, { 177, 193, 114 }, { 106, 155, 102 },
                          { 89, 137, 139 },  { 88, 129, 139 } };

    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_TRUE (isOpaqueRgb (patchListEvenRowBankColours[i], even[i])) << "even " << i;
        EXPECT_TRUE (isOpaqueRgb (patchListOddRowBankColours[i], odd[i])) << "odd " << i;
    }
}

TEST (ViewColours, PatchListRowTakesItsBankColour)
{
    struct Case
    {
        int row;
        int patchesPerBank;
        Rgb expected;
    };

    // The bank is row / patchesPerBank, wrapping after ten, and the parity of the row itself picks
    // the palette. Row 7 at 4 per bank: 7 / 4 = 1 and odd, so odd entry 1, which is 123, 113, 159.
    // Row 40 gives bank 10, which wraps to 0, and is even, so 112, 142, 194.
    const Case cases[] = {
        { 0, 4, { 112, 142, 194 } }, { 2, 4, { 112, 142, 194 } },  { 1, 4, { 99, 120, 155 } },
        { 3, 4, { 99, 120, 155 } },  { 4, 4, { 140, 126, 194 } },  { 7, 4, { 123, 113, 159 } },
        { 39, 4, { 88, 129, 139 } }, { 40, 4, { 112, 142, 194 } }, { 43, 4, { 99, 120, 155 } },
        { 5, 0, { 99, 120, 155 } }, // no patches per bank: bank 0 rather than a division by zero
        { 6, 0, { 112, 142, 194 } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (isOpaqueRgb (patchListBankColour (c.row, c.patchesPerBank), c.expected))
            << "row " << c.row << ", " << c.patchesPerBank << " per bank";
}
} // namespace
