/*
 * Checks decodeTunerOffset over its coded byte range, at the exact centre, and where there is no
 * reading.
 */
#include "catalogue/formats/TunerOffset.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TunerOffset, DecodesTheCodedScale)
{
    // Steps are 1 outside 51 to 77, 0.1 nearer in and 0.02 around 64: 63 gives (63 - 64) / 50 =
    // -0.02, and 100 gives 100 - 77 = 23.
    const std::pair<int, float> cases[] = {
        { 1, -50.0f },  { 25, -26.0f }, { 50, -1.0f },  { 51, -0.9f },  { 55, -0.5f }, { 59, -0.1f },
        { 60, -0.08f }, { 63, -0.02f }, { 65, 0.02f },  { 68, 0.08f },  { 69, 0.1f },  { 73, 0.5f },
        { 77, 0.9f },   { 78, 1.0f },   { 100, 23.0f }, { 126, 49.0f },
    };
    for (const auto& [byte, offset] : cases)
        EXPECT_NEAR (decodeTunerOffset (true, (uint8_t) byte), offset, 1e-6f) << byte;
}

TEST (TunerOffset, CentreIsExactlyZero)
{
    EXPECT_EQ (decodeTunerOffset (true, 64), 0.0f);
    // Needed because -0.0f also compares equal to 0.0f.
    EXPECT_FALSE (std::signbit (decodeTunerOffset (true, 64)));
}

TEST (TunerOffset, NoReadingIsNaN)
{
    for (int byte : { 0, 127, 128, 255 })
        EXPECT_TRUE (std::isnan (decodeTunerOffset (true, (uint8_t) byte))) << byte;

    for (int byte = 0; byte < 256; ++byte)
        EXPECT_TRUE (std::isnan (decodeTunerOffset (false, (uint8_t) byte))) << byte;
}
