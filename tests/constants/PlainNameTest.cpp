/*
 * Checks the rules that keep a name from outside within one folder, in three layers. The first
 * test fixes which names count as plain, the second that a cleaned name meets that same rule, and
 * the third that a path built from a hostile-looking name still has the intended folder as its
 * direct parent.
 */
#include "constants/PlainName.h"
#include "constants/PlainChildFile.h"

#include <gtest/gtest.h>

namespace
{
// A tilde is refused only at the start, so "a~b" passes while "~root" does not. Of the names made
// of dots, just "." and ".." are refused; "..." is an ordinary name.
TEST (PlainName, OnlyANameThatStaysInItsFolderIsPlain)
{
    const struct
    {
        // A std::string with an explicit length keeps the zero byte in "a\0b"; a plain C string
        // would end at "a" and pass as plain.
        std::string name;
        bool plain;
    } cases[] = {
        { "RKV-9", true }, { "Module_A.vf2", true }, { "a~b", true },    { ".hidden", true },
        { "...", true },   { "with space", true },   { "", false },      { ".", false },
        { "..", false },   { "~", false },           { "~root", false }, { "~/x", false },
        { "a/b", false },  { "/abs", false },        { "a\\b", false },  { std::string ("a\0b", 3), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isPlainName (c.name), c.plain) << "\"" << c.name << "\"";
}

// Separators and control characters each become one underscore, a leading dot or tilde gets an
// underscore in front, and UTF-8 bytes stay as they are.
TEST (PlainName, AnyNameBecomesOnePlainFileName)
{
    const struct
    {
        std::string name;
        std::string plain;
    } cases[] = {
        { "AC/DC", "AC_DC" },
        { "~x", "_~x" },
        { "..", "_.." },
        { ".x", "_.x" },
        { "", "Patch" },
        { "a\x01"
          "b",
          "a_b" },
        { "a\\b", "a_b" },
        { "Clean 1", "Clean 1" },
        { "a\x7f", "a_" },
        { std::string ("a\0b", 3), "a_b" },
        { "\xe3\x81\x82", "\xe3\x81\x82" },
    };

    for (const auto& c : cases)
    {
        const auto plain = makePlainName (c.name, "Patch");
        EXPECT_EQ (plain, c.plain) << "\"" << c.name << "\"";
        EXPECT_TRUE (isPlainName (plain)) << plain;
    }

    EXPECT_EQ (makePlainName ("", ""), "_");
    // The fallback is cleaned like a name, so "/" cannot slip through as a separator.
    EXPECT_EQ (makePlainName ("", "/"), "_");
}

TEST (PlainName, AChildFileNamedFromOutsideStaysInItsFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("plain");

    for (const auto* name : { "../x", "~", "a/../../b", "", "/etc/passwd", "..", "." })
        EXPECT_EQ (plainChildFile (folder, name, "Clip").getParentDirectory(), folder) << name;

    EXPECT_EQ (plainChildFile (folder, "", "Clip").getFileName(), "Clip");
    // The slash becomes an underscore, giving ".._x", and the leading dot then adds one in front.
    EXPECT_EQ (plainChildFile (folder, "../x", "Clip").getFileName(), "_.._x");
}
} // namespace
