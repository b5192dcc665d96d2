// The editor page's device events: each callback hands its work to the message thread, where the
// controller is read afresh.
#include "pages/editor/EditorPageComponent.h"

#include "pages/editor/BWTunerComponent.h"
#include "pages/editor/ColorTunerComponent.h"

void EditorPageComponent::stateChanged()
{
    handOver.post ([this] { handleDeviceState(); });
}

void EditorPageComponent::editingPatchChanged()
{
    handOver.post ([this] { onEditingPatchChanged(); });
}

void EditorPageComponent::effectParamValueChanged (const DevicePatch*)
{
    // The patch passed in is not looked at: the pedals are reloaded whichever patch the change
    // came from.
    handOver.post ([this] { reloadPedals(); });
}

void EditorPageComponent::patchEvent (int code)
{
    if (code == 9)
    {
        // The list hands its own work over.
        patchList.patchListChanged();
        return;
    }
    handOver.post ([this, code] { onPatchEvent (code); });
}

void EditorPageComponent::deviceModeChanged (int mode)
{
    // Mode 2 opens the tuner and mode 3 closes it. Mode 0 passes new readings to a tuner that is
    // open, and other modes do nothing.
    if (mode == 2 || mode == 3)
        handOver.post ([this, mode] { showTuner (mode == 2); });
    else if (mode == 0)
        handOver.post (
            [this]
            {
                // Tested inside the posted job, as the tuner may be closed between the event and
                // the moment the job runs.
                if (tuner != nullptr)
                    tuner->readingsChanged();
            });
}

void EditorPageComponent::patchListChanged()
{
    handOver.post (
        [this]
        {
            // Row and list are both read when the job runs, and the row is checked against the
            // list's size: row 5 of 5 patches leaves the label as it was.
            const int row = selectedRow();
            const auto patches = saving.copyDevicePatches();
            if (row >= 0 && (size_t) row < patches.size())
                nameLabel.setText (juce::String::fromUTF8 (patches[(size_t) row].name.c_str()),
                                   juce::dontSendNotification);
        });
}

void EditorPageComponent::handleDeviceState()
{
    const auto state = status.getState();
    // The tuner is no child the list below hides: whatever takes the link down takes it too, or it
    // would stay alone on the device screen.
    if (state != DeviceState::Connected && tuner != nullptr)
    {
        // showTuner hid the overview when it opened the tuner, so closing the tuner here has to
        // undo that and the button's state as well.
        removeChildComponent (tuner.get());
        tuner.reset();
        overview.setVisible (true);
        tunerButton.setToggleState (false, juce::dontSendNotification);
    }
    if (state == DeviceState::Disconnected)
    {
        overview.setVisible (true);
        tunerButton.setToggleState (false, juce::dontSendNotification);
        repaint();
        refreshFromEditingPatch();
    }
    else if (state == DeviceState::Loading)
        repaint();
    else if (state == DeviceState::Connected)
        refreshFromEditingPatch();

    const bool visible = state == DeviceState::Connected;
    juce::Component* children[] = { &patchList,      &clipboard,    resizerBar.get(), &overview,
                                    &addButton,      &deleteButton, &clipButton,      &saveButton,
                                    &tapButton,      &tunerButton,  &sizeToggle,      &pedalStrip,
                                    &pedalViewport,  &bpmLabel,     &numberLabel,     &nameLabel,
                                    &processorLabel, &levelKnob };
    for (auto* child : children)
        child->setVisible (visible);
    // The loop has just made the overview visible, so hiding it under an open tuner must come
    // after the loop.
    if (visible && tuner != nullptr)
        overview.setVisible (false);
    repaint();
}

void EditorPageComponent::closeStalePicker()
{
    const auto patch = typeChoice.getEditingPatch();
    if (!patch)
        return;
    // The selected pedal is stale when its index lies past the patch's effects or the id there is
    // 1. With 4 effects, a selected pedal at index 4 closes the open modal components.
    for (size_t i = 0; i < pedals.size(); ++i)
        if (pedals[i]->isSelected() && (i >= patch->effectIds.size() || patch->effectIds[i] == 1))
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            return;
        }
}

void EditorPageComponent::endClipMode()
{
    if (overview.getMode() != EffectOverviewComponent::Clip)
        return;
    modesOff();
    overview.setMode (EffectOverviewComponent::Normal);
}

void EditorPageComponent::onEditingPatchChanged()
{
    // Compares the selection the pedals still hold with the patch as it is now, so it runs ahead
    // of the refresh.
    closeStalePicker();
    endClipMode();
    refreshFromEditingPatch();
}

void EditorPageComponent::reloadPedals()
{
    // Two passes, so that the first refresh starts when the last pedal has reloaded its effect.
    for (auto* pedal : pedals)
        pedal->reloadEffect();
    for (auto* pedal : pedals)
        pedal->refresh();
}

void EditorPageComponent::onPatchEvent (int code)
{
    // Runs for any code that gets here, even one the switch ignores. Codes 6 and 11 reach
    // endClipMode a second time, where it returns early because the mode is Normal by then.
    endClipMode();
    const auto patch = typeChoice.getEditingPatch();
    switch (code)
    {
        case 1:
            // The knobs are released before the reload, and also when there is no editing patch.
            for (auto* pedal : pedals)
                pedal->releaseKnobs();
            if (patch)
                reloadPedals();
            break;
        case 2:
            // Set without notification, so that showing the patch's value does not come back as a
            // knob change.
            if (patch)
                levelKnob.setValue ((double) patch->params[7], juce::dontSendNotification);
            break;
        case 3:
        case 16:
            if (patch)
                reloadPedals();
            break;
        case 4:
            if (patch)
                reloadPedals();
            // The tempo comes from the editing object and not from the patch, so the label is
            // updated even without one.
            bpmLabel.setText (bpmText ((int) editing.getGlobalTempo()), juce::dontSendNotification);
            break;
        case 6:
        case 11:
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            onEditingPatchChanged();
            break;
        case 7:
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            patchList.selectCurrentPatch (false);
            break;
        case 8:
            if (patch)
                nameLabel.setText (juce::String::fromUTF8 (patch->name.c_str()), juce::dontSendNotification);
            break;
        default:
            break;
    }
}

void EditorPageComponent::showTuner (bool show)
{
    if (show)
    {
        modesOff();
        overview.setMode (EffectOverviewComponent::Normal);
        overview.setVisible (false);
        // Opening while a tuner is already shown builds a new one. The old one leaves the page
        // before the assignment below destroys it.
        if (tuner != nullptr)
            removeChildComponent (tuner.get());
        if (tunerReadings.isColourTuner())
            tuner = std::make_unique<ColorTunerComponent> (tunerReadings);
        else
            tuner = std::make_unique<BWTunerComponent> (tunerReadings);
        const auto b = overview.getBounds();
        // Inset by 9 at the sides and 2 above and below: an overview of 700 x 100 at (0, 40) gives
        // a tuner of 682 x 96 at (9, 42). The lower bound of 0 covers an overview that has no size
        // yet.
        tuner->setBounds (b.getX() + 9, b.getY() + 2, std::max (0, b.getWidth() - 18),
                          std::max (0, b.getHeight() - 4));
        addAndMakeVisible (*tuner);
        tunerButton.setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        if (tuner != nullptr)
        {
            removeChildComponent (tuner.get());
            tuner.reset();
        }
        // Without a connection the overview stays hidden, in line with handleDeviceState.
        overview.setVisible (status.isConnected());
        tunerButton.setToggleState (false, juce::dontSendNotification);
    }
    repaint();
}
