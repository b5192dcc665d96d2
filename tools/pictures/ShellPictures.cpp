/*
 * Draws the shell's pictures with plain vector calls and lists them for the picture tool. Listing
 * draws nothing: each entry pairs a file name and size with a function that runs later, when the
 * tool hands it a transparent canvas. Coordinates are absolute pixels on that canvas, so an
 * entry's size and the numbers in its function have to change together. Later shapes cover earlier
 * ones, which makes the order of calls part of a picture.
 */
#include "ShellPictures.h"

#include "PictureDrawing.h"

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;
using juce::Rectangle;
using pictures::accent;
using pictures::light;
using pictures::pi;

void toggleBox (Graphics& g, bool ticked)
{
    g.setColour (light);
    // The 2 pixel stroke is centred on a box from 3 to 25, so its ink runs from 2 to 26 of 28.
    g.drawRoundedRectangle (3.0f, 3.0f, 22.0f, 22.0f, 4.0f, 2.0f);

    if (ticked)
    {
        Path tick;
        tick.startNewSubPath (8.0f, 14.5f);
        tick.lineTo (12.5f, 19.0f);
        tick.lineTo (20.5f, 9.0f);
        g.setColour (accent);
        g.strokePath (tick, PathStrokeType (3.5f, PathStrokeType::curved, PathStrokeType::rounded));
    }
}

void knobFace (Graphics& g, bool symmetric)
{
    const juce::Point<float> centre (54.0f, 54.0f);

    // Scale marks over the default rotary range, from -0.8 pi to +0.8 pi round twelve o'clock.
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven marks: i = 0 gives -0.8 pi, i = 5 gives 0 (straight up) and i = 10 gives +0.8 pi.
        const float a = -0.8f * pi + 1.6f * pi * (float) i / 10.0f;
        const float r = 49.0f;
        const bool mid = i == 5;
        const float dot = symmetric && mid ? 3.2f : 2.0f;
        g.setColour (symmetric && mid ? accent : Colour (96, 108, 120));
        // Angles run clockwise from the top, so x adds the sine and y subtracts the cosine; i = 5
        // lands at (54, 5).
        g.fillEllipse (centre.x + r * std::sin (a) - dot, centre.y - r * std::cos (a) - dot, 2.0f * dot,
                       2.0f * dot);
    }

    const Rectangle<float> body (14.0f, 14.0f, 80.0f, 80.0f);
    g.setGradientFill (
        juce::ColourGradient (Colour (82, 92, 104), 54.0f, 14.0f, Colour (34, 39, 46), 54.0f, 94.0f, false));
    g.fillEllipse (body);
    g.setColour (Colour (20, 23, 27));
    g.drawEllipse (body.reduced (1.0f), 2.0f);

    const Rectangle<float> cap (26.0f, 26.0f, 56.0f, 56.0f);
    g.setGradientFill (
        juce::ColourGradient (Colour (62, 70, 80), 54.0f, 26.0f, Colour (44, 50, 58), 54.0f, 82.0f, false));
    g.fillEllipse (cap);
    g.setColour (Colour (255, 255, 255).withAlpha (0.08f));
    g.drawEllipse (cap.reduced (1.0f), 1.5f);
}

