/*
 * Checks the Shift-JIS conversion both ways against fixed byte pairs, then with a long input and
 * with input it must refuse. The results are optionals, so the empty case, which must hold a
 * value, is told apart from a failure.
 */
#include "platform/ShiftJis.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* name;
    std::string shiftJis;
    std::string utf8;
};

// Byte strings worked out by hand from the code page 932 table.
const Case cases[] = {
    { "ascii", "Comp 1", "Comp 1" },
    { "backslash and tilde stay themselves", "\x5c\x7e", "\x5c\x7e" },
    { "hiragana a", "\x82\xa0", "\xe3\x81\x82" },
    { "half-width katakana grow threefold", "\xb1\xb2\xb3", "\xef\xbd\xb1\xef\xbd\xb2\xef\xbd\xb3" },
    { "kanji", "\x89\xb9", "\xe9\x9f\xb3" }, // the character for sound
    { "NEC special: circled one", "\x87\x40", "\xe2\x91\xa0" },
    { "empty", "", "" },
};
} // namespace

TEST (ShiftJis, ConvertsBothWaysByTable)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto utf8 = ShiftJis::toUtf8 (c.shiftJis);
        // Ends the test before an empty optional is dereferenced; the remaining cases then do not
        // run.
        ASSERT_TRUE (utf8.has_value());
        EXPECT_EQ (*utf8, c.utf8);

        auto back = ShiftJis::fromUtf8 (c.utf8);
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (*back, c.shiftJis);
    }
}

TEST (ShiftJis, LongHalfWidthTextIsNotCut)
{
    const std::string katakana (5000, '\xb1');
    auto utf8 = ShiftJis::toUtf8 (katakana);
    ASSERT_TRUE (utf8.has_value());
    // Each one-byte katakana becomes three bytes, 5000 * 3 = 15000, so room sized by the input
    // would not do.
    EXPECT_EQ (utf8->size(), 15000u);
    EXPECT_EQ (ShiftJis::fromUtf8 (*utf8), katakana);
}

TEST (ShiftJis, RefusesWhatCannotBeConverted)
{
    EXPECT_FALSE (ShiftJis::toUtf8 ("\x82").has_value());               // lead byte cut short
    // Well-formed UTF-8, but code page 932 has no such character.
    EXPECT_FALSE (ShiftJis::fromUtf8 ("\xf0\x9f\x8e\xb8").has_value()); // a guitar emoji
    EXPECT_FALSE (ShiftJis::fromUtf8 ("\xff\xfe").has_value());         // not UTF-8
}
