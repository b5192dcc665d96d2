#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TWInlineEditableTableListBox;

/**
    A table cell that shows a text and lets the user edit it in place: a double click opens the
    editor (a single click only selects the row), and a committed edit that changed the text goes to
    the owner's cellTextEdited. Mouse activity is handed to the row underneath, in the row's
    coordinates, so the row highlights, selects, reports its clicks and drags as if the cell were not
    there.

    While the editor is open the input is restricted by the maximum length n (0: no restriction):
    the label set in n characters, or, in a language other than English and for n above 10, any
    character in n bytes of the device's Shift-JIS encoding. Above 10 the editor has several lines
    and Return starts a new line; the edit is then committed by losing the focus or by a click beside
    a modal component, never discarded. Up to 10 Return commits. Escape discards.

    Made by the table model's refreshComponentForCell and owned by the table, which reuses it for
    other rows through setRowAndColumn. The owner outlives it. Message thread only.
*/
class TWEditableLabelCellComponent : public juce::Label
{
public:
    explicit TWEditableLabelCellComponent (TWInlineEditableTableListBox* owner);
    ~TWEditableLabelCellComponent() override;

    /** Shows the owner's text of that cell, without a change notification. While the editor is
        open, the same cell keeps it as it is, and another cell commits the edit first. */
    void setRowAndColumn (int row, int columnId);

    /** Takes effect when the editor is next shown. */
    void setMaxLength (int maximumLength);

    int getRow() const { return row; }
    int getColumnId() const { return column; }
    int getMaxLength() const { return maxLength; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** A click beside a modal component commits the edit. */
    void inputAttemptWhenModal() override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void editorShown (juce::TextEditor* editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

private:
    /** The row component under this cell; null while the row is not on screen. */
    juce::Component* rowComponent() const;

    /** Commits the editor's text as the framework's Return does. */
    void commit (juce::TextEditor& editor);

    TWInlineEditableTableListBox* owner;
    int row = 0;
    int column = 0;
    int maxLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWEditableLabelCellComponent)
};
