/*
 * Lets the user pick a destination slot for a patch and saves to it when OK is clicked. The source
 * slot stays fixed, while Next and Prev move the destination round the device's patch list. That
 * list can change while the dialog is open, so it is fetched afresh for painting and for clicks.
 * When paint sees a new length it schedules handleAsyncUpdate, which enables or disables the
 * buttons through updateButtons.
 */
#include "app/dialogs/SavePatchDialogComponent.h"
#include "app/dialogs/DialogEnding.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "app/widgets/DeviceText.h"
#include "controller/PatchSaving.h"

namespace
{
const juce::Colour background (28, 32, 38);

void setPictures (HSImageButton& button, const juce::String& prefix)
{
    button.setImages (getAppPicture (prefix + "normal.png"), getAppPicture (prefix + "over.png"),
                      getAppPicture (prefix + "down.png"), getAppPicture (prefix + "disabled.png"));
    const auto picture = getAppPicture (prefix + "normal.png");
    // Buttons take half the picture's pixel size: a picture 40 pixels wide makes a button 20 units
    // wide.
    button.setSize (picture.getWidth() / 2, picture.getHeight() / 2);
    // While held down, a button clicks again after 500 ms and then every 250 ms, speeding up to at
    // most one click per 100 ms.
    button.setRepeatSpeed (500, 250, 100);
}

/** The slot's patch name without trailing white space; empty for a slot the list lacks. */
juce::String nameAt (const std::vector<DevicePatch>& patches, int64_t slot)
{
    // The 64-bit signed parameter holds both the unsigned source slot and a negative destination
    // without wrapping, so one check covers both.
    if (slot < 0 || slot >= (int64_t) patches.size())
        return {};
    return textFromDeviceBytes (patches[(size_t) slot].name).trimEnd();
}
} // namespace

SavePatchDialogComponent::SavePatchDialogComponent (PatchSaving& patchSaving, uint32_t slot)
    : saving (patchSaving)
    , sourceSlot (slot)
    , destinationSlot ((int32_t) slot)
    , nextButton ("Next")
    , prevButton ("Prev")
{
    // Next and Prev stay English in every language.
    nextButton.setButtonText ("Next");
    prevButton.setButtonText ("Prev");
    setPictures (nextButton, "save_next_");
    setPictures (prevButton, "save_prev_");
    nextButton.setTopLeftPosition (310, 48);
    prevButton.setTopLeftPosition (310, 32);

    okButton.setButtonText (juce::translate ("OK"));
    cancelButton.setButtonText (juce::translate ("Cancel"));

    for (juce::Button* b : { (juce::Button*) &nextButton, (juce::Button*) &prevButton,
                             (juce::Button*) &okButton, (juce::Button*) &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // Remembers the length the buttons were set up for, so the first paint schedules an update
    // only if the list has changed since.
    paintedCount = saving.copyDevicePatches().size();
    updateButtons (paintedCount);
}

SavePatchDialogComponent::~SavePatchDialogComponent()
{
    // Drops an update that paint may have queued, so it cannot arrive for a destroyed component.
    cancelPendingUpdate();
}

bool SavePatchDialogComponent::updateButtons (size_t count)
{
    // With an empty list no slot is inside, so Next, Prev and OK are all disabled and Cancel
    // remains. The sign is tested first because a negative slot cast to size_t would become a huge
    // number.
    const bool inside = destinationSlot >= 0 && (size_t) destinationSlot < count;
    nextButton.setEnabled (inside);
    prevButton.setEnabled (inside);
    okButton.setEnabled (inside);
    return inside;
}

void SavePatchDialogComponent::handleAsyncUpdate()
{
    // Fetches the length again instead of using paintedCount, as the list may have changed between
    // the paint and this call.
    updateButtons (saving.copyDevicePatches().size());
}

void SavePatchDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);

    // One copy serves the whole paint, so the length check and both names agree with each other.
    const auto patches = saving.copyDevicePatches();
    if (patches.size() != paintedCount)
    {
        // The buttons follow after the paint: changing them from inside it would paint again.
        paintedCount = patches.size();
        triggerAsyncUpdate();
    }

    const auto patchLabel = [this] (uint32_t slot)
    { return juce::translate ("PATCH") + " " + juce::String (saving.getPatchNumberString (slot)); };

    g.setColour (juce::Colours::white);
    g.setFont (getAppFont (15.0f, juce::Font::bold));
    const auto text = [&g] (const juce::String& t, int x, int y)
    { g.drawText (t, x, y, 105, 15, juce::Justification::topRight, true); };

    text (patchLabel (sourceSlot), 32, 28);
    text (nameAt (patches, sourceSlot), 32, 43);
    // getPatchNumberString is given an unsigned slot, so a negative destination gets the bare word
    // without a number.
    text (destinationSlot >= 0 ? patchLabel ((uint32_t) destinationSlot) : juce::translate ("PATCH"), 195,
          28);
    text (nameAt (patches, destinationSlot), 195, 43);

    const auto arrow = getAppPicture ("save_arrow.png");
    g.drawImage (arrow, 155, 32, arrow.getWidth() / 2, arrow.getHeight() / 2, 0, 0, arrow.getWidth(),
                 arrow.getHeight());
}

bool SavePatchDialogComponent::keyPressed (const juce::KeyPress& key)
{
    // Return has no effect while OK is disabled, because JUCE drops a triggered click on a
    // disabled button.
    return clickForDialogKey (key, &okButton, &cancelButton) || juce::Component::keyPressed (key);
}

void SavePatchDialogComponent::resized()
{
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

void SavePatchDialogComponent::buttonClicked (juce::Button* button)
{
    // Handled ahead of the slot check, so the dialog can be cancelled even when the list is empty.
    if (button == &cancelButton)
    {
        endEnclosingDialog (*this, 0);
        return;
    }

    // The list as it is now: it may have shrunk since the buttons were last enabled.
    const auto count = saving.copyDevicePatches().size();
    // Past this point the list has at least one patch and the destination lies inside it, which
    // the wrapping below depends on.
    if (!updateButtons (count))
        return;

    if (button == &nextButton)
    {
        // With 10 patches, Next goes from slot 9 to 0.
        destinationSlot = (size_t) destinationSlot + 1 >= count ? 0 : destinationSlot + 1;
        repaint();
    }
    else if (button == &prevButton)
    {
        // With 10 patches, Prev goes from slot 0 to 9; testing for 0 first keeps the slot from
        // becoming negative.
        destinationSlot = destinationSlot == 0 ? (int32_t) count - 1 : destinationSlot - 1;
        repaint();
    }
    else if (button == &okButton)
    {
        // The dialog may be deleted once it has ended: keep what the saves need.
        auto& saver = saving;
        const int slot = destinationSlot;
        endEnclosingDialog (*this, 1);
        saver.Save (PatchSaving::SaveCommand::saveToSlot, slot);
        saver.Save (PatchSaving::SaveCommand::reloadEditBuffer, slot);
    }
}
