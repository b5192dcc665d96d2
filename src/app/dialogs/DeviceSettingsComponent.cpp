/*
 * Loads the global parameters into the controls once and turns later control changes into
 * SetGlobalParam calls. The constructor keeps a fixed order: fill the lists, select the stored
 * values in them, register as listener, then set the size. List item ids carry the data: loading
 * adds an offset to a stored number to get an id, and comboBoxChanged subtracts the same offset
 * before it writes. The flat list depends on the type list, so showStoredValues and
 * comboBoxChanged both go through fillFlatList, whose queued change event comes back into
 * comboBoxChanged.
 */
#include "app/dialogs/DeviceSettingsComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "controller/GlobalSettings.h"

namespace
{
const juce::Colour panelBackground (28, 32, 38);
const juce::Colour panelText (212, 236, 243);

const char* const checkBoxOffPicture = "checkbox_off.png";
const char* const checkBoxOnPicture = "checkbox_on.png";

// The number has no meaning beyond being non-zero and shared by Bypass and Mute: JUCE switches off
// the other sibling buttons that carry the same group id.
constexpr int outputRadioGroup = 1234;
// Doubles as the offset between a frequency in Hz and the stored calibration: stored 0 is 435 Hz,
// stored 5 is 440 Hz and stored 10 is the highest entry. Changing it shifts what the stored values
// mean.
constexpr int lowestCalibration = 435;
constexpr int highestCalibration = 445;

// The position in the array is the stored tuner type, so reordering entries changes what is
// written: "OPEN A" at index 2 gets id 3 and is written as 2. CHROMATIC has to stay first in both
// arrays, because type 0 is what the panel tests for as chromatic.
const char* const guitarTypes[] = { "CHROMATIC", "GUITAR", "OPEN A", "OPEN D", "OPEN E", "OPEN G", "DADGAD" };
const char* const bassTypes[] = { "CHROMATIC", "BASS" };

enum class LabelKind
{
    header,
    row,
    scale
};

void setUpLabel (juce::Label& label, const char* text, LabelKind kind)
{
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, panelText);

    switch (kind)
    {
        case LabelKind::header:
            label.setFont (getAppFont (17.0f, juce::Font::plain));
            label.setJustificationType (juce::Justification::centredLeft);
            break;
        case LabelKind::row:
            label.setFont (getAppFont (15.0f, juce::Font::plain));
            label.setJustificationType (juce::Justification::centredRight);
            break;
        case LabelKind::scale:
            label.setFont (getAppFont (13.0f, juce::Font::plain));
            label.setJustificationType (juce::Justification::centred);
            break;
    }
}

void setUpList (juce::ComboBox& list)
{
    list.setEditableText (false);
    list.setJustificationType (juce::Justification::centredLeft);
    list.setColour (juce::ComboBox::backgroundColourId, panelBackground);
    list.setColour (juce::ComboBox::textColourId, panelText);
    list.setColour (juce::ComboBox::arrowColourId, panelText);
}

void setUpSlider (juce::Slider& slider, juce::Slider::SliderStyle style, double maximum)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Whole steps from 0 upwards keep the value a non-negative integer held in a double, so the
    // cast in writeSlider drops nothing.
    slider.setRange (0.0, maximum, 1.0);
    slider.setColour (juce::Slider::backgroundColourId, panelBackground);
    slider.setColour (juce::Slider::thumbColourId, panelText);
}

void setUpToggle (juce::ToggleButton& button, const char* text)
{
    button.setButtonText (juce::translate (text));
    button.setRadioGroupId (outputRadioGroup, juce::dontSendNotification);
    button.setColour (juce::ToggleButton::textColourId, panelText);
}
} // namespace

