/*
 * Filters each insertion into a text editor in two stages: first by allowed characters, then by a
 * limit counted in characters or in Shift-JIS bytes. The factories forComment() and forLabel()
 * choose the set, the limit and the way of counting from the language setting. They read it when
 * the filter is made, so a later change of language affects new filters only.
 */
#include "app/widgets/TWCharacterRestrictionFilter.h"

#include "catalogue/formats/BinaryFormat.h"
#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"
#include "platform/ShiftJis.h"

namespace
{
constexpr int commentLimit = 200;
constexpr int singleLineLabelLimit = 10;
} // namespace

// The sets are matched character by character, so one not listed is dropped. None of the three
// holds the double quote, asterisk, slash, backslash, colon, question mark, angle brackets or
// vertical bar.
const juce::String TWCharacterRestrictionFilter::nameCharacters =
    " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.";
const juce::String TWCharacterRestrictionFilter::englishCommentCharacters =
    " !#&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.\n";
const juce::String TWCharacterRestrictionFilter::labelCharacters =
    " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.\n";

TWCharacterRestrictionFilter::TWCharacterRestrictionFilter (const juce::String& allowed, int maxLength,
                                                            bool countBytes)
    : allowedCharacters (allowed)
    , maximumLength (maxLength)
    , countDeviceBytes (countBytes)
{
}

juce::String TWCharacterRestrictionFilter::filterNewText (juce::TextEditor& editor,
                                                          const juce::String& newInput)
{
    auto text = newInput;
    if (allowedCharacters.isNotEmpty())
        text = text.retainCharacters (allowedCharacters);

    // Without a limit the Shift-JIS check is skipped as well, even when bytes are to be counted.
    if (maximumLength < 1)
        return text;

    if (countDeviceBytes)
    {
        // The device stores the text in Shift-JIS and refuses a text with a character it lacks,
        // which would throw the whole edit away later: such characters vanish as those outside
        // the allowed set do.
        juce::String storable;
        for (auto c : text)
        {
            const auto one = juce::String::charToString (c);
            if (ShiftJis::fromUtf8 (one.toStdString()).has_value())
                storable += one;
        }
        text = storable;

        // The selection counts too: the device limit must hold whatever the insertion replaces.
        const auto whole = (editor.getText() + text).toStdString();
        // Measured on the encoded text, as one character may take two bytes: with a limit of 20,
        // nine kanji (18 bytes) plus two pasted ones make 22, and the whole insertion is refused.
        const auto deviceBytes = convertShiftJisUtf8 (whole, false);
        if ((int) deviceBytes.size() > maximumLength)
            return {};
        return text;
    }

    // Selected text is about to be replaced, so it frees room: limit 10, 8 characters, 3 of them
    // selected leave 10 - (8 - 3) = 5. Text already over the limit gives a negative room, which is
    // raised to 0.
    const auto room = maximumLength - (editor.getTotalNumChars() - editor.getHighlightedRegion().getLength());
    return text.substring (0, juce::jmax (0, room));
}

juce::String TWCharacterRestrictionFilter::currentLanguage()
{
    if (auto* settings = getAppProperties()->getUserSettings())
        return settings->getValue (languageKey, "en");
    return "en";
}

std::unique_ptr<TWCharacterRestrictionFilter> TWCharacterRestrictionFilter::forComment()
{
    if (currentLanguage() == "en")
        return std::make_unique<TWCharacterRestrictionFilter> (englishCommentCharacters, commentLimit, false);
    // The empty set lets any character through the first stage; the byte count then does the
    // limiting.
    return std::make_unique<TWCharacterRestrictionFilter> (juce::String(), commentLimit, true);
}

std::unique_ptr<TWCharacterRestrictionFilter> TWCharacterRestrictionFilter::forLabel (int n)
{
    if (n < 1)
        return nullptr;
    // With another language than English, n = 10 still uses the label set, while n = 11 counts
    // bytes.
    if (n <= singleLineLabelLimit || currentLanguage() == "en")
        return std::make_unique<TWCharacterRestrictionFilter> (labelCharacters, n, false);
    return std::make_unique<TWCharacterRestrictionFilter> (juce::String(), n, true);
}
