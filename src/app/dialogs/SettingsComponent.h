#pragma once

#include "app/widgets/HSImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The content of the "Preferences" dialog: two check boxes, whether to tell the user of a new
    application version ("notifyNewApp") and of new device firmware ("notifyNewFirmware"), and the
    user-interface language, English or Japanese ("language": "en" or "ja"). It shows the user
    settings without notification when it is built and writes each change to them at once, so there
    is nothing to save or cancel (the settings' owner saves the file).

    A language button that is on after a click, even one that was on already, switches the
    translation table at once (English: none; Japanese: the translation file, when it exists) and then
    tells the user, in the language now chosen, that the application needs a restart: texts already
    on screen keep their language until then. A missing translation file leaves the texts English and
    the message is still shown.

    Threads: message thread only; it registers with nothing.
    @code
    auto* preferences = new SettingsComponent (juce::File (AppUtils::GetLocalizationFile())); // 535 x 350
    @endcode
*/
class SettingsComponent : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int defaultWidth = 535;
    static constexpr int defaultHeight = 350;

    /** "Localization/strings.trans" in the resources that ship with the application. */
    static juce::File defaultTranslationFile();

    explicit SettingsComponent (juce::File translationFile = defaultTranslationFile());
    ~SettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    void installTranslation (bool japanese);
    static void showRestartMessage();

    juce::File translationFile;

    HSImageButton newAppBox;
    HSImageButton newFirmwareBox;
    juce::Label newAppText;
    juce::Label newFirmwareText;
    juce::Label languageHeader;
    juce::Label optionsHeader;
    juce::ToggleButton englishButton;
    juce::ToggleButton japaneseButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
