#pragma once

#include "app/widgets/HSImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DeviceStatus;
class EffectPoolComponent;

/**
    The information panel under the Effect Pool: for the effect selected in the pool, its name with
    its category, its description and version, and "Load to Device", which loads the pool's whole
    selection. The button is enabled only for an effect the device can take and does not have
    (deleted from it, or never on it).

    The effect is looked up in the connected model's catalogue (a copy of its list) each time it is
    shown; an id the catalogue does not have leaves the panel as it was. Names and texts are UTF-8.
    Message thread only.
*/
class EffectPoolInfoComponent : public juce::Component, private juce::Button::Listener
{
public:
    /** owner may be null (nothing is loaded then); it must outlive the panel otherwise. */
    EffectPoolInfoComponent (DeviceStatus& status, EffectPoolComponent* owner);
    ~EffectPoolInfoComponent() override;

    /** Shows the catalogue's effect with the id, or nothing for -1. */
    void showEffect (int effectId);

    /** Shows the stored effect again while the owner still has it selected, else nothing. */
    void refresh();

    int getShownEffectId() const { return shownEffectId; }
    const juce::String& getTitle() const { return title; }
    juce::Label& getDescriptionLabel() { return description; }
    juce::Label& getVersionLabel() { return version; }
    HSImageButton& getLoadButton() { return loadButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The picture names of the load button, normal, over, down and disabled. */
    static const char* const loadButtonPictures[4];

private:
    void buttonClicked (juce::Button* button) override;

    DeviceStatus& status;
    int shownEffectId = -1;
    EffectPoolComponent* owner;
    juce::String title;
    juce::Label description;
    juce::Label version;
    HSImageButton loadButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPoolInfoComponent)
};
