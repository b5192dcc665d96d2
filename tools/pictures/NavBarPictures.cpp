/*
 * Paints the navigation bar's art: tabs and buttons in each of their states, the connection
 * globes, the tiling background and the logo. A tab or button is built in two layers, a plate
 * chosen by state and then a glyph in that state's colour, which drawGlyph() maps from a common
 * design box to its place. Adding a glyph therefore takes one function of type Glyph and an entry
 * in navBarPictures(), which pairs it with the states. The connection pictures, background and
 * logo skip that route and paint directly at their own size.
 */
#include "NavBarPictures.h"

#include "PictureDrawing.h"
#include "Wordmark.h"

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;
using juce::Rectangle;
using pictures::accent;
using pictures::allStates;
using pictures::light;
using pictures::pi;
using pictures::State;
using pictures::stateName;

const Colour background (28, 32, 38);
const Colour pane (41, 47, 57);
const Colour outline (54, 66, 80);
const Colour brightText (223, 248, 254);
const Colour idleGlyph (150, 166, 178);
const Colour disabledGlyph (66, 74, 86);

// Handles every state in the switch without a default; the return after it covers a value outside
// the enumeration.
Colour glyphColour (State s)
{
    switch (s)
    {
        case State::normal:
            return idleGlyph;
        case State::over:
            return brightText;
        case State::down:
            return accent;
        case State::disabled:
            return disabledGlyph;
    }
    return idleGlyph;
}

// The rounded plate behind a navigation glyph: none when idle or disabled, a pane under the mouse,
// an outlined plate with an accent bar when pressed or selected.
void drawPlate (Graphics& g, Rectangle<float> plate, State s)
{
    // Corner radius follows the plate's height, so tabs and buttons keep the same proportions:
    // about 17 for a tab's 106, about 13 for a square button's 82.
    const float corner = plate.getHeight() * 0.16f;

    if (s == State::over)
    {
        g.setColour (pane);
        g.fillRoundedRectangle (plate, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (plate.reduced (1.0f), corner, 2.0f);
    }
    else if (s == State::down)
    {
        g.setColour (outline);
        g.fillRoundedRectangle (plate, corner);
        g.setColour (accent);
        // removeFromBottom() shortens the plate, which is harmless because it is this function's
        // own copy and is already filled. On a tab the bar is 6% of 106, about 6.4 high, and a
        // fifth of the width is taken off each side, leaving 74.4 of 124.
        g.fillRoundedRectangle (
            plate.removeFromBottom (plate.getHeight() * 0.06f).reduced (plate.getWidth() * 0.2f, 0), 2.0f);
    }
}

// Glyphs are drawn in a 64 x 64 design box that is mapped onto the given area.
using Glyph = void (*) (Graphics&, Colour);

// The width is in design box units and scales with the glyph: 4 stays 4 on a tab but becomes 3 on
// a button, whose glyph area is 48 wide.
void strokeInBox (Graphics& g, const Path& p, float width)
{
    g.strokePath (p, PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded));
}

void effectGlyph (Graphics& g, Colour c)
{
    g.setColour (c);
    Path body;
    body.addRoundedRectangle (10.0f, 4.0f, 44.0f, 56.0f, 7.0f);
    strokeInBox (g, body, 4.0f);
    g.fillEllipse (17.0f, 11.0f, 10.0f, 10.0f);
    g.fillEllipse (37.0f, 11.0f, 10.0f, 10.0f);
    Path footswitch;
    footswitch.addEllipse (24.0f, 36.0f, 16.0f, 16.0f);
    strokeInBox (g, footswitch, 4.0f);
    g.fillRect (30.0f, 26.0f, 4.0f, 4.0f);
}

