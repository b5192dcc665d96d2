#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    Keeps text typed or pasted into an editor within what the device stores: only the allowed
    characters, and at most a number of characters or of bytes of the device's Shift-JIS encoding.
    Text selected in the editor, which an insertion replaces, still counts against a byte limit, so
    an insertion never depends on what is selected there. Input that does not fit is cut (character
    limit) or refused whole (byte limit); characters outside the set vanish silently, and so do,
    under a byte limit, characters Shift-JIS lacks (the device would refuse the whole text).

    Message thread only, as its editor. The editor owns it (setInputFilter with ownership).
*/
class TWCharacterRestrictionFilter : public juce::TextEditor::InputFilter
{
public:
    /** Patch names. */
    static const juce::String nameCharacters;
    /** Comments in English: no dollar, percent or tilde, but the newline. */
    static const juce::String englishCommentCharacters;
    /** In-place labels: the name set and the newline. */
    static const juce::String labelCharacters;

    /** allowed empty: any character; maximumLength below 1: no limit. */
    TWCharacterRestrictionFilter (const juce::String& allowed, int maximumLength, bool countDeviceBytes);
    ~TWCharacterRestrictionFilter() override = default;

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    /** The user setting "language"; "en" when absent. */
    static juce::String currentLanguage();

    /** A patch comment's filter by the language: English 200 characters of the English comment set,
        any other language any character up to 200 Shift-JIS bytes. */
    static std::unique_ptr<TWCharacterRestrictionFilter> forComment();

    /** An in-place label editor's filter for a limit of n: the label set in n characters in English
        or for n up to 10, else any character in n Shift-JIS bytes. Null for n below 1 (no filter). */
    static std::unique_ptr<TWCharacterRestrictionFilter> forLabel (int n);

    const juce::String& getAllowedCharacters() const { return allowedCharacters; }
    int getMaximumLength() const { return maximumLength; }
    bool countsDeviceBytes() const { return countDeviceBytes; }

private:
    juce::String allowedCharacters;
    int maximumLength;
    bool countDeviceBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWCharacterRestrictionFilter)
};
