// The Japanese table against the sources: every text that src/ hands to juce::translate as a literal
// has an entry, and every entry is a text that src/ still writes somewhere (many are passed on
// through tables and translated where they are shown). Both lists are reported whole.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cctype>
#include <iostream>
#include <set>
#include <string>

#ifndef TW_SOURCE_DIR
#error "TW_SOURCE_DIR names the source tree"
#endif

namespace
{
/** Reads one C++ string literal (UTF-8 bytes) starting at the quote at i; i ends after it. False
    when none. */
bool readLiteral (const std::string& text, size_t& i, std::string& out)
{
    // On a false return out is untouched, yet i may have moved: an unclosed literal leaves it at
    // the end of the text.
    if (i >= text.size() || text[i] != '"')
        return false;
    ++i;
    std::string value;
    while (i < text.size() && text[i] != '"')
    {
        auto c = text[i++];
        // The character after a backslash is taken here, so an escaped quote cannot end the loop.
        // Apart from n, t and r it stands for itself, which covers \" and \\.
        if (c == '\\' && i < text.size())
        {
            const auto e = text[i++];
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        }
        value += c;
    }
    if (i >= text.size())
        return false;
    ++i;
    out = value;
    return true;
}

void skipSpace (const std::string& text, size_t& i)
{
    while (i < text.size() && std::isspace ((unsigned char) text[i]))
        ++i;
}

/** Adjacent literals joined, as the compiler joins them. */
bool readJoinedLiterals (const std::string& text, size_t& i, std::string& out)
{
    std::string part;
    if (!readLiteral (text, i, part))
        return false;
    out = part;
    for (;;)
    {
        // j looks ahead past the space, and i follows only once another literal is read, so i ends
        // right behind the last literal.
        auto j = i;
        skipSpace (text, j);
        if (!readLiteral (text, j, part))
            return true;
        out += part;
        i = j;
    }
}

// What scanSource gathers. A literal argument goes into both sets, so translated is a subset of
// written.
struct SourceTexts
{
    std::set<juce::String> translated; // literal arguments of translate and TRANS
    std::set<juce::String> written;    // every literal
};

// Only the character before the word is checked: "mistranslate" is refused, while "translated"
// matches here and is dropped by scanSource, which finds a "d" where it wants a "(".
bool isWordAt (const std::string& text, size_t i, const std::string& word)
{
    return text.compare (i, word.size(), word) == 0 &&
           (i == 0 || !std::isalnum ((unsigned char) text[i - 1]));
}

// Walks the text once, each branch moving i past what it has read. Comments are taken before
// quotes, so a quote in a comment opens no literal, and a "//" inside a string is passed over with
// that string. The sets are added to, not cleared, so that many files can share them.
void scanSource (const std::string& text, SourceTexts& texts)
{
    const auto npos = std::string::npos;
    for (size_t i = 0; i < text.size();)
    {
        const auto c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            i = text.find ('\n', i);
            if (i == npos)
                break;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            i = text.find ("*/", i + 2);
            if (i == npos)
                break;
            i += 2;
            continue;
        }
        // The search for the closing quote starts behind the character itself: at i + 2 for 'a',
        // at i + 3 after a backslash, so that the escaped quote in '\'' is not taken for the end.
        if (c == '\'')
        {
            // A character literal such as '"' is no string.
            const auto end = text.find ('\'', i + 2 + (i + 1 < text.size() && text[i + 1] == '\\' ? 1 : 0));
            if (end == npos)
                break;
            i = end + 1;
            continue;
        }
        if (c == '"')
        {
            // A raw string literal keeps JSON and the like: no text of the interface.
            if (i > 0 && text[i - 1] == 'R')
            {
                const auto open = text.find ('(', i);
                if (open == npos)
                    break;
                const auto delimiter = text.substr (i + 1, open - i - 1);
                const auto end = text.find (")" + delimiter + "\"", open);
                if (end == npos)
                    break;
                // For R"x(raw)x" the delimiter is "x" and end stands at the ")", so 1 + 2
                // characters more lead past the closing quote.
                i = end + delimiter.size() + 2;
                continue;
            }
            std::string literal;
            if (!readJoinedLiterals (text, i, literal))
                break;
            texts.written.insert (juce::String::fromUTF8 (literal.c_str()));
            continue;
        }
        const bool isTranslate = isWordAt (text, i, "translate");
        const bool isTrans = isWordAt (text, i, "TRANS");
        if (isTranslate || isTrans)
        {
            // 9 and 5 are the lengths of "translate" and "TRANS".
            auto j = i + (isTranslate ? 9 : 5);
            skipSpace (text, j);
            if (j < text.size() && text[j] == '(')
            {
                ++j;
                skipSpace (text, j);
                std::string literal;
                if (readJoinedLiterals (text, j, literal))
                {
                    texts.translated.insert (juce::String::fromUTF8 (literal.c_str()));
                    texts.written.insert (juce::String::fromUTF8 (literal.c_str()));
                    i = j;
                    continue;
                }
            }
            // No literal comes first, so only the word is skipped. In translate (x ? "A" : "B")
            // the loop then meets "A" and "B" and puts them in written alone.
            i += isTranslate ? 9 : 5;
            continue;
        }
        ++i;
    }
}

