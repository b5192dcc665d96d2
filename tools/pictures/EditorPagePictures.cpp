#include "EditorPagePictures.h"

#include "PictureDrawing.h"

namespace
{
using juce::Colour;
using juce::Graphics;
using pictures::State;

/** The device's top panel, 1718 by 168: a dark plate with a bevel and the display window. */
void header (Graphics& g, bool blackWindow)
{
    const juce::Rectangle<float> plate (2.0f, 2.0f, 1714.0f, 164.0f);
    g.setGradientFill (
        juce::ColourGradient (Colour (58, 66, 78), 0.0f, 0.0f, Colour (34, 39, 47), 0.0f, 168.0f, false));
    g.fillRoundedRectangle (plate, 18.0f);
    g.setColour (Colour (84, 96, 110));
    g.drawRoundedRectangle (plate.reduced (1.5f), 17.0f, 3.0f);

    // The display window behind the patch number, the name and the load.
    const juce::Rectangle<float> window (40.0f, 18.0f, 420.0f, 132.0f);
    g.setColour (blackWindow ? Colour (8, 10, 12) : Colour (64, 92, 104));
    g.fillRoundedRectangle (window, 10.0f);
    g.setColour (Colour (20, 24, 30));
    g.drawRoundedRectangle (window, 10.0f, 4.0f);

    // The chain's rail.
    g.setColour (Colour (28, 32, 38));
    g.fillRoundedRectangle (480.0f, 20.0f, 1010.0f, 128.0f, 12.0f);
}

Colour buttonColour (State s)
{
    switch (s)
    {
        case State::normal:
            return Colour (64, 74, 88);
        case State::over:
            return Colour (86, 98, 114);
        case State::down:
            return Colour (120, 84, 56);
        case State::disabled:
            return Colour (40, 44, 52);
    }
    return Colour (64, 74, 88);
}

/** A header button's cap on width by 68: a rounded key with a light rim, its face in the state's colour. */
void buttonCap (Graphics& g, int width, Colour face, Colour rim)
{
    const juce::Rectangle<float> cap (4.0f, 4.0f, (float) width - 8.0f, 60.0f);
    g.setColour (Colour (18, 20, 24));
    g.fillRoundedRectangle (cap.translated (0.0f, 2.0f), 10.0f);
    g.setGradientFill (
        juce::ColourGradient (face.brighter (0.25f), 0.0f, 4.0f, face.darker (0.3f), 0.0f, 64.0f, false));
    g.fillRoundedRectangle (cap, 10.0f);
    g.setColour (rim);
    g.drawRoundedRectangle (cap.reduced (1.0f), 9.0f, 2.0f);
}

/** The size toggle, 48 by 48: four arrows pointing out of a square. */
void sizeToggle (Graphics& g, State s)
{
    const auto colour = s == State::down       ? pictures::accent
                        : s == State::disabled ? Colour (70, 76, 86)
                        : s == State::over     ? Colour (255, 255, 255)
                                               : pictures::light;
    g.setColour (colour);
    g.drawRoundedRectangle (14.0f, 14.0f, 20.0f, 20.0f, 3.0f, 3.0f);
    for (int corner = 0; corner < 4; ++corner)
    {
        juce::Path arrow;
        arrow.addTriangle (2.0f, 2.0f, 14.0f, 2.0f, 2.0f, 14.0f);
        arrow.applyTransform (
            juce::AffineTransform::rotation (pictures::pi * 0.5f * (float) corner, 24.0f, 24.0f));
        g.fillPath (arrow);
    }
}

/** An empty unit's amp, 68 by 96: a dark rounded plate in a white frame with "AMP" across it. */
void emptyAmp (Graphics& g)
{
    const juce::Rectangle<float> plate (2.0f, 2.0f, 64.0f, 92.0f);
    g.setColour (Colour (34, 39, 46));
    g.fillRoundedRectangle (plate, 8.0f);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (plate.reduced (1.5f), 7.0f, 3.0f);
    g.setFont (juce::Font ("DejaVu Sans", 20.0f, juce::Font::bold));
    g.drawText ("AMP", juce::Rectangle<int> (4, 36, 60, 24), juce::Justification::centred, false);
}

Picture button (const juce::String& name, int width, State s)
{
    return { "editor_" + name + "_" + pictures::stateName (s) + ".png", width, 68,
             [width, s] (Graphics& g) { buttonCap (g, width, buttonColour (s), Colour (120, 134, 150)); } };
}
} // namespace

std::vector<Picture> editorPagePictures()
{
    std::vector<Picture> list;
    list.push_back ({ "editor_header_light.png", 1718, 168, [] (Graphics& g) { header (g, false); } });
    list.push_back ({ "editor_header_black.png", 1718, 168, [] (Graphics& g) { header (g, true); } });
    for (const auto s : pictures::allStates)
    {
        list.push_back ({ juce::String ("editor_size_") + pictures::stateName (s) + ".png", 48, 48,
                          [s] (Graphics& g) { sizeToggle (g, s); } });
        list.push_back (button ("add", 82, s));
        for (const char* name : { "delete", "clip", "tap", "tuner" })
            list.push_back (button (name, 68, s));
    }

    // SAVE's looks: light (saved), white (over), orange (unsaved edits), dark (down and disabled).
    const std::pair<const char*, Colour> looks[] = { { "light", Colour (64, 74, 88) },
                                                     { "white", Colour (150, 160, 172) },
                                                     { "orange", Colour (196, 124, 64) },
                                                     { "dark", Colour (36, 40, 48) } };
    for (const auto& look : looks)
    {
        const auto face = look.second;
        list.push_back ({ juce::String ("editor_save_") + look.first + ".png", 68, 68,
                          [face] (Graphics& g) { buttonCap (g, 68, face, Colour (120, 134, 150)); } });
    }

    list.push_back ({ "efx_bypassAMP5.png", 68, 96, emptyAmp });
    return list;
}
