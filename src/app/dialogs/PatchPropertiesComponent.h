#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DevicePatch;

/**
    The content of the "Patch Properties" dialog: the patch's name and comment for editing, within
    what the device stores (10 characters of the name set; a comment of 200 characters of the
    English comment set, or in another language of 200 Shift-JIS bytes), and the list of its effects,
    one line per slot of the device. OK writes the changed texts into the patch (nothing else of it)
    and ends the dialog with 1 when the name or the comment was changed in its editor, else 0; Cancel and
   Escape end it with 0 and leave the patch alone. Outside a dialog window OK changes nothing.

    The caller owns the patch, keeps it alive while the dialog shows and carries a change further.
    The effects come from the patch records' context (PatchContext). Message thread only.
*/
class PatchPropertiesComponent : public juce::Component, private juce::Button::Listener
{
public:
    explicit PatchPropertiesComponent (DevicePatch* patch);
    ~PatchPropertiesComponent() override;

    /** One line per slot up to slotCount: the effect's trimmed name, its name in parentheses on the
        second slot of a two-slot effect, "(n)" for an empty slot or one past the effects. */
    static juce::String buildEffectsText (const DevicePatch& patch, int slotCount);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextEditor& getCommentEditor() { return commentEditor; }
    juce::TextEditor& getEffectsEditor() { return effectsEditor; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }

private:
    void buttonClicked (juce::Button* button) override;

    DevicePatch* patch;
    juce::Label nameLabel;
    juce::Label commentLabel;
    juce::Label effectLabel;
    juce::TextEditor nameEditor;
    juce::TextEditor commentEditor;
    juce::TextEditor effectsEditor;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    /** The texts as the editors showed them at first; OK applies only what differs from them. */
    juce::String shownName;
    juce::String shownComment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPropertiesComponent)
};
