#pragma once

#include "catalogue/formats/FxListEntry.h"

#include <juce_core/juce_core.h>

#include <vector>

/*
    The device's effect list file "FLST_SEQ.VN2": one section per effect category, opened by ">>>"
    and a zero byte followed by a u32 category and zero bytes, closed by "<<<" and a zero byte, with
    26-byte entries in between. The reader keeps the file order and ignores the categories.
*/

/** Every entry with a nonzero effect id, free entries included, in file order. An empty file or
    one without a section gives no entries; an entry cut off by the end of the file is not read. */
std::vector<FxListEntry> parseFxListEntries (const juce::MemoryBlock& file);
