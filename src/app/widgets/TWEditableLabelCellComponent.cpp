#include "app/widgets/TWEditableLabelCellComponent.h"

#include "app/widgets/TWCharacterRestrictionFilter.h"
#include "app/widgets/TWInlineEditableTableListBox.h"

namespace
{
constexpr int singleLineLimit = 10;

void copyColourIfSpecified (juce::Label& label, juce::TextEditor& editor, int labelColourId,
                            int editorColourId)
{
    if (label.isColourSpecified (labelColourId) || label.getLookAndFeel().isColourSpecified (labelColourId))
        editor.setColour (editorColourId, label.findColour (labelColourId));
}
} // namespace

TWEditableLabelCellComponent::TWEditableLabelCellComponent (TWInlineEditableTableListBox* table)
    : juce::Label ({}, {})
    , owner (table)
{
    setEditable (false, true, false);
    setColour (juce::Label::textColourId, juce::Colours::black);
}

TWEditableLabelCellComponent::~TWEditableLabelCellComponent() = default;

void TWEditableLabelCellComponent::setRowAndColumn (int newRow, int columnId)
{
    // The table refreshes its cells whenever it updates; the label's setText would throw an open
    // edit away. The same cell keeps its editor; a cell reused for another one commits first.
    if (auto* editor = getCurrentTextEditor())
    {
        if (newRow == row && columnId == column)
            return;
        commit (*editor);
    }

    row = newRow;
    column = columnId;
    setText (owner != nullptr ? owner->getCellText (column, row) : juce::String(),
             juce::dontSendNotification);
}

void TWEditableLabelCellComponent::setMaxLength (int maximumLength)
{
    maxLength = maximumLength;
}

juce::Component* TWEditableLabelCellComponent::rowComponent() const
{
    return owner != nullptr ? owner->getComponentForRowNumber (row) : nullptr;
}

// The row works out the clicked column from the event's position, so it gets the event in its own
// coordinates.
void TWEditableLabelCellComponent::mouseEnter (const juce::MouseEvent& e)
{
    if (auto* r = rowComponent())
        r->mouseEnter (e.getEventRelativeTo (r));
}

void TWEditableLabelCellComponent::mouseExit (const juce::MouseEvent& e)
{
    if (auto* r = rowComponent())
        r->mouseExit (e.getEventRelativeTo (r));
}

void TWEditableLabelCellComponent::mouseDown (const juce::MouseEvent& e)
{
    if (auto* r = rowComponent())
        r->mouseDown (e.getEventRelativeTo (r));
    juce::Component::mouseDown (e);
}

void TWEditableLabelCellComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* r = rowComponent())
        r->mouseDrag (e.getEventRelativeTo (r));
}

void TWEditableLabelCellComponent::mouseUp (const juce::MouseEvent& e)
{
    // Not the label's own mouseUp: a single click must not open the editor.
    if (auto* r = rowComponent())
        r->mouseUp (e.getEventRelativeTo (r));
}

void TWEditableLabelCellComponent::commit (juce::TextEditor& editor)
{
    juce::Label::textEditorReturnKeyPressed (editor);
}

void TWEditableLabelCellComponent::inputAttemptWhenModal()
{
    // The label's own version would go through the Return handling below and add a line instead.
    if (auto* editor = getCurrentTextEditor())
        commit (*editor);
}

juce::TextEditor* TWEditableLabelCellComponent::createEditorComponent()
{
    auto* editor = new juce::TextEditor (getName());
    editor->setPasswordCharacter (0);
    editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    if (maxLength > singleLineLimit)
        editor->setMultiLine (true, true);

    copyAllExplicitColoursTo (*editor);
    copyColourIfSpecified (*this, *editor, juce::Label::textWhenEditingColourId,
                           juce::TextEditor::textColourId);
    copyColourIfSpecified (*this, *editor, juce::Label::backgroundWhenEditingColourId,
                           juce::TextEditor::backgroundColourId);
    copyColourIfSpecified (*this, *editor, juce::Label::outlineWhenEditingColourId,
                           juce::TextEditor::focusedOutlineColourId);
    return editor;
}

void TWEditableLabelCellComponent::textWasEdited()
{
    if (owner != nullptr)
        owner->cellTextEdited (column, row, getText());
}

void TWEditableLabelCellComponent::editorShown (juce::TextEditor* editor)
{
    juce::Label::editorShown (editor);
    if (editor == nullptr)
        return;
    if (auto filter = TWCharacterRestrictionFilter::forLabel (maxLength))
        editor->setInputFilter (filter.release(), true);
}

void TWEditableLabelCellComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    // Also reached when the editor loses the focus: that commits, whatever the length.
    if (getCurrentTextEditor() == nullptr)
        return;
    if (!(hasKeyboardFocus (true) || isCurrentlyBlockedByAnotherModalComponent()))
        commit (editor);
}

void TWEditableLabelCellComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (maxLength <= singleLineLimit)
    {
        commit (editor);
        return;
    }

    if (editor.getHighlightedRegion().isEmpty())
        editor.insertTextAtCaret ("\n");
}
