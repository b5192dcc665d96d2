#pragma once

#include "controller/TunerReadings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/**
    The common part of the two tuner looks the editor page shows in its header while the device's
    tuner is on: the reading as read from the controller at each paint, the note-name table and the
    texts both looks draw last (note name, reference frequency, flat steps).

    It is no delegate of the controller: the editor page, which hears the readings, calls
    readingsChanged on the message thread, and the look repaints from the controller's latest
    values. Nothing is kept between paints. Neither look fills a background.

    Threads: message thread only.
*/
class TunerComponent : public juce::Component
{
public:
    explicit TunerComponent (TunerReadings& readings);
    ~TunerComponent() override;

    /** A new reading (or changed settings): repaint from the controller's values. */
    void readingsChanged();

    /** What one paint reads of the controller. */
    struct Reading
    {
        uint8_t note = 12;  // 0 to 11: A to G#; 12: no note
        uint8_t offset = 0; // the deviation, as the device codes it
        uint8_t calibration = 0;
        uint8_t tunerType = 0; // 0 chromatic, else a string tuning
        uint8_t flat = 0;
        uint32_t instrument = 0; // 0 guitar, else bass
        bool colourTuner = false;
    };

    Reading readNow() const;

    /** The text for the note byte: chromatic names, guitar or bass strings by type and instrument;
        "__" for no note and for a byte past the table. */
    static juce::String noteName (uint8_t tunerType, uint32_t instrument, uint8_t note);

protected:
    /** The note name (bold 24) in noteBox in noteColour; the frequency, and with a string tuning the
        flat steps (bold 14), in textColour. */
    void drawTexts (juce::Graphics& g, const Reading& reading, juce::Rectangle<int> noteBox,
                    juce::Colour noteColour, juce::Colour textColour) const;

    /** A picture drawn at half its stored size with its top left at (x, y). */
    static void drawHalf (juce::Graphics& g, const juce::Image& picture, float x, float y);

private:
    TunerReadings& readings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerComponent)
};