void noDevice (Graphics& g)
{
    const Colour body (70, 76, 86);
    const Colour edge (104, 112, 124);
    const Colour dark (30, 34, 40);

    // The floor unit.
    const Rectangle<float> unit (10.0f, 70.0f, 200.0f, 104.0f);
    g.setColour (body);
    g.fillRoundedRectangle (unit, 12.0f);
    g.setColour (edge);
    g.drawRoundedRectangle (unit.reduced (1.5f), 12.0f, 3.0f);

    g.setColour (dark);
    g.fillRoundedRectangle (28.0f, 86.0f, 76.0f, 32.0f, 4.0f);
    g.setColour (Colour (90, 98, 108));
    g.fillRect (36.0f, 98.0f, 14.0f, 8.0f);
    g.fillRect (54.0f, 98.0f, 14.0f, 8.0f);

    for (int i = 0; i < 3; ++i)
    {
        // The discs start at 122, 150 and 178; the last ends at 198, inside the unit's right edge
        // at 210.
        const float x = 122.0f + (float) i * 28.0f;
        g.setColour (dark);
        g.fillEllipse (x, 88.0f, 20.0f, 20.0f);
        g.setColour (edge);
        g.fillRect (x + 9.0f, 90.0f, 2.0f, 8.0f);
    }

    for (int i = 0; i < 3; ++i)
    {
        const float x = 36.0f + (float) i * 62.0f;
        g.setColour (edge);
        g.fillEllipse (x, 134.0f, 24.0f, 24.0f);
        g.setColour (dark);
        g.fillEllipse (x + 5.0f, 139.0f, 14.0f, 14.0f);
    }

    // The USB port on the top edge, and the cable's plug pulled out of it.
    g.setColour (dark);
    // Straddles the unit's top edge at y = 70, and has to come after the unit's border to cover
    // it.
    g.fillRoundedRectangle (148.0f, 66.0f, 24.0f, 8.0f, 2.0f);

    Path cable;
    cable.startNewSubPath (160.0f, 26.0f);
    cable.cubicTo (160.0f, 8.0f, 132.0f, 14.0f, 118.0f, 0.0f);
    g.setColour (edge);
    g.strokePath (cable, PathStrokeType (6.0f, PathStrokeType::curved, PathStrokeType::rounded));
    // Covers the cable's lower end at y = 26; the tip below it ends at 52, leaving 14 pixels to
    // the port.
    g.fillRoundedRectangle (148.0f, 24.0f, 24.0f, 18.0f, 3.0f);
    g.setColour (Colour (150, 156, 166));
    g.fillRect (152.0f, 42.0f, 16.0f, 10.0f);

    // The break between plug and port.
    Path gap;
    // Four separate dashes in one path, mirrored about x = 160, the middle of plug and port.
    gap.startNewSubPath (136.0f, 52.0f);
    gap.lineTo (144.0f, 58.0f);
    gap.startNewSubPath (184.0f, 52.0f);
    gap.lineTo (176.0f, 58.0f);
    gap.startNewSubPath (132.0f, 62.0f);
    gap.lineTo (142.0f, 62.0f);
    gap.startNewSubPath (188.0f, 62.0f);
    gap.lineTo (178.0f, 62.0f);
    g.setColour (accent);
    g.strokePath (gap, PathStrokeType (3.0f, PathStrokeType::curved, PathStrokeType::rounded));
}

// Ten corners, 36 degrees apart, alternate between the outer and inner radius. Corner 0 is an
// outer one straight above the centre, so the star stands on two points.
Path starPath (float cx, float cy, float outer, float inner)
{
    Path star;
    for (int i = 0; i < 10; ++i)
    {
        const float r = (i % 2 == 0) ? outer : inner;
        const float a = (float) i * pi / 5.0f;
        const float x = cx + r * std::sin (a);
        const float y = cy - r * std::cos (a);
        if (i == 0)
            star.startNewSubPath (x, y);
        else
            star.lineTo (x, y);
    }
    star.closeSubPath();
    return star;
}

void favourite (Graphics& g, bool on)
{
    // Centred at y = 17, not 16, because a star reaches less far down than up: its points span
    // about 2.5 to 28.7.
    const auto star = starPath (16.0f, 17.0f, 14.5f, 6.2f);

    if (on)
    {
        g.setColour (Colour (170, 170, 170));
        g.fillPath (star);
    }
    else
    {
        g.setColour (Colour (120, 124, 130));
        g.strokePath (star, PathStrokeType (2.0f, PathStrokeType::mitered));
    }
}

void warningBadge (Graphics& g)
{
    Path diamond;
    diamond.startNewSubPath (16.0f, 1.0f);
    diamond.lineTo (31.0f, 16.0f);
    diamond.lineTo (16.0f, 31.0f);
    diamond.lineTo (1.0f, 16.0f);
    diamond.closeSubPath();
    g.setColour (Colour (247, 161, 81));
    g.fillPath (diamond);

    g.setColour (Colour (0, 0, 0));
    g.fillRoundedRectangle (14.0f, 7.0f, 4.0f, 12.5f, 1.5f);
    g.fillEllipse (13.8f, 21.6f, 4.4f, 4.4f);
}

} // namespace

// Functions that take only a Graphics go in directly; the others need a lambda to fix their flag.
// Names have to be unique, since the tool's map keeps the first entry for a name and ignores a
// later one.
std::vector<Picture> shellPictures()
{
    std::vector<Picture> pictures;

    pictures.push_back ({ "toggle_unticked.png", 28, 28, [] (Graphics& g) { toggleBox (g, false); } });
    pictures.push_back ({ "toggle_ticked.png", 28, 28, [] (Graphics& g) { toggleBox (g, true); } });

    pictures.push_back ({ "knob_face.png", 108, 108, [] (Graphics& g) { knobFace (g, false); } });
    pictures.push_back ({ "knob_face_symmetric.png", 108, 108, [] (Graphics& g) { knobFace (g, true); } });

    pictures.push_back ({ "no_device.png", 220, 200, noDevice });
    pictures.push_back ({ "favourite_on.png", 32, 32, [] (Graphics& g) { favourite (g, true); } });
    pictures.push_back ({ "favourite_off.png", 32, 32, [] (Graphics& g) { favourite (g, false); } });
    pictures.push_back ({ "warning_badge.png", 32, 32, warningBadge });

    return pictures;
}
