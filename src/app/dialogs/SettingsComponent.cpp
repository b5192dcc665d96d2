/*
 * Builds the preferences page from the stored user settings and writes each click straight back to
 * them. The constructor sets the controls without notification and registers as their listener
 * only afterwards, so building the page stores nothing. A language click runs in a fixed order:
 * the code is stored, the application-wide translation table is swapped, and the restart message
 * is then looked up in the new table. Labels are translated once, in the constructor, and keep the
 * language that was current then.
 */
#include "app/dialogs/SettingsComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"
#include "platform/PlatformFolders.h"

namespace
{
const juce::Colour windowBackground (28, 32, 38);
const juce::Colour windowText (212, 236, 243);

const char* const checkBoxOffPicture = "checkbox_off.png";
const char* const checkBoxOnPicture = "checkbox_on.png";

// Both language buttons must carry the same non-zero id, since zero means no group; the group
// works between siblings, so they also need the same parent.
constexpr int languageRadioGroup = 1234;

// The application's properties must be set up before the first call, as both pointers are followed
// at once. The reference still belongs to them.
juce::PropertiesFile& userSettings()
{
    return *getAppProperties()->getUserSettings();
}

void setUpLabel (juce::Label& label, const juce::String& text, float height)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (getAppFont (height, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, windowText);
    label.setEditable (false, false, false);
}

// A key that was never stored reads as true, so both notifications start out ticked. Because the
// box toggles itself on a click, its state is already the new one when buttonClicked runs.
void setUpCheckBox (HSImageButton& box, const juce::String& key)
{
    const auto unticked = getAppPicture (checkBoxOffPicture);
    const auto ticked = getAppPicture (checkBoxOnPicture);
    box.setClickingTogglesState (true);
    box.setImages (unticked, unticked, ticked, ticked);
    box.setToggleState (userSettings().getBoolValue (key, true), juce::dontSendNotification);
}

void setUpLanguage (juce::ToggleButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setRadioGroupId (languageRadioGroup, juce::dontSendNotification);
    button.setColour (juce::ToggleButton::textColourId, windowText);
}
} // namespace

juce::File SettingsComponent::defaultTranslationFile()
{
    return PlatformFolders::bundleResources().getChildFile ("Localization").getChildFile ("strings.trans");
}

SettingsComponent::SettingsComponent (juce::File translation)
    : translationFile (std::move (translation))
    , newAppBox ("Notify New App")
    , newFirmwareBox ("Notify New Firmware")
    , englishButton ("English")
    , japaneseButton ("Japanese")
{
    setUpCheckBox (newAppBox, notifyNewAppKey);
    setUpCheckBox (newFirmwareBox, notifyNewFirmwareKey);
    setUpLabel (newAppText, juce::translate ("Notify me when a new version of Tone Wright is available"),
                15.0f);
    setUpLabel (newFirmwareText, juce::translate ("Notify me when a new version of firmware is available"),
                15.0f);
    setUpLabel (languageHeader, juce::translate ("LANGUAGE"), 17.0f);
    setUpLabel (optionsHeader, juce::translate ("OPTIONS"), 17.0f);
    setUpLanguage (englishButton, "English");
    setUpLanguage (japaneseButton, juce::translate ("Japanese"));

    // Only the exact value "ja" selects Japanese; a missing value or any other code, such as "fr",
    // lights the English button. One of the two is therefore on from the start.
    const bool japanese = userSettings().getValue (languageKey, "en") == "ja";
    (japanese ? japaneseButton : englishButton).setToggleState (true, juce::dontSendNotification);

    for (auto* child : std::initializer_list<juce::Component*>{
             &newAppBox, &newFirmwareBox, &newAppText, &newFirmwareText, &languageHeader, &optionsHeader,
             &englishButton, &japaneseButton })
        addAndMakeVisible (child);

    // The labels are left out, as only the four buttons report clicks.
    for (auto* button :
         std::initializer_list<juce::Button*>{ &newAppBox, &newFirmwareBox, &englishButton, &japaneseButton })
        button->addListener (this);

    // The size change calls resized, which gives the children their bounds, so the page is laid
    // out before any window holds it.
    setSize (defaultWidth, defaultHeight);
}

SettingsComponent::~SettingsComponent() = default;

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (windowBackground);
}

void SettingsComponent::resized()
{
    // Each label starts one pixel above its box and is two pixels taller, so their middles meet:
    // the first box spans 71 to 89 and its label 70 to 90, both centred on 80.
    newAppBox.setBounds (68, 71, 18, 18);
    newFirmwareBox.setBounds (68, 115, 18, 18);
    newAppText.setBounds (88, 70, 320, 20);
    newFirmwareText.setBounds (88, 114, 320, 20);
    languageHeader.setBounds (54, 170, 320, 20);
    optionsHeader.setBounds (54, 35, 200, 20);
    englishButton.setBounds (68, 215, 160, 22);
    japaneseButton.setBounds (198, 215, 160, 22);
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    // The listener is shared by all four buttons, and the sender's address tells them apart. The
    // check boxes store their state after the toggle.
    if (button == &newAppBox)
    {
        userSettings().setValue (notifyNewAppKey, newAppBox.getToggleState());
    }
    else if (button == &newFirmwareBox)
    {
        userSettings().setValue (notifyNewFirmwareKey, newFirmwareBox.getToggleState());
    }
    else if (button == &englishButton || button == &japaneseButton)
    {
        // The partner the radio group switches off writes nothing.
        if (!button->getToggleState())
            return;

        const bool japanese = button == &japaneseButton;
        // Stored before the table changes; getAppFont reads this same key on every call, so fonts
        // asked for from here on already follow the new language.
        userSettings().setValue (languageKey, japanese ? "ja" : "en");
        installTranslation (japanese);
        showRestartMessage();
    }
}

void SettingsComponent::installTranslation (bool japanese)
{
    // Null removes the table, after which translate returns its argument, the English text used as
    // the key.
    if (!japanese)
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return;
    }

    // The table takes ownership of the new object, so nothing is deleted here. The false keeps key
    // matching case-sensitive: "LANGUAGE", the page header, and "Language", the message title, are
    // separate entries. Without a file the current table stays in place.
    if (translationFile != juce::File() && translationFile.existsAsFile())
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (translationFile, false));
}

// Passes no parent component and no callback, so the click handler returns before the user has
// closed the message.
void SettingsComponent::showRestartMessage()
{
    // Translated only now, after the switch, so that the message speaks the language just chosen.
    juce::NativeMessageBox::showMessageBoxAsync (
        juce::MessageBoxIconType::InfoIcon, juce::translate ("Language"),
        juce::translate ("Changing language requires application restart to take affect"), nullptr, nullptr);
}
