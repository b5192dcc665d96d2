#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The Clipboard's header: one title band with the translated "Clipboard" over a dark bottom strip,
    drawn by the look and feel as a single column; the columns' own names are never drawn. Message
    thread only.
*/
class ClipboardHeaderComponent : public juce::TableHeaderComponent
{
public:
    ClipboardHeaderComponent() = default;
    ~ClipboardHeaderComponent() override;

    void paint (juce::Graphics& g) override;
};