void editorGlyph (Graphics& g, Colour c)
{
    g.setColour (c);
    const float xs[] = { 14.0f, 32.0f, 50.0f };
    // The top edge of each slider's knob; the uneven heights make the tracks read as faders set to
    // different values.
    const float knobs[] = { 38.0f, 14.0f, 28.0f };

    for (int i = 0; i < 3; ++i)
    {
        Path track;
        track.startNewSubPath (xs[i], 6.0f);
        track.lineTo (xs[i], 58.0f);
        strokeInBox (g, track, 3.0f);
        g.fillRoundedRectangle (xs[i] - 8.0f, knobs[i], 16.0f, 10.0f, 3.0f);
    }
}

void patchGlyph (Graphics& g, Colour c)
{
    g.setColour (c);

    for (int i = 0; i < 3; ++i)
    {
        const float y = 8.0f + (float) i * 18.0f;
        g.fillRoundedRectangle (6.0f, y, 12.0f, 12.0f, 3.0f);
        Path row;
        row.startNewSubPath (26.0f, y + 6.0f);
        // The middle row is shorter, so the rows look like names of differing length.
        row.lineTo (i == 1 ? 48.0f : 58.0f, y + 6.0f);
        strokeInBox (g, row, 4.0f);
    }
}

void newsGlyph (Graphics& g, Colour c)
{
    g.setColour (c);
    Path sheet;
    sheet.addRoundedRectangle (6.0f, 8.0f, 52.0f, 48.0f, 5.0f);
    strokeInBox (g, sheet, 4.0f);
    g.fillRoundedRectangle (13.0f, 16.0f, 16.0f, 14.0f, 2.0f);

    Path lines;
    // Two short lines beside the picture block, starting at x 35 to clear its right edge at 29;
    // the two below it run the full width.
    for (float y : { 18.0f, 27.0f })
    {
        lines.startNewSubPath (35.0f, y);
        lines.lineTo (51.0f, y);
    }
    for (float y : { 38.0f, 47.0f })
    {
        lines.startNewSubPath (13.0f, y);
        lines.lineTo (51.0f, y);
    }
    strokeInBox (g, lines, 3.0f);
}

void irGlyph (Graphics& g, Colour c)
{
    g.setColour (c);
    Path base;
    base.startNewSubPath (4.0f, 46.0f);
    base.lineTo (60.0f, 46.0f);
    strokeInBox (g, base, 2.0f);

    // An impulse, then its response dying away.
    Path response;
    response.startNewSubPath (8.0f, 46.0f);
    response.lineTo (14.0f, 46.0f);
    response.lineTo (16.0f, 6.0f);
    response.lineTo (18.0f, 46.0f);

    for (int i = 0; i < 8; ++i)
    {
        const float x = 21.0f + (float) i * 5.0f;
        // The swing shrinks by a factor of about 0.68 each step, from 22 at the first to about 1.5
        // at the eighth. The downward half is 45% of it, so the lowest point is near y 56 and
        // stays inside the box.
        const float amplitude = 22.0f * std::exp (-0.38f * (float) i);
        response.lineTo (x, 46.0f - amplitude);
        response.lineTo (x + 2.5f, 46.0f + amplitude * 0.45f);
    }
    response.lineTo (60.0f, 46.0f);
    strokeInBox (g, response, 3.0f);
}

void ejectGlyph (Graphics& g, Colour c)
{
    g.setColour (c);
    Path arrow;
    arrow.addTriangle (32.0f, 8.0f, 56.0f, 36.0f, 8.0f, 36.0f);
    g.fillPath (arrow);
    g.fillRoundedRectangle (8.0f, 44.0f, 48.0f, 9.0f, 2.0f);
}

void reloadGlyph (Graphics& g, Colour c)
{
    g.setColour (c);
    Path arc;
    // JUCE measures these angles clockwise from twelve o'clock, so the arc covers three quarters
    // of a turn and leaves its gap at the upper right.
    arc.addCentredArc (32.0f, 32.0f, 20.0f, 20.0f, 0.0f, 0.35f * pi, 1.85f * pi, true);
    strokeInBox (g, arc, 6.0f);

    // The head at the arc's open end, pointing on round the circle.
    const float end = 0.35f * pi;
    // Sine gives x and minus cosine gives y because the angle starts at the top and y grows
    // downwards. This puts the head's anchor at about 49.8,22.9, and it has to use the same radius
    // and angle as the arc to meet it.
    const juce::Point<float> tip (32.0f + 20.0f * std::sin (end), 32.0f - 20.0f * std::cos (end));
    Path head;
    head.addTriangle (tip.x - 10.0f, tip.y - 12.0f, tip.x + 11.0f, tip.y - 6.0f, tip.x - 1.0f, tip.y + 10.0f);
    g.fillPath (head);
}

