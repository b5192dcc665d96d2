/*
 * Shows a group's name, child count and optional device, and writes the name back to the ValueTree
 * when OK is clicked. The constructor copies the values into the controls, and buttonClicked
 * compares the edited name with the node's current one. Return and Escape travel from keyPressed
 * through clickForDialogKey to the same buttonClicked. A null group is accepted: the name is
 * empty, the count is 0 and OK just ends the dialog.
 */
#include "app/dialogs/PatchGroupPropertiesComponent.h"
#include "app/dialogs/DialogEnding.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/BlockCharsEditorFilter.h"

namespace
{
const juce::Colour background (28, 32, 38);
const juce::Colour captionText (212, 236, 243);
const juce::Identifier nameProperty ("name");
const juce::Identifier deviceProperty ("device");

void setUpCaption (juce::Label& label, const char* text)
{
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (getAppFont (13.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centredRight);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, captionText);
}
} // namespace

PatchGroupPropertiesComponent::PatchGroupPropertiesComponent (juce::ValueTree* groupNode,
                                                              juce::UndoManager* undo)
    : group (groupNode)
    , undoManager (undo)
{
    // Also carries the null check, so the device block below can use group without testing it
    // again.
    const bool hasDevice = group != nullptr && group->hasProperty (deviceProperty);

    setUpCaption (nameCaption, "Group Name");
    setUpCaption (countCaption, "# Patches");
    addAndMakeVisible (nameCaption);
    addAndMakeVisible (countCaption);

    nameEditor.setText (group != nullptr ? group->getProperty (nameProperty).toString() : juce::String(),
                        false);
    nameEditor.setSelectAllWhenFocused (true);
    // Lets Return and Escape pass from the focused editor up to keyPressed; consumed here, they
    // would not reach the dialog's buttons while the name is being edited.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    // The true hands the filter to the editor, which deletes it.
    nameEditor.setInputFilter (new BlockCharsEditorFilter(), true);
    addAndMakeVisible (nameEditor);

    // Counts direct children only, not nodes nested deeper.
    countValue.setText (juce::String (group != nullptr ? group->getNumChildren() : 0),
                        juce::dontSendNotification);
    countValue.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (countValue);

    if (hasDevice)
    {
        setUpCaption (deviceCaption, "Device");
        addAndMakeVisible (deviceCaption);
        deviceValue.setText (group->getProperty (deviceProperty).toString(), juce::dontSendNotification);
        deviceValue.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (deviceValue);
    }

    okButton.setButtonText (juce::translate ("OK"));
    cancelButton.setButtonText (juce::translate ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
}

PatchGroupPropertiesComponent::~PatchGroupPropertiesComponent() = default;

void PatchGroupPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

bool PatchGroupPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    return clickForDialogKey (key, &okButton, &cancelButton) || juce::Component::keyPressed (key);
}

void PatchGroupPropertiesComponent::resized()
{
    nameCaption.setBounds (6, 26, 90, 14);
    countCaption.setBounds (6, 66, 90, 14);
    // Set for a group without a device too; the label was then not added to the panel, so nothing
    // shows.
    deviceCaption.setBounds (6, 106, 90, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    countValue.setBounds (108, 66, 208, 14);
    deviceValue.setBounds (108, 106, 208, 14);
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

void PatchGroupPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        const auto name = nameEditor.getText();
        if (group != nullptr && name != group->getProperty (nameProperty).toString())
        {
            // Without a new transaction the rename would join the previous one, and a single undo
            // would revert both. With no undo manager the property is still set, but cannot be
            // undone.
            if (undoManager != nullptr)
                undoManager->beginNewTransaction();
            group->setProperty (nameProperty, name, undoManager);
        }
        // Comes last because the component may be gone once its dialog has ended.
        endEnclosingDialog (*this, 1);
    }
    else if (button == &cancelButton)
        endEnclosingDialog (*this, 0);
}