DeviceSettingsComponent::DeviceSettingsComponent (GlobalSettings& globalSettings)
    : settings (globalSettings)
    , bypassButton ("Bypass")
    , muteButton ("Mute")
    , calibrationList ("Calibration Dropdown")
    , typeList ("Type Dropdown")
    , flatList ("Flat Dropdown")
    , monitorBalanceSlider ("Monitor Balance")
    , recordingGainSlider ("Recording Gain")
    , loopbackBox ("Loopback")
{
    setUpLabel (tunerHeader, "TUNER", LabelKind::header);
    setUpLabel (typeLabel, "TYPE", LabelKind::row);
    setUpLabel (flatLabel, "FLAT", LabelKind::row);
    setUpLabel (calibrationLabel, "CALIBRATION", LabelKind::row);
    setUpLabel (outputSoundLabel, "OUTPUT SOUND", LabelKind::row);
    setUpLabel (usbAudioHeader, "USB AUDIO", LabelKind::header);
    setUpLabel (monitorBalanceLabel, "MONITOR BALANCE", LabelKind::row);
    setUpLabel (directScale, "DIRECT", LabelKind::scale);
    setUpLabel (balanceMiddleScale, "50", LabelKind::scale);
    setUpLabel (dawScale, "DAW", LabelKind::scale);
    setUpLabel (recordingGainLabel, "RECORDING GAIN", LabelKind::row);
    setUpLabel (gainLowScale, "-6 dB", LabelKind::scale);
    setUpLabel (gainMiddleScale, "0 dB", LabelKind::scale);
    setUpLabel (gainHighScale, "+6 dB", LabelKind::scale);
    setUpLabel (loopbackLabel, "LOOPBACK", LabelKind::row);

    setUpToggle (bypassButton, "Bypass");
    setUpToggle (muteButton, "Mute");

    for (auto* list : { &calibrationList, &typeList, &flatList })
        setUpList (*list);

    // The id is the frequency itself, which cannot clash with 0, the id a ComboBox keeps for
    // "nothing selected".
    for (int hz = lowestCalibration; hz <= highestCalibration; ++hz)
        calibrationList.addItem (juce::String (hz) + " Hz", hz);

    // Ids start at 1 because 0 means no selection, so an id is the stored type plus one.
    // showStoredValues makes the same test of the instrument type, and the two must agree for the
    // ids to match.
    int typeId = 1;
    if (settings.getInstrumentType() == 0)
        for (const auto* type : guitarTypes)
            typeList.addItem (juce::translate (type), typeId++);
    else
        for (const auto* type : bassTypes)
            typeList.addItem (juce::translate (type), typeId++);

    setUpSlider (monitorBalanceSlider, juce::Slider::LinearHorizontal, 100.0);
    // Gives 13 positions, 0 to 12. The scale labels put 0 dB under the middle one, so a value of 6
    // stands for no gain change.
    setUpSlider (recordingGainSlider, juce::Slider::LinearBar, 12.0);

    const auto unticked = getAppPicture (checkBoxOffPicture);
    const auto ticked = getAppPicture (checkBoxOnPicture);
    // A JUCE button does not flip its toggle state on a click unless told to; buttonClicked relies
    // on the state having been flipped already.
    loopbackBox.setClickingTogglesState (true);
    loopbackBox.setImages (unticked, unticked, ticked, ticked);

    // The element type is spelled out because the addresses have different pointer types, from
    // which no list type could be deduced.
    for (auto* child : std::initializer_list<juce::Component*>{ &tunerHeader,
                                                                &typeLabel,
                                                                &flatLabel,
                                                                &calibrationLabel,
                                                                &outputSoundLabel,
                                                                &bypassButton,
                                                                &muteButton,
                                                                &calibrationList,
                                                                &typeList,
                                                                &flatList,
                                                                &usbAudioHeader,
                                                                &monitorBalanceLabel,
                                                                &directScale,
                                                                &balanceMiddleScale,
                                                                &dawScale,
                                                                &recordingGainLabel,
                                                                &gainLowScale,
                                                                &gainMiddleScale,
                                                                &gainHighScale,
                                                                &loopbackLabel,
                                                                &monitorBalanceSlider,
                                                                &recordingGainSlider,
                                                                &loopbackBox })
        addAndMakeVisible (child);

    // Needs the lists filled first: setSelectedId looks an item up by id, and the box stays blank
    // when no item has it.
    showStoredValues();

    for (auto* list : { &calibrationList, &typeList, &flatList })
        list->addListener (this);
    for (auto* slider : { &monitorBalanceSlider, &recordingGainSlider })
        slider->addListener (this);
    for (auto* button : std::initializer_list<juce::Button*>{ &bypassButton, &muteButton, &loopbackBox })
        button->addListener (this);

    // Leaving the initial zero size makes JUCE call resized(), which places the children.
    setSize (defaultWidth, defaultHeight);
}

