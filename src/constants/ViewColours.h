#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/*
    Fixed colours of single views. Each view has its own constants even where two share a value, so
    one view's look can change without touching another. Colours a view builds where it paints, and
    juce::Colours, are not here. Built during static initialisation and never changed.
*/

// The four pool panels (Patch Pool, IR Pool, Effect Pool and its info panel)
extern const juce::Colour poolBackgroundColour;
extern const juce::Colour poolTitleBarColour;

// Effect pedal: the display panel, and the light colour of what is drawn inverted on it
extern const juce::Colour pedalDisplayColour;

// Effect list
extern const juce::Colour effectListOddRowColour;
extern const juce::Colour effectListSelectionColour;
extern const juce::Colour effectListDragOverColour;
extern const juce::Colour effectListTextColour;
extern const juce::Colour effectListDimTextColour;

// Patch list; the bank palettes repeat every ten banks
extern const std::array<juce::Colour, 10> patchListEvenRowBankColours;
extern const std::array<juce::Colour, 10> patchListOddRowBankColours;
extern const juce::Colour patchListOddRowColour;
extern const juce::Colour patchListSelectionColour;
extern const juce::Colour patchListDropMarkerColour;
extern const juce::Colour patchListTextColour;
extern const juce::Colour patchListDimTextColour;

// IR list
extern const juce::Colour irListFactoryRowColour;
extern const juce::Colour irListUserRowColour;
extern const juce::Colour irListTextColour;
extern const juce::Colour irListDropMarkerColour;

// Clipboard
extern const juce::Colour clipboardCellColour;
extern const juce::Colour clipboardSelectionColour;
extern const juce::Colour clipboardDropMarkerColour;
extern const juce::Colour clipboardTextColour;
extern const juce::Colour clipboardLoadTextColour;
extern const juce::Colour clipboardOverloadTextColour;

/** The bank colour of patch-list row `row` (zero-based): bank = row / patchesPerBank, palette entry
    bank mod 10, even or odd palette by the row. A device reporting no patches per bank (or a
    negative row) gives bank 0, so the division never fails. */
juce::Colour patchListBankColour (int row, int patchesPerBank);
