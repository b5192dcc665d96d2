#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    The content of the IR Pool's "Rename IR" dialog, for an IR or a group: the node's name for
    editing (the characters file names cannot hold are kept out). OK renames the node as one undoable
    step, a new transaction on the undo manager given (the application's one history), and ends the
    dialog with 1; an unchanged name records nothing. Cancel and Escape end it with 0; Return clicks
    OK, also while the field has the focus.

    The component keeps its own handle on the node, so a pool row that goes while the dialog is open
    (its group closed, an undo) leaves nothing dangling; a node taken out of the pool meanwhile is
    renamed harmlessly. Nothing changes before OK. Message thread only; never a delegate.
*/
class IRPropertiesComponent : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr int dialogWidth = 352;
    static constexpr int dialogHeight = 128;

    /** The undo manager outlives the component; a null node gives an empty field and changes
        nothing. */
    IRPropertiesComponent (const juce::ValueTree* node, juce::UndoManager* undoManager);
    ~IRPropertiesComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::Label& getCaption() { return caption; }
    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }

private:
    void buttonClicked (juce::Button* button) override;

    juce::ValueTree node;
    juce::UndoManager* undoManager;
    juce::Label caption;
    juce::TextEditor nameEditor;
    juce::TextButton okButton;
    juce::TextButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRPropertiesComponent)
};