DeviceSettingsComponent::~DeviceSettingsComponent() = default;

void DeviceSettingsComponent::showStoredValues()
{
    // Held as a copy, so the parameter values shown below all come from one reading.
    const auto stored = settings.getGlobalParams();

    (stored.tunerOutput == 1 ? muteButton : bypassButton).setToggleState (true, juce::dontSendNotification);
    // A stored 7 selects id 442, "442 Hz". A stored value above 10 matches no item and leaves the
    // box blank.
    calibrationList.setSelectedId (stored.tunerCalibration + lowestCalibration, juce::dontSendNotification);

    // The two branches treat unknown types differently. With the guitar list, stored 3 selects id
    // 4, "OPEN D"; with the two-entry list, any non-zero type selects id 2, so a stored 3 shows as
    // "BASS" instead of a blank box.
    if (settings.getInstrumentType() == 0)
        typeList.setSelectedId (stored.tunerType + 1, juce::dontSendNotification);
    else
        typeList.setSelectedId (stored.tunerType == 0 ? 1 : 2, juce::dontSendNotification);

    // The flat list is still empty here, so its clearing has nothing to tell.
    fillFlatList (stored.tunerType == 0);
    // Has to come after the refill, which ends by selecting id 1. A stored flat of 2 then selects
    // id 3, "b x2".
    flatList.setSelectedId (stored.tunerFlat + 1, juce::dontSendNotification);

    // Slider::setValue limits the number to the slider's range, so a stored value beyond the
    // maximum shows at the end of the track.
    monitorBalanceSlider.setValue (stored.monitorBalance, juce::dontSendNotification);
    recordingGainSlider.setValue (stored.recordingGain, juce::dontSendNotification);
    // Any non-zero value shows as ticked, while buttonClicked writes back just 0 or 1.
    loopbackBox.setToggleState (stored.loopback != 0, juce::dontSendNotification);
}

void DeviceSettingsComponent::fillFlatList (bool chromatic)
{
    // The change is queued, not sent at once, so when it arrives id 1 is already selected and
    // comboBoxChanged writes 1 - 1 = 0. Sent synchronously, it would find nothing selected, id 0,
    // and write -1 converted to a huge unsigned number.
    flatList.clear (juce::sendNotificationAsync);

    // An id is the flat step plus one: "b x0" has id 1 and "b x3" has id 4. The single "----" also
    // has id 1, so id 1 means flat 0 in both kinds of list.
    if (chromatic)
        flatList.addItem ("----", 1);
    else
        for (int step = 0; step < 4; ++step)
            flatList.addItem ("b x" + juce::String (step), step + 1);

    flatList.setSelectedId (1, juce::dontSendNotification);
}

void DeviceSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
}