void emulationGlyph (Graphics& g, Colour c)
{
    g.setColour (c);
    Path arrows;
    arrows.startNewSubPath (8.0f, 22.0f);
    // The shaft stops at x 50, inside the head that spans 46 to 60, so its round cap is hidden.
    // The lower arrow is the upper one turned half round the box's centre.
    arrows.lineTo (50.0f, 22.0f);
    arrows.startNewSubPath (56.0f, 42.0f);
    arrows.lineTo (14.0f, 42.0f);
    strokeInBox (g, arrows, 5.0f);

    Path heads;
    heads.addTriangle (46.0f, 12.0f, 60.0f, 22.0f, 46.0f, 32.0f);
    heads.addTriangle (18.0f, 32.0f, 4.0f, 42.0f, 18.0f, 52.0f);
    g.fillPath (heads);
}

void drawGlyph (Graphics& g, Glyph glyph, Rectangle<float> area, Colour c)
{
    // Undoes the transform on return, so later drawing is back in picture coordinates.
    Graphics::ScopedSaveState save (g);
    // Scaling must come before the move, or the offset would be scaled too. For a 48 by 48 area at
    // 20,26 the box centre 32,32 becomes 24,24 and then lands on 44,50.
    g.addTransform (juce::AffineTransform::scale (area.getWidth() / 64.0f, area.getHeight() / 64.0f)
                        .translated (area.getX(), area.getY()));
    glyph (g, c);
}

// A navigation tab: the top quarter stays clear for a caption, the plate and glyph fill the rest.
Picture tabPicture (const juce::String& name, Glyph glyph, State s)
{
    return { "navtab_" + name + "_" + stateName (s) + ".png", 144, 144,
             [glyph, s] (Graphics& g)
             {
                 drawPlate (g, { 10.0f, 34.0f, 124.0f, 106.0f }, s);
                 drawGlyph (g, glyph, { 40.0f, 50.0f, 64.0f, 64.0f }, glyphColour (s));
             } };
}

// Like tabPicture(), but with the size and glyph area given, and a plate that fills the picture up
// to a 3 pixel margin. The lambda copies all it needs, so it does not depend on the caller's
// variables.
Picture buttonPicture (const juce::String& name, int width, int height, Glyph glyph,
                       Rectangle<float> glyphArea, State s)
{
    return { "navbutton_" + name + "_" + stateName (s) + ".png", width, height,
             [width, height, glyph, glyphArea, s] (Graphics& g)
             {
                 drawPlate (g, Rectangle<float> ((float) width, (float) height).reduced (3.0f), s);
                 drawGlyph (g, glyph, glyphArea, glyphColour (s));
             } };
}

void drawGlobe (Graphics& g, Colour c)
{
    g.setColour (c);
    const Rectangle<float> ball (14.0f, 4.0f, 32.0f, 32.0f);
    Path lines;
    lines.addEllipse (ball);
    // Narrowed only sideways, to 14 by 32, so it touches the ball at the top and bottom and reads
    // as a meridian.
    lines.addEllipse (ball.reduced (9.0f, 0.0f));
    lines.startNewSubPath (ball.getX(), ball.getCentreY());
    lines.lineTo (ball.getRight(), ball.getCentreY());
    lines.startNewSubPath (ball.getCentreX(), ball.getY());
    lines.lineTo (ball.getCentreX(), ball.getBottom());
    g.strokePath (lines, PathStrokeType (3.0f));
}

