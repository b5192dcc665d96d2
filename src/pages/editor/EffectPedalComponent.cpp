/*
 * Keeps a pedal's knobs and foot switch in step with one display record, which reloadEffect fills
 * from the controller and refresh writes onto the controls. A turned knob travels the other way:
 * the slider callbacks lead to applyKnobValue, which sends the value, updates the record and
 * refreshes. The dragging flag stops that refresh from moving a knob still in the user's hand.
 * Painting reads the same record, the scale set in resized and showingValues, so a reload reaches
 * the controls only after a refresh.
 */
#include "pages/editor/EffectPedalComponent.h"

#include "app/widgets/AppPictures.h"
#include "constants/Timing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint8_t tempoSetting = 2;
// getFace tests these two bits through constants of its own; if they differed, the timer would run
// for a pedal whose face does not change.
constexpr uint32_t playerFlag = 1u << 5;
constexpr uint32_t looperFlag = 1u << 7;
} // namespace

EffectPedalComponent::EffectPedalComponent (EffectEditing& c, uint32_t unit, uint32_t slot,
                                            uint32_t pedalHalf, FootSwitchPresses::Clock clock)
    : controller (c)
    , unitIndex (unit)
    , slotIndex (slot)
    , half (pedalHalf)
    , presses (std::move (clock))
{
    for (auto& knob : knobs)
    {
        knob.setRange (0.0, 1.0, 0.0);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.addListener (this);
        knob.setScrollWheelEnabled (false);
        addAndMakeVisible (knob);
    }

    const auto up = getAppPicture ("pedal_switch_up.png");
    footSwitch.setImages (up, up, getAppPicture ("pedal_switch_down.png"), up);
    // The first click has to come from the press; footSwitchChanged then moves the trigger to the
    // release and back.
    footSwitch.setTriggeredOnMouseDown (true);
    footSwitch.addListener (this);
    addAndMakeVisible (footSwitch);

    if (half != PedalHalf::Right)
    {
        typeButton = std::make_unique<TWTransparentButton>();
        typeButton->addListener (this);
        addAndMakeVisible (*typeButton);
    }

    reloadEffect();
    refresh();
}

EffectPedalComponent::~EffectPedalComponent()
{
    stopTimer();
}

void EffectPedalComponent::reloadEffect()
{
    controller.GetEffect (record, (uint8_t) slotIndex, EffectEditing::editingPatch);
}

void EffectPedalComponent::refresh()
{
    if (dragging.load())
    {
        repaint();
        return;
    }

    const auto tempo = controller.getGlobalTempo();
    for (size_t k = 0; k < knobs.size() && k < record.knobs.size(); ++k)
    {
        auto& knob = knobs[k];
        const auto& entry = record.knobs[k];
        const auto steps = EffectPedalValues::stepsOf (entry);

        // An interval of 0 leaves the knob continuous; 4 steps give 0.25, so five positions. The
        // range is set before the value because setValue snaps to it.
        knob.setRange (0.0, 1.0, steps == 0 ? 0.0 : 1.0 / (double) steps);
        knob.setVisible (entry.name != "Dummy");
        knob.setSkewFactor (1.0, EffectPedalValues::isFader (record, entry));
        knob.setVelocityModeParameters (0.5, 0, 0.0, true, juce::ModifierKeys::ctrlAltCommandModifiers);
        // The drag distance in pixels for the full range: 5 steps take 50 pixels, 13 or more are
        // capped at 125, the same as a continuous knob.
        knob.setMouseDragSensitivity (steps == 0 ? 125 : std::min (125, (int) ((double) steps * 10.0)));
        // With a notification this would come back through sliderValueChanged and send the value
        // to the controller again.
        knob.setValue (EffectPedalValues::positionOf (entry, tempo), juce::dontSendNotification);
    }

    footSwitch.setVisible (record.filled != 0);
    repaint();
}

void EffectPedalComponent::releaseKnobs()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto position = source.getScreenPosition();
    const juce::MouseEvent release (
        source, position, juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, this, this, now, position, now, 1, false);
    // A knob with a drag in progress answers with sliderDragEnded, which applies its last value
    // and clears dragging; the others have nothing to end.
    for (auto& knob : knobs)
        knob.mouseUp (release);
}

