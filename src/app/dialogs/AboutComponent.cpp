/*
 * Builds the three text lines of a dialog once, in the constructor, from the running application,
 * the device status and the model name. Painting then adds just the picture behind them, and
 * resized places the lines relative to the bottom edge.
 */
#include "app/dialogs/AboutComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "controller/CurrentModelName.h"
#include "controller/DeviceStatus.h"

namespace
{
const char* const aboutPicture = "about.png";

juce::String lineWith (const char* pattern, const juce::String& version)
{
    return juce::String (pattern).replace ("{version}", version);
}

void setUpLine (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (getAppFont (14.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setEditable (false, false, false);
}
} // namespace

AboutComponent::AboutComponent (const DeviceStatus& status, const CurrentModelName& modelName)
{
    juce::String version;
    // Without a running application object the version stays empty and the line shows its label
    // alone.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        version = application->getApplicationVersion();

    // The device id is tested first, so the emulating unit's current model name is never asked
    // for.
    const auto model = status.getDeviceId() == emulatingUnitId
                           ? juce::String ("RKV-9")
                           : juce::String::fromUTF8 (modelName.getCurrentModelName().c_str());

    setUpLine (applicationVersion, lineWith ("Application Version: {version}", version));
    setUpLine (deviceModel, lineWith ("Device Model: {version}", model));
    setUpLine (firmwareVersion, lineWith ("Firmware Version: {version}",
                                          juce::String::fromUTF8 (status.getFirmwareVersion().c_str())));

    addAndMakeVisible (applicationVersion);
    addAndMakeVisible (deviceModel);
    addAndMakeVisible (firmwareVersion);
    // Setting the size calls resized, which gives the labels their bounds.
    setSize (defaultWidth, defaultHeight);
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::paint (juce::Graphics& g)
{
    // Stored at twice its size: drawn at half scale it fills the 700 x 400 box.
    g.drawImageTransformed (getAppPicture (aboutPicture), juce::AffineTransform::scale (0.5f));
}

void AboutComponent::resized()
{
    // At a height of 400 the lines start at 260, 280 and 300, each 16 high with a gap of 4.
    applicationVersion.setBounds (152, getHeight() - 140, 200, 16);
    deviceModel.setBounds (152, getHeight() - 120, 200, 16);
    firmwareVersion.setBounds (152, getHeight() - 100, 200, 16);
}
