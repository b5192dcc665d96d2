#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class EffectLibrary;
class VfxEffect;

/**
    The content of the "Effect Properties" dialog for a module installed on the device: its icon,
    name and description, and one row per parameter with the module file's explanation. Rows are as
    high as the longest explanation needs (21 pixels per 75 bytes begun). A "blackback" parameter's
    name is drawn dark on a light box; a "pedal" parameter gets a "P" box before its name, unless
    it is also blackback. OK ends the dialog with 1; there is no Cancel.

    The effect is looked up by id in the device's installed effects (a copy of the list) whenever
    rows are counted or painted, so a module removed meanwhile shows no rows; an id not installed
    gives an empty dialog. Texts are UTF-8. Message thread only.
*/
class EffectPropertiesComponent : public juce::Component,
                                  public juce::ListBoxModel,
                                  private juce::Button::Listener
{
public:
    /** The size the dialog gives it. */
    static constexpr int defaultWidth = 535;
    static constexpr int defaultHeight = 337;

    EffectPropertiesComponent (EffectLibrary& library, uint32_t effectId);
    ~EffectPropertiesComponent() override;

    /** 21 pixels for every 75 bytes (or part) of the longest explanation of the effect's
        parameters; 0 when there is none. */
    static int rowHeightFor (const VfxEffect& effect);

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    juce::Label& getTitleLabel() { return title; }
    juce::Label& getDescriptionLabel() { return description; }
    juce::ImageComponent& getIcon() { return icon; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::ListBox& getParameterList() { return parameterList; }

private:
    void buttonClicked (juce::Button* button) override;

    /** The installed record, looked up again; null when it is no longer on the device. */
    VfxEffect* findEffect() const;

    EffectLibrary& library;
    uint32_t effectId;
    juce::ImageComponent icon;
    juce::Label title;
    juce::Label description;
    juce::TextButton okButton;
    juce::ListBox parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPropertiesComponent)
};