SourceTexts scanSources (const juce::File& folder)
{
    SourceTexts texts;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.cpp;*.h", juce::File::findFiles))
        scanSource (entry.getFile().loadFileAsString().toStdString(), texts);
    return texts;
}

/** The keys of a translation file, unescaped as the table reads them. */
std::set<juce::String> readKeys (const juce::File& file, juce::StringArray& badLines)
{
    std::set<juce::String> keys;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        // Lines that do not begin with a quote are passed over, not reported as bad.
        if (!line.trim().startsWithChar ('"'))
            continue;
        const auto text = line.toStdString();
        size_t i = text.find ('"');
        std::string key, value;
        auto ok = readLiteral (text, i, key);
        skipSpace (text, i);
        ok = ok && i < text.size() && text[i] == '=';
        // A failed step does not leave the line early: ok stays false, and the readers check i
        // against the size even when it has gone past the end.
        ++i;
        skipSpace (text, i);
        ok = ok && readLiteral (text, i, value) && !value.empty();
        if (!ok)
            badLines.add (line);
        else
            keys.insert (juce::String::fromUTF8 (key.c_str()));
    }
    return keys;
}

juce::String listed (const std::set<juce::String>& texts)
{
    juce::StringArray lines;
    // A newline inside a text is shown as \n, so each text keeps to one line of the report.
    for (const auto& t : texts)
        lines.add ("  \"" + t.replace ("\n", "\\n") + "\"");
    return lines.joinIntoString ("\n");
}
} // namespace

TEST (TranslationTable, EveryTranslatedLiteralHasAnEntryAndEveryEntryIsUsed)
{
    const juce::File root (TW_SOURCE_DIR);
    const auto sources = scanSources (root.getChildFile ("src"));
    // A wrong folder would give an empty scan, in which no text could be missing; this stops the
    // test before that passes as success.
    ASSERT_GT (sources.translated.size(), 50u) << "the scan found the sources";

    juce::StringArray badLines;
    const auto keys = readKeys (root.getChildFile ("resources/Localization/strings.trans"), badLines);
    EXPECT_TRUE (badLines.isEmpty()) << "lines the table cannot read:\n" << badLines.joinIntoString ("\n");

    std::set<juce::String> missing, unused;
    for (const auto& text : sources.translated)
        if (keys.count (text) == 0)
            missing.insert (text);
    for (const auto& key : keys)
        if (sources.written.count (key) == 0)
            unused.insert (key);

    EXPECT_TRUE (missing.empty()) << missing.size() << " translated texts without an entry:\n"
                                  << listed (missing);
    EXPECT_TRUE (unused.empty()) << unused.size() << " entries no source writes:\n" << listed (unused);
}

// The scanner itself: what counts as a translated literal and what does not.
TEST (TranslationTable, TheScannerReadsLiteralsAsTheCompilerJoinsThem)
{
    struct Case
    {
        const char* source;
        // Compared as a whole set, so an empty one demands that nothing was taken.
        std::set<juce::String> translated;
    };
    const Case cases[] = {
        { R"(juce::translate ("One"))", { "One" } },
        { "juce::translate (\"Two \"\n    \"lines\")", { "Two lines" } },
        { R"(TRANS ("Say \"hi\"\n"))", { "Say \"hi\"\n" } },
        { R"(juce::translate (name))", {} },
        { R"(// juce::translate ("commented"))", {} },
        { R"(mistranslate ("no"))", {} },
        { R"(juce::translate (R"x(raw)x"))", {} },
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, as scanSource only adds to it.
        SourceTexts texts;
        scanSource (std::string (c.source), texts);
        EXPECT_EQ (texts.translated, c.translated) << c.source;
    }
}
