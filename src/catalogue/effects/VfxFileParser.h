#pragma once

#include <juce_core/juce_core.h>

class ErrorReporter;
class VfxEffect;

/*
    The effect module file format ("VFXF"), bytes in, record out.

    A module file is little-endian: the tag "VFXF", at 0x0C the generation mask, 0x10 the model mask,
    0x18 the 64 model levels, 0x58 the version byte, 0x60 the effect id, 0x64 and 0x6F two 11-byte
    names, 0x7A the colour (red, green, blue), 0x84 the icon size N and at 0x88 the BMP icon; then the
    chunks "PRME"/"PRMJ" (parameters as JSON), "TXE1"/"TXJ1" (Shift-JIS description) and "INFO"
    (flags, and the DSP load as a float at data offset 0x10).

    Takes only what it reports to and the language, so that it can be tested and fuzzed alone; any
    thread, no locks.
*/

/** Fills the record from the module bytes, reading the English chunks when english is true and the
    Japanese ones otherwise; with markLoaded the record's loadState becomes loaded. A failure records
    its text on errors and throws std::runtime_error with it, leaving the fields filled up to the
    failing step. A header or icon cut short by the end of the bytes is an invalid file ("Invalid VFX
    file: <path> (<file name>)"); chunk data is read only as far as the bytes go. */
void parseVfxData (ErrorReporter& errors, bool english, const juce::MemoryBlock& data, VfxEffect& effect,
                   bool markLoaded);
