#pragma once

#include "app/widgets/HSImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class PatchSaving;

/**
    The content of the "Save Changes" dialog: the slot the edited patch comes from, the slot it goes
    to, stepped with Next and Prev (wrapping round the device's patch list, repeating while held), and
    OK, which ends the dialog with 1 and has the device store its edit buffer in the destination and
    read it back (PatchSaving::Save 1, then 2; both wait for the device on the message thread).
    Cancel and Escape end it with 0 and send nothing; Return clicks OK.

    The device's patches are read afresh for every paint and every click, and every slot is checked
    against the list as it is then: the list may shrink, or empty, while the dialog is open. While the
    list is empty or the destination lies outside it, Next, Prev and OK are disabled and do nothing
    (a save to a slot the list lacks would store the edit buffer in the wrong place).

    The saving concern must outlive the component. Message thread only; never a delegate.
*/
class SavePatchDialogComponent : public juce::Component,
                                 public juce::Button::Listener,
                                 private juce::AsyncUpdater
{
public:
    SavePatchDialogComponent (PatchSaving& saving, uint32_t slot);
    ~SavePatchDialogComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    uint32_t getSourceSlot() const { return sourceSlot; }
    int32_t getDestinationSlot() const { return destinationSlot; }

    HSImageButton& getNextButton() { return nextButton; }
    HSImageButton& getPrevButton() { return prevButton; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }

private:
    /** Whether the destination lies inside a list of count patches; enables the three buttons by it. */
    bool updateButtons (size_t count);
    void handleAsyncUpdate() override;

    PatchSaving& saving;
    uint32_t sourceSlot;
    int32_t destinationSlot;
    HSImageButton nextButton;
    HSImageButton prevButton;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    /** The list's size at the last paint. */
    size_t paintedCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePatchDialogComponent)
};
