#pragma once

#include "controller/EffectTypeChoice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

/**
    The content of the "Effect Type List" dialog opened from a pedal's "TYPE" button: the categories
    of the modules installed on the device on the left ("BYPASS" first, listing the built-in Bypass
    record that clears the unit), the chosen category's effects with their DSP load on the right.
    Choosing an effect that may be placed in the slot changes the slot's effect on the device at once;
    effects that may not are greyed and do nothing. The dialog stays open for further choices and
    closes itself (every modal component is cancelled) once the slot no longer starts a unit of the
    editing patch, checked every pickerCheckMs of the timing table.

    The catalogue is built once at construction from the controller's installed list; later changes
    of the device's effects are not followed. Loads are whole percent of the DSP capacity, rounded;
    a capacity of 0 (not read yet) gives "0%".

    Threads: message thread only. Every read of the editing patch is a copy from the controller; the
    type change is queued and does not wait.
*/
class EffectPickerComponent : public juce::Component,
                              public juce::ChangeListener,
                              public juce::ChangeBroadcaster,
                              public juce::Timer
{
public:
    /** Builds the catalogue, selects the current effect (the first category and its first row when
        it is not listed) and starts the check. The selection itself sends nothing. */
    EffectPickerComponent (EffectTypeChoice& controller, uint32_t currentEffectId, uint32_t slotIndex);
    ~EffectPickerComponent() override;

    /** The load text of an effect: rounded percent of the capacity, "0%" for a capacity of 0. */
    static juce::String loadText (float dspLoad, uint32_t capacity);

    /** The catalogue: "Effects" with one child per category (type: the category number, "name"),
        each holding its effects ("name", "load", "effectId", "enabled"). */
    juce::ValueTree getCatalogue() const;

    juce::ListBox& getCategoryList() { return categoryList; }
    juce::ListBox& getEffectList() { return effectList; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    class EffectTypeModel;
    class EffectCategoryModel;

private:
    EffectTypeChoice& controller;
    uint32_t slotIndex;
    juce::ListBox categoryList;
    juce::ListBox effectList;
    std::unique_ptr<EffectTypeModel> typeModel;
    std::unique_ptr<EffectCategoryModel> categoryModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPickerComponent)
};
