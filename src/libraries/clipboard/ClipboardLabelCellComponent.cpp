/*
 * Keeps a label over a row's name while it is edited and passes its mouse events down to that row.
 * The row's component is looked up by number for each event and never stored, so a row the table
 * has reused for another number is not hit by mistake. Positions are converted to the row's own
 * coordinates first. Edited text goes to the owner's renameItem, which does the file work.
 */
#include "libraries/clipboard/ClipboardLabelCellComponent.h"

#include "libraries/clipboard/ClipboardComponent.h"

const char* const ClipboardLabelCellComponent::allowedCharacters =
    " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.";

ClipboardLabelCellComponent::ClipboardLabelCellComponent (ClipboardComponent& list)
    : owner (&list)
{
}

ClipboardLabelCellComponent::~ClipboardLabelCellComponent() = default;

juce::Component* ClipboardLabelCellComponent::rowComponent() const
{
    // Null too while the row is scrolled out of view; the mouse handlers then drop the event.
    return owner != nullptr ? owner->getComponentForRowNumber (row) : nullptr;
}

void ClipboardLabelCellComponent::mouseEnter (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseEnter (e.getEventRelativeTo (target));
}

void ClipboardLabelCellComponent::mouseExit (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseExit (e.getEventRelativeTo (target));
}

void ClipboardLabelCellComponent::mouseDown (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseDown (e.getEventRelativeTo (target));
}

void ClipboardLabelCellComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseDrag (e.getEventRelativeTo (target));
}

void ClipboardLabelCellComponent::mouseUp (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseUp (e.getEventRelativeTo (target));
}

void ClipboardLabelCellComponent::textWasEdited()
{
    if (owner != nullptr)
        owner->renameItem (columnId, row, getText());
}

void ClipboardLabelCellComponent::editorShown (juce::TextEditor* editor)
{
    // With maxLength 0 neither the length nor the character set is restricted.
    if (editor != nullptr && maxLength > 0)
        editor->setInputRestrictions (maxLength, allowedCharacters);
}

void ClipboardLabelCellComponent::editorAboutToBeHidden (juce::TextEditor*)
{
    setVisible (false);
}
