#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Keeps the nine characters that file names cannot hold (\ / : * ? " < > |) out of typed or pasted
    text; every other character, spaces and non-ASCII letters included, passes, and there is no length
    limit. Names edited with it become file and group names. Message thread only, as its editor.
*/
class BlockCharsEditorFilter : public juce::TextEditor::InputFilter
{
public:
    /** The characters removed. */
    static const juce::String blockedCharacters;

    BlockCharsEditorFilter() = default;
    ~BlockCharsEditorFilter() override = default;

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockCharsEditorFilter)
};
