#include "ShellPictures.h"

#include "Wordmark.h"

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;
using juce::Rectangle;

const Colour background (28, 32, 38);
const Colour pane (41, 47, 57);
const Colour outline (54, 66, 80);
const Colour light (212, 236, 243);
const Colour brightText (223, 248, 254);
const Colour accent (247, 170, 103);
const Colour idleGlyph (150, 166, 178);
const Colour disabledGlyph (66, 74, 86);

constexpr float pi = juce::MathConstants<float>::pi;

enum class State
{
    normal,
    over,
    down,
    disabled
};

const char* stateName (State s)
{
    switch (s)
    {
        case State::normal:
            return "normal";
        case State::over:
            return "over";
        case State::down:
            return "down";
        case State::disabled:
            return "disabled";
    }
    return "";
}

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
        g.fillRoundedRectangle (
            plate.removeFromBottom (plate.getHeight() * 0.06f).reduced (plate.getWidth() * 0.2f, 0), 2.0f);
    }
}

// Glyphs are drawn in a 64 x 64 design box that is mapped onto the given area.
using Glyph = void (*) (Graphics&, Colour);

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
    arc.addCentredArc (32.0f, 32.0f, 20.0f, 20.0f, 0.0f, 0.35f * pi, 1.85f * pi, true);
    strokeInBox (g, arc, 6.0f);

    // The head at the arc's open end, pointing on round the circle.
    const float end = 0.35f * pi;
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
    Graphics::ScopedSaveState save (g);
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
    g.setColour (background);
    g.strokePath (slash, PathStrokeType (7.0f));
    g.setColour (Colour (222, 86, 72));
    g.strokePath (slash, PathStrokeType (3.5f, PathStrokeType::curved, PathStrokeType::rounded));
}

// A fine brushed texture that tiles without seams: every row is one shade, every pixel varies a
// little about it; nothing depends on a neighbouring tile.
void barBackground (Graphics& g)
{
    juce::Random random (0x7457);
    for (int y = 0; y < 64; ++y)
    {
        const int row = 33 + random.nextInt (5);
        for (int x = 0; x < 64; ++x)
        {
            const int v = row + random.nextInt (3);
            g.setColour (Colour ((juce::uint8) v, (juce::uint8) (v + 5), (juce::uint8) (v + 13)));
            g.fillRect (x, y, 1, 1);
        }
    }
}

constexpr float logoLetterHeight = 40.0f;

int logoWidth()
{
    return (int) std::ceil (wordmarkWidth (logoLetterHeight)) + 8 + 24;
}

void barLogo (Graphics& g)
{
    drawWordmark (g, 4.0f, 8.0f, logoLetterHeight, light);
    const float x = 4.0f + wordmarkWidth (logoLetterHeight) + 10.0f;
    g.setColour (accent);
    g.fillRect (x, 8.0f + logoLetterHeight - 9.0f, 9.0f, 9.0f);
}