int EffectPedalComponent::knobIndexOf (const juce::Slider* slider) const
{
    for (size_t k = 0; k < knobs.size(); ++k)
        if (&knobs[k] == slider)
            return (int) k;
    return -1;
}

void EffectPedalComponent::applyKnobValue (juce::Slider* slider)
{
    const int k = knobIndexOf (slider);
    if (k >= 0 && (size_t) k < record.knobs.size())
    {
        auto& entry = record.knobs[(size_t) k];
        const auto value = EffectPedalValues::valueAt (entry, slider->getValue());
        if (entry.tempo != 0)
        {
            // Only the text is kept in the record; refresh and the painter ask the controller for
            // the tempo itself.
            controller.SetGlobalParam (tempoSetting, value);
            entry.valueText = std::to_string (value);
        }
        else
        {
            // Through the controller, under its lock: the MIDI input thread rewrites the same patch.
            controller.storeEffectParamValue ((uint8_t) unitIndex, entry.parameterIndex, value);
            controller.setEffectParam ((uint8_t) unitIndex, entry.parameterIndex, value);
            // The record follows, so that the refresh below keeps the knob where it was turned to.
            entry.value = value;
        }
        refresh();
    }

    const bool looper = (record.flags & looperFlag) != 0;
    const bool runningPlayer = (record.flags & playerFlag) != 0 && record.on != 0;
    if (looper || runningPlayer)
    {
        // The repaint requested by refresh runs later from the message loop, so it already sees
        // this flag. Starting a running timer restarts its count, so the columns stay until the
        // time has passed since the last change.
        showingValues = true;
        startTimer (Timing::get().pedalShowValuesMs.load());
    }
}

void EffectPedalComponent::footSwitchChanged (bool held)
{
    // A press and the release after it each arrive as a click.
    footSwitch.setTriggeredOnMouseDown (!held);
    const auto state = presses.next (held);
    controller.setEffectOnOff ((uint8_t) slotIndex, state, record.category, true);
    if (state != 2)
        repaint();
}

void EffectPedalComponent::setSelected (bool isSelected)
{
    selected = isSelected;
    repaint();
}

void EffectPedalComponent::buttonClicked (juce::Button* button)
{
    // The button is still down when the press's click arrives and already up for the release's,
    // which gives held.
    if (button == &footSwitch)
        footSwitchChanged (footSwitch.isMouseButtonDown (false));
    else if (button != nullptr && button == typeButton.get())
        sendChangeMessage();
}

void EffectPedalComponent::sliderValueChanged (juce::Slider* slider)
{
    applyKnobValue (slider);
}

void EffectPedalComponent::sliderDragEnded (juce::Slider* slider)
{
    // Applied while dragging is still set, so the refresh inside only repaints.
    applyKnobValue (slider);
    dragging = false;
}

void EffectPedalComponent::sliderDragStarted (juce::Slider*)
{
    dragging = true;
}

void EffectPedalComponent::timerCallback()
{
    // A JUCE timer repeats until it is stopped; this one has to fire once.
    stopTimer();
    showingValues = false;
    repaint();
}

void EffectPedalComponent::resized()
{
    const double s = getWidth() / (double) designWidth;
    scale = s;
    // At 240 pixels wide s is 1, a is 8 and q is (240 - 8) / 4 = 58, so the knobs start at 8, 66,
    // 124 and 182 and the last ends at 236.
    const int a = (int) (8.0 * s);
    const int q = (getWidth() - a) / 4;
    for (int k = 0; k < knobCount; ++k)
        knobs[(size_t) k].setBounds (a + k * q, (int) (104.0 * s), (int) (54.0 * s), (int) (54.0 * s));
    footSwitch.setBounds (getWidth() / 2 - (int) (26.0 * s), (int) (206.0 * s), (int) (52.0 * s),
                          (int) (52.0 * s));
    if (typeButton != nullptr)
        typeButton->setBounds ((int) (100.0 * s), (int) (3.0 * s), (int) (60.0 * s), (int) (16.0 * s));
}
