/*
 * Compares the shared tables and names with literal copies written out here, so an accidental edit
 * to a constant fails a test. The width tables get the closest look: each is compared entry by
 * entry, then turned into running bit positions and a total. That ties the widths to where the
 * fields lie in a chunk, and the byte sizes are checked from the same sums.
 */
#include "constants/DeviceTables.h"
#include "constants/SettingsKeys.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
// Running sum of the widths, giving the bit at which each field begins: { 9, 9, 7 } gives { 0, 9,
// 18 }. The end of the last field is not in the result, which is why the total is checked
// separately.
std::vector<int> firstBits (const std::vector<int>& widths)
{
    std::vector<int> starts;
    int position = 0;
    for (int width : widths)
    {
        // Stored before the width is added; the other order would give the end of each field
        // instead of its start.
        starts.push_back (position);
        position += width;
    }
    return starts;
}

struct WidthTableCase
{
    const char* chunk;
    // Refers to the table under test, while widths and firstBits below are independent literals to
    // hold against it.
    const std::vector<int>& table;
    std::vector<int> widths;
    std::vector<int> firstBits;
    int totalBits;
};

TEST (DeviceTables, BitWidthTablesMatchTheChunkLayouts)
{
    // Widths and first bits as the chunk layouts list them, field by field.
    const WidthTableCase cases[] = {
        { "EDTB",
          edtbFieldWidths,
          { 1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1 },
          { 0, 1, 30, 42, 54, 66, 78, 90, 98, 106, 114, 126, 134, 142, 150, 162, 170, 178, 186, 187, 188 },
          189 },
        { "PRM2",
          prm2FieldWidths,
          { 11, 11, 11, 11, 11, 11, 11, 8, 4, 4, 4, 4, 4, 12, 11, 11, 11, 11, 11, 22, 5, 5, 8, 8, 8, 28 },
          { 0,   11,  22,  33,  44,  55,  66,  77,  85,  89,  93,  97,  101,
            105, 117, 128, 139, 150, 161, 172, 194, 199, 204, 212, 220, 228 },
          256 },
        { "PPRM",
          pprmFieldWidths,
          { 9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4 },
          { 0, 9, 18, 27, 36, 45, 54, 63, 70, 74, 78, 82 },
          86 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chunk);
        EXPECT_EQ (c.table, c.widths);
        // One wrong width moves the start of every later field, so this shows how far a mistake
        // reaches.
        EXPECT_EQ (firstBits (c.table), c.firstBits);
        EXPECT_EQ (std::accumulate (c.table.begin(), c.table.end(), 0), c.totalBits);
    }

    // An effect slot fits its 24 bytes; the patch-level chunks fill 32 and 11 bytes.
    EXPECT_LE (std::accumulate (edtbFieldWidths.begin(), edtbFieldWidths.end(), 0), 24 * 8);
    // Adding 7 rounds up to whole bytes: 86 bits give 93 / 8 = 11 in integer division.
    EXPECT_EQ ((std::accumulate (pprmFieldWidths.begin(), pprmFieldWidths.end(), 0) + 7) / 8, 11);
}

TEST (DeviceTables, PortSearchStartsWithTheOneDefaultName)
{
    EXPECT_EQ (defaultMidiPortNames, std::vector<std::string>{ "Unknown-test" });
}

TEST (SettingsKeys, KeysAreTheSettingsFileNames)
{
    const std::pair<const juce::String&, const char*> cases[] = {
        { languageKey, "language" },
        { notifyNewAppKey, "notifyNewApp" },
        { notifyNewFirmwareKey, "notifyNewFirmware" },
    };

    for (const auto& [key, expected] : cases)
        EXPECT_EQ (key, juce::String (expected));
}
} // namespace