void toggleBox (Graphics& g, bool ticked)
{
    g.setColour (light);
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

void checkBox (Graphics& g, bool on)
{
    const Colour edge (212, 236, 244);
    g.setColour (edge);
    g.drawRect (0, 0, 32, 32, 2);

    if (on)
        g.fillRect (6, 6, 20, 20);
}

void knobFace (Graphics& g, bool symmetric)
{
    const juce::Point<float> centre (54.0f, 54.0f);

    // Scale marks over the default rotary range, from -0.8 pi to +0.8 pi round twelve o'clock.
    for (int i = 0; i <= 10; ++i)
    {
        const float a = -0.8f * pi + 1.6f * pi * (float) i / 10.0f;
        const float r = 49.0f;
        const bool mid = i == 5;
        const float dot = symmetric && mid ? 3.2f : 2.0f;
        g.setColour (symmetric && mid ? accent : Colour (96, 108, 120));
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
    g.fillRoundedRectangle (148.0f, 66.0f, 24.0f, 8.0f, 2.0f);

    Path cable;
    cable.startNewSubPath (160.0f, 26.0f);
    cable.cubicTo (160.0f, 8.0f, 132.0f, 14.0f, 118.0f, 0.0f);
    g.setColour (edge);
    g.strokePath (cable, PathStrokeType (6.0f, PathStrokeType::curved, PathStrokeType::rounded));
    g.fillRoundedRectangle (148.0f, 24.0f, 24.0f, 18.0f, 3.0f);
    g.setColour (Colour (150, 156, 166));
    g.fillRect (152.0f, 42.0f, 16.0f, 10.0f);

    // The break between plug and port.
    Path gap;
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

void about (Graphics& g)
{
    g.setGradientFill (
        juce::ColourGradient (Colour (36, 42, 52), 0.0f, 0.0f, Colour (16, 19, 24), 0.0f, 800.0f, false));
    g.fillRect (0, 0, 1400, 800);

    // Waves across the right side, each a little fainter and wider than the last.
    for (int k = 0; k < 7; ++k)
    {
        Path wave;
        const float base = 420.0f + (float) k * 14.0f;
        const float amplitude = 120.0f - (float) k * 12.0f;
        for (int x = 640; x <= 1400; x += 4)
        {
            const float t = (float) (x - 640) / 760.0f;
            const float envelope = std::sin (t * pi);
            const float y = base - amplitude * envelope * std::sin (t * 9.0f * pi + (float) k * 0.5f);
            if (x == 640)
                wave.startNewSubPath ((float) x, y);
            else
                wave.lineTo ((float) x, y);
        }
        g.setColour (Colour (90, 130, 160).withAlpha (0.42f - (float) k * 0.05f));
        g.strokePath (wave, PathStrokeType (3.0f - (float) k * 0.3f));
    }

    drawWordmark (g, 120.0f, 150.0f, 130.0f, light);

    g.setColour (accent);
    g.fillRect (124.0f, 330.0f, 150.0f, 8.0f);

    g.setColour (light);
    g.setFont (juce::Font ("DejaVu Sans", 64.0f, juce::Font::bold));
    g.drawText ("Tone Wright", 120, 360, 900, 90, juce::Justification::centredLeft, false);

    g.setColour (Colour (255, 255, 255).withAlpha (0.06f));
    g.fillRect (0, 740, 1400, 60);
}

void saveStepArrow (Graphics& g, bool down, State s)
{
    Colour c;
    switch (s)
    {
        case State::normal:
            c = Colour (225, 248, 255);
            break;
        case State::over:
            c = Colour (255, 255, 255);
            break;
        case State::down:
            c = Colour (248, 169, 96);
            break;
        case State::disabled:
            c = Colour (42, 46, 54);
            break;
    }

    Path triangle;
    if (down)
        triangle.addTriangle (2.0f, 2.0f, 18.0f, 2.0f, 10.0f, 10.0f);
    else
        triangle.addTriangle (2.0f, 10.0f, 18.0f, 10.0f, 10.0f, 2.0f);
    g.setColour (c);
    g.fillPath (triangle);
}

void saveArrow (Graphics& g)
{
    g.setColour (Colour (213, 225, 228));
    g.fillRect (4.0f, 19.0f, 38.0f, 12.0f);
    Path head;
    head.addTriangle (38.0f, 4.0f, 66.0f, 25.0f, 38.0f, 46.0f);
    g.fillPath (head);
}
} // namespace

std::vector<Picture> shellPictures()
{
    std::vector<Picture> pictures;
    const State states[] = { State::normal, State::over, State::down, State::disabled };

    const std::pair<const char*, Glyph> tabs[] = {
        { "effect", effectGlyph }, { "editor", editorGlyph }, { "patch", patchGlyph },
        { "news", newsGlyph },     { "ir", irGlyph },
    };

    for (const auto& [name, glyph] : tabs)
        for (auto s : states)
            pictures.push_back (tabPicture (name, glyph, s));

    for (auto s : states)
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

    pictures.push_back ({ "toggle_unticked.png", 28, 28, [] (Graphics& g) { toggleBox (g, false); } });
    pictures.push_back ({ "toggle_ticked.png", 28, 28, [] (Graphics& g) { toggleBox (g, true); } });
    pictures.push_back ({ "checkbox_off.png", 32, 32, [] (Graphics& g) { checkBox (g, false); } });
    pictures.push_back ({ "checkbox_on.png", 32, 32, [] (Graphics& g) { checkBox (g, true); } });

    pictures.push_back ({ "knob_face.png", 108, 108, [] (Graphics& g) { knobFace (g, false); } });
    pictures.push_back ({ "knob_face_symmetric.png", 108, 108, [] (Graphics& g) { knobFace (g, true); } });

    pictures.push_back ({ "no_device.png", 220, 200, noDevice });
    pictures.push_back ({ "favourite_on.png", 32, 32, [] (Graphics& g) { favourite (g, true); } });
    pictures.push_back ({ "favourite_off.png", 32, 32, [] (Graphics& g) { favourite (g, false); } });
    pictures.push_back ({ "warning_badge.png", 32, 32, warningBadge });
    pictures.push_back ({ "about.png", 1400, 800, about });

    for (auto s : states)
    {
        pictures.push_back ({ juce::String ("save_next_") + stateName (s) + ".png", 20, 12,
                              [s] (Graphics& g) { saveStepArrow (g, true, s); } });
        pictures.push_back ({ juce::String ("save_prev_") + stateName (s) + ".png", 20, 12,
                              [s] (Graphics& g) { saveStepArrow (g, false, s); } });
    }
    pictures.push_back ({ "save_arrow.png", 70, 50, saveArrow });

    return pictures;
}
