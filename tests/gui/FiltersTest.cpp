// What the character filters let into an editor: the device's name, comment and label sets, limits
// in characters or in Shift-JIS bytes (the selection counting too), and the file-name filter.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/dialogs/PatchPropertiesComponent.h"
#include "app/widgets/BlockCharsEditorFilter.h"
#include "app/widgets/TWCharacterRestrictionFilter.h"
#include "catalogue/formats/DevicePatch.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using Filters = MessageThreadTest;

/** n copies of a text. */
juce::String times (const juce::String& text, int n)
{
    juce::String out;
    // A count of zero or less skips the loop and gives an empty text.
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

// "あ" is two bytes in Shift-JIS, three in UTF-8.
const juce::String fullWidthA = juce::String::fromUTF8 ("\xe3\x81\x82");
const juce::String eAcute = juce::String::fromUTF8 ("\xc3\xa9");
// Like é, this character has no Shift-JIS form, so the Japanese comment cases expect both to be
// dropped from an insertion.
const juce::String emoji = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");

// One editing step, used as the base of the Case structs below so that a whole case can be passed
// to type(). The inner braces in the tables fill these fields in this order, and the case's own
// fields follow.
struct Typing
{
    const char* what;
    juce::String before; // the editor's text
    bool selectAll;      // before the insertion
    juce::String input;  // typed or pasted
    juce::String after;  // the editor's text afterwards
};

// setText does not go through the input filter, so before may hold characters the filter would
// refuse. insertTextAtCaret asks the filter first and removes the selection afterwards, which is
// why a filter still sees the selected text while it decides.
void type (juce::TextEditor& editor, const Typing& step)
{
    editor.setText (step.before, false);
    if (step.selectAll)
        editor.selectAll();
    else
        editor.moveCaretToEnd();
    editor.insertTextAtCaret (step.input);
}
} // namespace

TEST_F (Filters, TheFieldsOfPatchPropertiesByLanguage)
{
    // The expected filter depends on both the field and the language: the name is held to 10
    // characters, the comment to 200 characters in English and to 200 Shift-JIS bytes in Japanese.
    struct Case : Typing
    {
        const char* language;
        bool comment; // else the name
    };
    // Refused characters do not use up the limit: in the Japanese name, あ is dropped first and
    // "ab$%~12345" then fills the 10 places. A character limit cuts the insertion, so 199 + "yz"
    // keeps the y. A byte limit takes all or nothing: 99 * 2 + 2 = 200 is accepted, but with the
    // extra "a" it is 201 and nothing goes in.
    const Case cases[] = {
        { { "an accented letter", "", false, "ab" + eAcute + "c", "abc" }, "en", false },
        { { "the 11th character", "", false, "0123456789X", "0123456789" }, "en", false },
        { { "a name in Japanese", "", false, "ab" + fullWidthA + "$%~12345678", "ab$%~12345" }, "ja", false },
        { { "the dollar in English", "", false, "a$b%c~d", "abcd" }, "en", true },
        { { "a newline", "one", false, "\ntwo", "one\ntwo" }, "en", true },
        { { "the 201st character", times ("x", 199), false, "yz", times ("x", 199) + "y" }, "en", true },
        { { "Japanese up to 200 bytes", times (fullWidthA, 99), false, fullWidthA, times (fullWidthA, 100) },
          "ja",
          true },
        { { "a paste beyond the bytes", times (fullWidthA, 99), false, fullWidthA + "a",
            times (fullWidthA, 99) },
          "ja",
          true },
        // The selection still counts, so the letter is refused; the editor removes the selection.
        { { "a selection at the limit", times (fullWidthA, 100), true, "a", "" }, "ja", true },
        { { "Japanese takes the dollar", "", false, "$%" + fullWidthA, "$%" + fullWidthA }, "ja", true },
        { { "a letter Shift-JIS lacks", "", false, eAcute, "" }, "ja", true },
        { { "a character Shift-JIS lacks", "ok", false, "a" + emoji + "b", "okab" }, "ja", true },
        { { "a newline in Japanese", fullWidthA, false, "\n" + fullWidthA, fullWidthA + "\n" + fullWidthA },
          "ja",
          true },
        { { "typing after such a stored character", "old" + emoji, false, "a", "old" + emoji + "a" },
          "ja",
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + " (" + c.language + ")");
        // Declared before the component so that its constructor already sees the case's language.
        // Destruction runs the other way round: the component goes before the patch it points to,
        // and the language is put back last.
        ScopedLanguage language (c.language);
        DevicePatch patch;
        PatchPropertiesComponent properties (&patch);
        auto& editor = c.comment ? properties.getCommentEditor() : properties.getNameEditor();
        type (editor, c);
        EXPECT_EQ (editor.getText(), c.after);
    }
}