void connectionOnline (Graphics& g)
{
    drawGlobe (g, Colour (110, 200, 160));
}

void connectionOffline (Graphics& g)
{
    drawGlobe (g, Colour (110, 118, 128));
    Path slash;
    slash.startNewSubPath (12.0f, 36.0f);
    slash.lineTo (48.0f, 4.0f);
    // A wider stroke in the background colour goes first and cuts a gap of about 1.75 on each side
    // of the red slash. It reads as a gap only on a backdrop close to that colour.
    g.setColour (background);
    g.strokePath (slash, PathStrokeType (7.0f));
    g.setColour (Colour (222, 86, 72));
    g.strokePath (slash, PathStrokeType (3.5f, PathStrokeType::curved, PathStrokeType::rounded));
}

// A fine brushed texture that tiles without seams: every row is one shade, every pixel varies a
// little about it; nothing depends on a neighbouring tile.
void barBackground (Graphics& g)
{
    // The fixed seed makes every run paint the same texture. The order of the random calls matters
    // as well: one for the row, then one for each pixel.
    juce::Random random (0x7457);
    for (int y = 0; y < 64; ++y)
    {
        const int row = 33 + random.nextInt (5);
        for (int x = 0; x < 64; ++x)
        {
            // The row shade is 33 to 37 and the pixel adds 0 to 2, so blue, the largest channel,
            // peaks at 52 and the casts cannot overflow.
            const int v = row + random.nextInt (3);
            g.setColour (Colour ((juce::uint8) v, (juce::uint8) (v + 5), (juce::uint8) (v + 13)));
            g.fillRect (x, y, 1, 1);
        }
    }
}

constexpr float logoLetterHeight = 40.0f;

// Has to agree with the layout in barLogo(): 4 before the wordmark, then a gap of 10 and a square
// of 9. For a wordmark 200 wide the picture is 232, the square spans 214 to 223 and 9 pixels
// remain on the right.
int logoWidth()
{
    return (int) std::ceil (wordmarkWidth (logoLetterHeight)) + 8 + 24;
}

void barLogo (Graphics& g)
{
    drawWordmark (g, 4.0f, 8.0f, logoLetterHeight, light);
    const float x = 4.0f + wordmarkWidth (logoLetterHeight) + 10.0f;
    g.setColour (accent);
    // The square's bottom edge is at y 48, the letters' top of 8 plus their height.
    g.fillRect (x, 8.0f + logoLetterHeight - 9.0f, 9.0f, 9.0f);
}
} // namespace

std::vector<Picture> navBarPictures()
{
    std::vector<Picture> pictures;

    // The names become part of the file names, as in navtab_effect_ followed by the state, so
    // renaming one here renames its pictures.
    const std::pair<const char*, Glyph> tabs[] = {
        { "effect", effectGlyph }, { "editor", editorGlyph }, { "patch", patchGlyph },
        { "news", newsGlyph },     { "ir", irGlyph },
    };

    for (const auto& [name, glyph] : tabs)
        for (auto s : allStates)
            pictures.push_back (tabPicture (name, glyph, s));

    for (auto s : allStates)
    {
        pictures.push_back (buttonPicture ("eject", 88, 88, ejectGlyph, { 20.0f, 26.0f, 48.0f, 48.0f }, s));
        pictures.push_back (buttonPicture ("reload", 88, 88, reloadGlyph, { 20.0f, 26.0f, 48.0f, 48.0f }, s));
        pictures.push_back (
            buttonPicture ("emulation", 160, 64, emulationGlyph, { 56.0f, 8.0f, 48.0f, 48.0f }, s));
    }

    pictures.push_back ({ "connection_online.png", 60, 40, connectionOnline });
    pictures.push_back ({ "connection_offline.png", 60, 40, connectionOffline });
    pictures.push_back ({ "navbar_background.png", 64, 64, barBackground });
    pictures.push_back ({ "navbar_logo.png", logoWidth(), 56, barLogo });

    return pictures;
}
