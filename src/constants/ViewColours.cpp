/*
 * Defines the colour constants that the pool, effect, patch, IR and clipboard views share, and
 * picks the bank colour of a patch-list row. The values need run-time construction, so a static
 * initialiser in another source file may run before them and must not read them.
 * patchListBankColour reads two of these palettes, one for even rows and one for odd.
 */
#include "constants/ViewColours.h"

// Defined in this order; destroyed at exit in the reverse order.

namespace
{
juce::Colour rgb (juce::uint8 red, juce::uint8 green, juce::uint8 blue)
{
    // This constructor makes the colour fully opaque; a channel above 255 would wrap round, 256
    // becoming 0.
    return juce::Colour (red, green, blue);
}
} // namespace

const juce::Colour poolBackgroundColour = rgb (41, 47, 57);
const juce::Colour poolTitleBarColour = rgb (54, 66, 79);

const juce::Colour pedalDisplayColour = rgb (216, 247, 255);

const juce::Colour effectListOddRowColour = rgb (33, 38, 45);
const juce::Colour effectListSelectionColour = rgb (0, 255, 255);
const juce::Colour effectListDragOverColour = rgb (0, 255, 255);
const juce::Colour effectListTextColour = rgb (255, 255, 255);
const juce::Colour effectListDimTextColour = rgb (153, 153, 153);

// Entry i here and entry i of the odd-row palette colour the same bank, so reorder both together.
const std::array<juce::Colour, 10> patchListEvenRowBankColours{
    rgb (112, 142, 194), rgb (140, 126, 194), rgb (166, 118, 194), rgb (206, 106, 156), rgb (253, 142, 105),
    rgb (253, 186, 105), rgb (208, 233, 115), rgb (121, 193, 115), rgb (105, 178, 179), rgb (104, 165, 179),
};
const std::array<juce::Colour, 10> patchListOddRowBankColours{
    rgb (99, 120, 155),  rgb (123, 113, 159), rgb (138, 105, 157), rgb (165, 97, 131), rgb (210, 135, 110),
    rgb (210, 165, 110), rgb (177, 193, 114), rgb (106, 155, 102), rgb (89, 137, 139), rgb (88, 129, 139),
};
const juce::Colour patchListOddRowColour = rgb (33, 38, 45);
const juce::Colour patchListSelectionColour = rgb (246, 171, 109);
const juce::Colour patchListDropMarkerColour = rgb (246, 171, 109);
const juce::Colour patchListTextColour = rgb (255, 255, 255);
const juce::Colour patchListDimTextColour = rgb (153, 153, 153);

const juce::Colour irListFactoryRowColour = rgb (66, 92, 113);
const juce::Colour irListUserRowColour = rgb (96, 128, 154);
const juce::Colour irListTextColour = rgb (255, 255, 255);
const juce::Colour irListDropMarkerColour = rgb (246, 171, 109);

const juce::Colour clipboardCellColour = rgb (113, 137, 152);
const juce::Colour clipboardSelectionColour = rgb (246, 171, 109);
const juce::Colour clipboardDropMarkerColour = rgb (246, 171, 109);
const juce::Colour clipboardTextColour = rgb (0, 0, 0);
const juce::Colour clipboardLoadTextColour = rgb (51, 64, 75);
// juce::Colours lives in the header as a constant of every file, so it is ready here.
const juce::Colour clipboardOverloadTextColour = juce::Colours::darkred;

juce::Colour patchListBankColour (int row, int patchesPerBank)
{
    // With 4 patches per bank, row 47 is in bank 11, which takes entry 1 of the odd palette, (123,
    // 113, 159).
    const int bank = (row > 0 && patchesPerBank > 0) ? row / patchesPerBank : 0;
    const auto& palette = (row % 2 == 0) ? patchListEvenRowBankColours : patchListOddRowBankColours;
    // bank is never negative here, so the index stays within 0 to 9; the 10 must match the palette
    // size.
    return palette[(size_t) (bank % 10)];
}