TEST_F (Filters, RestrictionFilterOnItsOwn)
{
    // Tests the filter without a dialog or a language: allowed is the character set, limit the
    // maximum length, and bytes chooses Shift-JIS bytes instead of characters.
    struct Case : Typing
    {
        juce::String allowed;
        int limit;
        bool bytes;
    };
    // An empty set allows any character and a limit of 0 means no limit. With characters, the
    // selected "abcd" makes room and "wxyz" is cut to 3. With bytes, 3 + 2 = 5 exceeds 4, so "de"
    // is refused as a whole rather than cut to "d", while 3 + 1 = 4 still fits.
    const Case cases[] = {
        { { "no set, no limit", "", false, "any " + eAcute + "\"/", "any " + eAcute + "\"/" }, "", 0, false },
        { { "a set without a limit", "", false, "a1b2", "12" }, "0123456789", 0, false },
        { { "the selection makes room for characters", "abcd", true, "wxyz", "wxy" }, "", 3, false },
        { { "no room left", "abc", false, "d", "abc" }, "", 3, false },
        { { "a byte limit refuses the whole insertion", "abc", false, "de", "abc" }, "", 4, true },
        { { "a byte limit reached exactly", "abc", false, "d", "abcd" }, "", 4, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextEditor editor;
        // The true hands the filter to the editor, which deletes it.
        editor.setInputFilter (new TWCharacterRestrictionFilter (c.allowed, c.limit, c.bytes), true);
        type (editor, c);
        EXPECT_EQ (editor.getText(), c.after);
    }
}

TEST_F (Filters, LabelEditorsByLimitAndLanguage)
{
    struct Case
    {
        int limit;
        const char* language;
        bool filtered;
        const juce::String* allowed; // null: any character
        bool bytes;
    };
    // A limit of 0 gives no filter at all. The language matters from 11 upwards: Japanese then
    // accepts any character and counts bytes, while 10 in Japanese and 11 in English keep the
    // label set and count characters.
    const Case cases[] = {
        { 0, "en", false, nullptr, false },
        { 0, "ja", false, nullptr, false },
        { 9, "en", true, &TWCharacterRestrictionFilter::labelCharacters, false },
        { 10, "ja", true, &TWCharacterRestrictionFilter::labelCharacters, false },
        { 11, "en", true, &TWCharacterRestrictionFilter::labelCharacters, false },
        { 11, "ja", true, nullptr, true },
        { 20, "ja", true, nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.limit) + " " + c.language);
        ScopedLanguage language (c.language);
        const auto filter = TWCharacterRestrictionFilter::forLabel (c.limit);
        // An assertion, because the lines below call through the pointer; a mismatch ends the
        // whole test, not just this case.
        ASSERT_EQ (filter != nullptr, c.filtered);
        if (filter == nullptr)
            continue;
        EXPECT_EQ (filter->getAllowedCharacters(), c.allowed != nullptr ? *c.allowed : juce::String());
        EXPECT_EQ (filter->getMaximumLength(), c.limit);
        EXPECT_EQ (filter->countsDeviceBytes(), c.bytes);
    }
}

TEST_F (Filters, TheCharacterSets)
{
    const auto& name = TWCharacterRestrictionFilter::nameCharacters;
    const auto& comment = TWCharacterRestrictionFilter::englishCommentCharacters;
    const auto& label = TWCharacterRestrictionFilter::labelCharacters;

    EXPECT_EQ (label, name + "\n");
    EXPECT_EQ (comment, name.removeCharacters ("$%~") + "\n");
    // Checking the label set covers the other two as well: by the two equalities above, the name
    // and comment sets hold nothing that the label set lacks.
    for (auto c : juce::String ("\"/\\:*?<>|"))
        EXPECT_FALSE (label.containsChar (c)) << (char) c;
}

TEST_F (Filters, FileNameFilterDropsTheNineCharacters)
{
    juce::TextEditor editor;
    editor.setInputFilter (new BlockCharsEditorFilter(), true);

    // The nine characters are removed one by one and their neighbours close up, while spaces, é
    // and あ pass: this filter blocks a list instead of allowing one.
    editor.insertTextAtCaret ("My " + eAcute + "t\\u/d:e*s?\"<x>|  " + fullWidthA);
    EXPECT_EQ (editor.getText(), "My " + eAcute + "tudesx  " + fullWidthA);

    const auto before = editor.getTotalNumChars();
    editor.insertTextAtCaret (times ("long ", 100));
    // 100 copies of the five characters "long " make 500, and all of them must arrive.
    EXPECT_EQ (editor.getTotalNumChars(), before + 500) << "no length limit";
}