void DeviceSettingsComponent::resized()
{
    // The layout is absolute and drawn up for the default size; another size moves or stretches
    // nothing.
    tunerHeader.setBounds (44, 35, 200, 20);
    typeLabel.setBounds (78, 170, 120, 20);
    flatLabel.setBounds (78, 215, 120, 20);
    calibrationLabel.setBounds (78, 125, 120, 20);
    outputSoundLabel.setBounds (78, 80, 120, 20);
    bypassButton.setBounds (218, 78, 160, 22);
    muteButton.setBounds (338, 78, 160, 22);
    calibrationList.setBounds (218, 125, 140, 24);
    typeList.setBounds (218, 170, 140, 24);
    flatList.setBounds (218, 215, 140, 24);
    usbAudioHeader.setBounds (44, 255, 200, 20);
    monitorBalanceLabel.setBounds (64, 300, 134, 18);
    // The three scale labels are 70 + 40 + 70 = 180 wide, the width of the slider above them, so
    // the middle one is centred under its midpoint. Move or resize them together with the slider.
    directScale.setBounds (218, 325, 70, 16);
    balanceMiddleScale.setBounds (288, 325, 40, 16);
    dawScale.setBounds (328, 325, 70, 16);
    recordingGainLabel.setBounds (64, 355, 134, 18);
    gainLowScale.setBounds (218, 380, 70, 16);
    gainMiddleScale.setBounds (288, 380, 40, 16);
    gainHighScale.setBounds (328, 380, 70, 16);
    loopbackLabel.setBounds (64, 410, 134, 18);
    monitorBalanceSlider.setBounds (218, 298, 180, 24);
    recordingGainSlider.setBounds (218, 353, 180, 24);
    loopbackBox.setBounds (218, 410, 18, 18);
}

void DeviceSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &calibrationList)
    {
        // Choosing 442 Hz gives id 442 and writes 7, undoing the addition made when the value was
        // loaded.
        settings.SetGlobalParam (GlobalSettings::calibrationId,
                                 (uint32_t) (calibrationList.getSelectedId() - lowestCalibration));
    }
    else if (box == &typeList)
    {
        // The item count is the only record of which kind of flat list is showing: one item for
        // "----", four for the flat steps. Going from GUITAR to OPEN A finds both sides
        // non-chromatic, so the list and its selected flat stay as they are.
        const bool flatListIsChromatic = flatList.getNumItems() <= 1;
        const bool chromatic = typeList.getSelectedId() == 1;
        settings.SetGlobalParam (GlobalSettings::tunerTypeId, (uint32_t) (typeList.getSelectedId() - 1));

        // The refill clears a list with a selection, so the flat list reports a change of its own
        // later, and flat 0 is written from there.
        if (chromatic != flatListIsChromatic)
            fillFlatList (chromatic);
    }
    else if (box == &flatList)
    {
        // Reached by the user's choice and by the queued event of a refill alike; in both cases
        // the id selected at that moment is what counts.
        settings.SetGlobalParam (GlobalSettings::flatId, (uint32_t) (flatList.getSelectedId() - 1));
    }
}

// Bypass is written as 0 and Mute as 1, matching showStoredValues, where anything other than 1
// shows as Bypass.
void DeviceSettingsComponent::buttonClicked (juce::Button* button)
{
    // The radio partner switched off by the group writes nothing; the one that is on writes, even
    // when it was on already.
    if (button == &bypassButton && bypassButton.getToggleState())
        settings.SetGlobalParam (GlobalSettings::tunerOutputId, 0);
    else if (button == &muteButton && muteButton.getToggleState())
        settings.SetGlobalParam (GlobalSettings::tunerOutputId, 1);
    else if (button == &loopbackBox)
        settings.SetGlobalParam (GlobalSettings::loopbackId, loopbackBox.getToggleState() ? 1u : 0u);
}

// Runs during a drag too, so moving the thumb from 50 to 53 can write the steps in between as
// well.
void DeviceSettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &monitorBalanceSlider || slider == &recordingGainSlider)
        writeSlider (*slider);
}

// Writes the final position once more, even when the drag ended where it began.
void DeviceSettingsComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider == &monitorBalanceSlider || slider == &recordingGainSlider)
        writeSlider (*slider);
}

void DeviceSettingsComponent::writeSlider (juce::Slider& slider)
{
    // Any slider other than the balance one would count as recording gain, which is why both
    // callers check the slider first.
    const auto id =
        &slider == &monitorBalanceSlider ? GlobalSettings::monitorBalanceId : GlobalSettings::recordingGainId;
    settings.SetGlobalParam (id, (uint32_t) (int) slider.getValue());
}
