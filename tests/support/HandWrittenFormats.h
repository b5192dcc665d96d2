#pragma once

#include "support/FixtureBytes.h"
#include "support/FxListBuilder.h"
#include "support/PatchBuilder.h"
#include "support/VfxFileBuilder.h"

/*
    Files of each device format written out byte by byte from the format's layout, with the builder
    calls that must give the same bytes. Parsers are tested on the hand-written bytes; the builders
    are pinned to them.
*/
namespace HandWrittenFormats
{
/** A second-generation patch "Clean" of 180 bytes: slots 0x01000010 (on, spanning the next slot),
    1 and 0; English comment "Hi"; unit 0 parameters 0 = 0x123, 7 = 0xAB, 16 = 1, 18 = 1; patch
    values 0 = 0x7FF, 7 = 0x64, 25 = 0x0FFFFFFF; model mask 0x0000000100000004. */
Bytes patch();
PatchBuilder patchBuilder();

/** A module 0x01000010 "Comp" / "COMP", colour 10 20 30, model 0 at level 3, version 1, a 4-byte
    stand-in icon, parameters "{}", description "ABC", INFO flags 5 and DSP load 0.25. */
Bytes vfxFile();
VfxFileBuilder vfxFileBuilder();

/** Two bytes before the first section; a section of category 1 with "COMP.VF2" ("1.00", favourite,
    installed, 0x01000010); 22 zero bytes; a section of category 2 with two zero bytes and a free
    entry for 0x02000010. */
Bytes fxList();
FxListBuilder fxListBuilder();
} // namespace HandWrittenFormats
