#pragma once

#include "app/widgets/HSImageButton.h"
#include "app/widgets/TWTransparentButton.h"
#include "controller/EffectEditing.h"
#include "controller/EffectPedalData.h"
#include "pages/editor/EffectPedalValues.h"
#include "pages/editor/FootSwitchPresses.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

/**
    One effect unit of the patch being edited, drawn as a stomp-box 240 design units wide: the slot
    number and a "TYPE" button, the display panel with the effect's name and four parameters, four
    knobs, a lamp and a foot switch. A two-slot unit is two pedals, a Left and a Right half. What it
    shows comes from the display record the controller fills (reloadEffect).

    Knob changes go to the controller at once: a tempo knob as global setting 2, any other as the
    unit's value, stored in the editing patch through the controller (under its lock) and then sent.
    The foot switch sends its press, release and double press; the type button sends this pedal's
    change message (the editor page opens the effect picker). A knob change of a looper, or of a
    player that runs, shows the parameter columns for the timing table's pedalShowValuesMs.

    Threads: message thread only; the controller's requests are queued and do not wait. It is no
    delegate of the controller: the editor page reloads it.
*/
class EffectPedalComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public juce::Timer,
                             public juce::ChangeBroadcaster
{
public:
    using PedalHalf = EffectPedalValues::PedalHalf;

    static constexpr int knobCount = 4;
    static constexpr int designWidth = 240;

    /** Builds the children, then reloads the record and applies it. A clock is for tests (see
        FootSwitchPresses). */
    EffectPedalComponent (EffectEditing& controller, uint32_t unitIndex, uint32_t slotIndex, uint32_t half,
                          FootSwitchPresses::Clock clock = {});
    ~EffectPedalComponent() override;

    /** Fills the display record for the slot from the editing patch; a failed fill keeps it. */
    void reloadEffect();

    /** The record onto the knobs and the foot switch, then a repaint; while a knob is dragged, only
        the repaint. */
    void refresh();

    /** Ends any knob drag, as if the mouse had been released. */
    void releaseKnobs();

    /** Sends the moved knob's value (see the class note) and refreshes. */
    void applyKnobValue (juce::Slider* slider);

    /** The foot switch went down (held) or up: tells the controller the switch's state. */
    void footSwitchChanged (bool held);

    /** The faces of the display panel, in their order of precedence. */
    enum class Face
    {
        warning,
        outputUp,
        looper,
        player,
        columns
    };

    /** The face the panel shows now. */
    Face getFace() const;

    void setSelected (bool isSelected);
    bool isSelected() const { return selected.load(); }

    uint32_t getUnitIndex() const { return unitIndex; }
    uint32_t getSlotIndex() const { return slotIndex; }
    uint32_t getHalf() const { return half; }
    double getScale() const { return scale; }
    const EffectPedalData& getRecord() const { return record; }
    bool isShowingValues() const { return showingValues; }
    bool isDragging() const { return dragging.load(); }

    juce::Slider& getKnob (int index) { return knobs[(size_t) index]; }
    HSImageButton& getFootSwitch() { return footSwitch; }
    /** Null on a Right pedal. */
    TWTransparentButton* getTypeButton() { return typeButton.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void timerCallback() override;

private:
    class Painter;

    int knobIndexOf (const juce::Slider* slider) const;

    EffectEditing& controller;
    std::atomic<bool> selected{ false };
    uint32_t unitIndex;
    uint32_t slotIndex;
    double scale = 1.0;
    EffectPedalData record;
    uint32_t half;
    std::array<juce::Slider, knobCount> knobs;
    HSImageButton footSwitch{ {} };
    std::unique_ptr<TWTransparentButton> typeButton;
    std::atomic<bool> dragging{ false };
    FootSwitchPresses presses;
    bool showingValues = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPedalComponent)
};
