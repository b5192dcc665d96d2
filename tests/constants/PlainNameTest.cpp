#include "constants/PlainName.h"

#include <gtest/gtest.h>

namespace
{
TEST (PlainName, OnlyANameThatStaysInItsFolderIsPlain)
{
    const struct
    {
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
} // namespace
