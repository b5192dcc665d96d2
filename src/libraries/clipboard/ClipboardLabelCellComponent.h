#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ClipboardComponent;

/**
    The Clipboard's in-place name editor: a label over the name cell of one row, edited on a double
    click, limited to maxLength characters of the set a clip name may hold. The finished text goes to
    ClipboardComponent::renameItem; the label hides itself when its editor closes. Mouse events on it
    go on to the row underneath, so that selecting and dragging work through it. Message thread only.
*/
class ClipboardLabelCellComponent : public juce::Label
{
public:
    /** The characters a clip name may hold. */
    static const char* const allowedCharacters;

    explicit ClipboardLabelCellComponent (ClipboardComponent& owner);
    ~ClipboardLabelCellComponent() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    ClipboardComponent* owner;
    int row = -1;
    int columnId = 0;
    /** 0: no limit. */
    int maxLength = 0;

protected:
    void textWasEdited() override;
    void editorShown (juce::TextEditor* editor) override;
    void editorAboutToBeHidden (juce::TextEditor* editor) override;

private:
    /** The row's component under the label, or null. */
    juce::Component* rowComponent() const;
};
