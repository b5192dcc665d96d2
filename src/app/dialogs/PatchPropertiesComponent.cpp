/*
 * Edits a patch's name and comment through text editors and lists its effects as read-only text.
 * The constructor decodes the stored bytes into the editors and remembers the resulting texts. On
 * OK, buttonClicked writes back only a text that differs from the remembered one and reports
 * through the dialog result whether anything was written. With a null patch the editors stay empty
 * and OK ends with 0.
 */
#include "app/dialogs/PatchPropertiesComponent.h"
#include "app/dialogs/DialogEnding.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/DeviceText.h"
#include "app/widgets/TWCharacterRestrictionFilter.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/formats/DevicePatch.h"
#include "catalogue/formats/PatchContext.h"

namespace
{
const juce::Colour background (28, 32, 38);
const juce::Colour captionText (212, 236, 243);
constexpr int nameLimit = 10;

void setUpCaption (juce::Label& label, const char* text)
{
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (getAppFont (14.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centredRight);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, captionText);
}

// Slots are counted from 0 in the code and from 1 on screen: slot 2 gives "(3)".
juce::String slotLine (int slot)
{
    return "(" + juce::String (slot + 1) + ")\n";
}
} // namespace

PatchPropertiesComponent::PatchPropertiesComponent (DevicePatch* patchToEdit)
    : patch (patchToEdit)
{
    setUpCaption (nameLabel, "Patch Name");
    setUpCaption (commentLabel, "Comment");
    setUpCaption (effectLabel, "Effect");
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (commentLabel);
    addAndMakeVisible (effectLabel);

    okButton.setButtonText (juce::translate ("OK"));
    cancelButton.setButtonText (juce::translate ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    nameEditor.setSelectAllWhenFocused (true);
    // Escape has to get past the name editor to reach keyPressed, which turns it into Cancel.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    nameEditor.setInputRestrictions (nameLimit, TWCharacterRestrictionFilter::nameCharacters);
    addAndMakeVisible (nameEditor);

    commentEditor.setMultiLine (true, true);
    commentEditor.setReturnKeyStartsNewLine (true);
    commentEditor.setSelectAllWhenFocused (true);
    addAndMakeVisible (commentEditor);

    effectsEditor.setMultiLine (true, true);
    effectsEditor.setReadOnly (true);
    addAndMakeVisible (effectsEditor);

    if (patch != nullptr)
    {
        // Set before the filter goes in: the stored texts are shown as they are.
        nameEditor.setText (textFromDeviceBytes (patch->name), false);
        commentEditor.setText (textFromDeviceBytes (patch->comment), false);
        // Read back from the editors, not taken from the decoded bytes, so that OK compares two
        // texts that went through the same editor.
        shownName = nameEditor.getText();
        shownComment = commentEditor.getText();
        // Uses the current PatchContext without a null check, so one must be in place before the
        // dialog is built for a patch.
        effectsEditor.setText (buildEffectsText (*patch, (int) PatchContext::get()->getMaxEffectUnits()),
                               true);
    }

    // release() gives up ownership and the true passes it to the editor, which deletes the filter.
    commentEditor.setInputFilter (TWCharacterRestrictionFilter::forComment().release(), true);
}

PatchPropertiesComponent::~PatchPropertiesComponent() = default;

juce::String PatchPropertiesComponent::buildEffectsText (const DevicePatch& patch, int slotCount)
{
    const auto effects = patch.getUnitEffects();
    juce::String text;
    // Here s counts device slots and e counts effects; they drift apart after a two-slot effect.
    // With four slots and the effects A (two slots) and B, the lines are "A", "(A)", "B" and
    // "(4)": A moves s on by two but e by one, and e then runs past the list at s = 3.
    size_t e = 0;
    for (int s = 0; s < slotCount; ++s, ++e)
    {
        if (e >= effects.size())
        {
            text << slotLine (s);
            continue;
        }

        // Both a null entry and an effect with id 0 count as an empty slot and show the slot
        // number.
        auto* effect = effects[e];
        const auto name = effect != nullptr ? textFromDeviceBytes (effect->getName (true)) : juce::String();
        if (effect == nullptr || effect->effectId == 0)
            text << slotLine (s);
        else
            text << name << "\n";

        // The units are indexed separately from the effects, so their size is checked too. The
        // extra ++s accounts for the second slot this effect takes up.
        if (e < patch.units.size() && patch.units[e].span != 0)
        {
            text << "(" << name << ")\n";
            ++s;
        }
    }
    return text;
}

void PatchPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

bool PatchPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    // Passing null for OK leaves Return untaken, so it does not end the dialog; in the comment
    // editor it starts a new line.
    return clickForDialogKey (key, nullptr, &cancelButton) || juce::Component::keyPressed (key);
}

void PatchPropertiesComponent::resized()
{
    const int h = getHeight();
    nameLabel.setBounds (16, 26, 80, 14);
    commentLabel.setBounds (16, 66, 80, 14);
    effectLabel.setBounds (16, 148, 80, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    commentEditor.setBounds (108, 61, 208, 68);
    effectsEditor.setBounds (108, 143, 208, 145);
    okButton.setBounds (108, h - 42, 44, 26);
    cancelButton.setBounds (198, h - 42, 80, 26);
}

void PatchPropertiesComponent::buttonClicked (juce::Button* button)
{
    // Looked up before any button is handled, since both OK and Cancel need a window to end.
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();
    if (dialog == nullptr)
        return;

    if (button == &cancelButton)
    {
        dialog->exitModalState (0);
        return;
    }

    if (button != &okButton)
        return;

    bool changed = false;
    if (patch != nullptr)
    {
        // Compared with the texts as the editors first showed them: stored bytes that are no valid
        // UTF-8 do not survive the editor unchanged, and must not count as an edit.
        const auto name = nameEditor.getText();
        // Name and comment are checked independently, so editing one leaves the stored bytes of
        // the other exactly as they were.
        if (name != shownName)
        {
            // toStdString produces UTF-8 bytes.
            patch->name = name.toStdString();
            changed = true;
        }

        const auto comment = commentEditor.getText();
        if (comment != shownComment)
        {
            patch->comment = comment.toStdString();
            changed = true;
        }
    }
    // The patch is updated before the dialog ends, so a caller that receives 1 finds the new texts
    // in it.
    dialog->exitModalState (changed ? 1 : 0);
}
