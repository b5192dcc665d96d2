#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    The content of the "Patch Group Properties" dialog: a Patch Pool group's name for editing (the
    characters file names cannot hold are kept out), its number of patches and, for a group that has
    a "device" property, the device. OK renames the group as one undoable step, a new transaction on
    the undo manager given (the application's one history), and ends the dialog with 1; an unchanged
    name records nothing. Cancel and Escape end it with 0; Return clicks OK.

    The group node belongs to the pool and the undo manager to the application; both outlive the
    component. Nothing changes before OK. Message thread only; never a delegate.
*/
class PatchGroupPropertiesComponent : public juce::Component, public juce::Button::Listener
{
public:
    PatchGroupPropertiesComponent (juce::ValueTree* group, juce::UndoManager* undoManager);
    ~PatchGroupPropertiesComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::Label& getCountValue() { return countValue; }
    juce::Label& getDeviceValue() { return deviceValue; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }

private:
    juce::ValueTree* group;
    juce::UndoManager* undoManager;
    juce::Label nameCaption;
    juce::Label countCaption;
    juce::Label deviceCaption;
    juce::TextEditor nameEditor;
    juce::Label countValue;
    juce::Label deviceValue;
    juce::TextButton okButton;
    juce::TextButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGroupPropertiesComponent)
};
