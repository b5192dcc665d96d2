/*
 * Builds a small form from a caption, a text field filled from the node and two buttons at fixed
 * places. keyPressed offers each key to clickForDialogKey together with the two buttons, and the
 * mouse reaches the same buttons, so buttonClicked is the one place that writes the node and ends
 * the dialog. Until then the typed text lives only in the field.
 */
#include "libraries/irpool/IRPropertiesComponent.h"

#include "app/dialogs/DialogEnding.h"
#include "app/widgets/AppFont.h"
#include "app/widgets/BlockCharsEditorFilter.h"

namespace
{
const juce::Colour background (28, 32, 38);
const juce::Colour captionText (212, 236, 243);
const juce::Identifier nameProperty ("name");
} // namespace

IRPropertiesComponent::IRPropertiesComponent (const juce::ValueTree* nodeToRename, juce::UndoManager* undo)
    : node (nodeToRename != nullptr ? *nodeToRename : juce::ValueTree())
    , undoManager (undo)
{
    caption.setText (juce::translate ("Name"), juce::dontSendNotification);
    caption.setFont (getAppFont (13.0f, juce::Font::bold));
    caption.setJustificationType (juce::Justification::centredRight);
    caption.setEditable (false, false, false);
    caption.setColour (juce::Label::textColourId, captionText);
    addAndMakeVisible (caption);

    // A null node was stored as an invalid tree, whose missing name reads as empty text. The false
    // keeps the editor from sending a change message.
    nameEditor.setText (node.getProperty (nameProperty).toString(), false);
    nameEditor.setSelectAllWhenFocused (true);
    // The field has to let both keys through, or they would stop there and never reach keyPressed.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    // The true hands the filter to the editor, which then deletes it.
    nameEditor.setInputFilter (new BlockCharsEditorFilter(), true);
    addAndMakeVisible (nameEditor);

    okButton.setButtonText (juce::translate ("OK"));
    cancelButton.setButtonText (juce::translate ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    setSize (dialogWidth, dialogHeight);
}

IRPropertiesComponent::~IRPropertiesComponent() = default;

void IRPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

bool IRPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    return clickForDialogKey (key, &okButton, &cancelButton) || juce::Component::keyPressed (key);
}

void IRPropertiesComponent::resized()
{
    caption.setBounds (6, 26, 90, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

void IRPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        const auto name = nameEditor.getText();
        if (node.isValid() && name != node.getProperty (nameProperty).toString())
        {
            // A fresh transaction keeps the rename from joining the edit before it, so one undo
            // takes back just the name.
            if (undoManager != nullptr)
                undoManager->beginNewTransaction();
            node.setProperty (nameProperty, name, undoManager);
        }
        endEnclosingDialog (*this, 1);
    }
    else if (button == &cancelButton)
        endEnclosingDialog (*this, 0);
}
