#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A table whose text cells the user edits in place (TWEditableLabelCellComponent): it supplies the
    text an editable cell shows and is told of every committed edit. Subclasses answer both; the base
    shows empty cells and ignores edits. Message thread only, as the table.
*/
class TWInlineEditableTableListBox : public juce::TableListBox
{
public:
    TWInlineEditableTableListBox (const juce::String& name, juce::TableListBoxModel* model);
    ~TWInlineEditableTableListBox() override = default;

    /** The text an editable cell shows. */
    virtual juce::String getCellText (int columnId, int row);

    /** The user committed an edit that changed the cell's text; called once per commit. */
    virtual void cellTextEdited (int columnId, int row, const juce::String& text);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWInlineEditableTableListBox)
};
