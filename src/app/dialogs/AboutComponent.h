#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CurrentModelName;
class DeviceStatus;

/**
    The content of the "About" dialog: the About picture with three lines, the application's version,
    the connected device's model and its firmware version. The lines are a snapshot taken when the
    component is built and are not translated. Without a device the model is the catalogue's "---"
    and the firmware version empty; the emulating unit shows as "RKV-9" whatever model it plays.

    Threads: message thread only; it registers with nothing.
    @code
    auto* about = new AboutComponent (*TW::getInstance(), *TW::getInstance()); // sized 700 x 400
    @endcode
*/
class AboutComponent : public juce::Component
{
public:
    static constexpr int defaultWidth = 700;
    static constexpr int defaultHeight = 400;

    /** The device id of the unit that can emulate other models. */
    static constexpr uint32_t emulatingUnitId = 0x6E001000;

    AboutComponent (const DeviceStatus& status, const CurrentModelName& modelName);
    ~AboutComponent() override;

    const juce::Label& getApplicationVersionLabel() const { return applicationVersion; }
    const juce::Label& getDeviceModelLabel() const { return deviceModel; }
    const juce::Label& getFirmwareVersionLabel() const { return firmwareVersion; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label applicationVersion;
    juce::Label deviceModel;
    juce::Label firmwareVersion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
