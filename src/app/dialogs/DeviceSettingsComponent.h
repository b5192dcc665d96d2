#pragma once

#include "app/widgets/HSImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GlobalSettings;

/**
    The content of the "Device Settings" dialog: the device's global settings for its tuner (output
    sound, calibration, tuner type, flat tuning) and its USB audio (monitor balance, recording gain,
    loopback). The values are read from the controller once, when the panel is built, without any
    change notification, so opening and closing the dialog writes nothing; every change the user
    makes is written at once with GlobalSettings::SetGlobalParam, and there is nothing to save or
    cancel. It is no device delegate: a change made on the device while the panel is open shows the
    next time it opens.

    The tuner types depend on the instrument: a guitar device lists seven, any other device
    "CHROMATIC" and "BASS". The flat list holds "----" while the type is CHROMATIC and four flat
    steps otherwise; switching between the two kinds refills it, and the refill's own change
    notification (asynchronous) then writes flat 0.

    Threads: message thread only. The settings object must outlive the panel.
    @code
    auto* panel = new DeviceSettingsComponent (*TW::getInstance()); // sized 535 x 475
    @endcode
*/
class DeviceSettingsComponent : public juce::Component,
                                public juce::ComboBox::Listener,
                                public juce::Slider::Listener,
                                public juce::Button::Listener
{
public:
    static constexpr int defaultWidth = 535;
    static constexpr int defaultHeight = 475;

    explicit DeviceSettingsComponent (GlobalSettings& settings);
    ~DeviceSettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

private:
    /** Empties the flat list (telling its listener later, when it had a selection), adds "----" or
        the four flat steps and selects the first without telling. */
    void fillFlatList (bool chromatic);

    void showStoredValues();
    void writeSlider (juce::Slider& slider);

    GlobalSettings& settings;

    juce::Label tunerHeader;
    juce::Label typeLabel;
    juce::Label flatLabel;
    juce::Label calibrationLabel;
    juce::Label outputSoundLabel;
    juce::ToggleButton bypassButton;
    juce::ToggleButton muteButton;
    juce::ComboBox calibrationList;
    juce::ComboBox typeList;
    juce::ComboBox flatList;
    juce::Label usbAudioHeader;
    juce::Label monitorBalanceLabel;
    juce::Label directScale;
    juce::Label balanceMiddleScale;
    juce::Label dawScale;
    juce::Label recordingGainLabel;
    juce::Label gainLowScale;
    juce::Label gainMiddleScale;
    juce::Label gainHighScale;
    juce::Label loopbackLabel;
    juce::Slider monitorBalanceSlider;
    juce::Slider recordingGainSlider;
    HSImageButton loopbackBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSettingsComponent)
};
