/*
 * Gives both cell hooks harmless defaults, so the table works without overrides: cells get an
 * empty text and edits are dropped.
 */
#include "app/widgets/TWInlineEditableTableListBox.h"

TWInlineEditableTableListBox::TWInlineEditableTableListBox (const juce::String& name,
                                                            juce::TableListBoxModel* model)
    : juce::TableListBox (name, model)
{
}

juce::String TWInlineEditableTableListBox::getCellText (int, int)
{
    return {};
}

void TWInlineEditableTableListBox::cellTextEdited (int, int, const juce::String&) {}
