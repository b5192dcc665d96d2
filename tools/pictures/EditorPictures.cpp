/*
 * Paints the pedal and overview art with JUCE paths, ellipses and gradients, and returns it as a
 * list of named pictures. The drawing functions use pixel coordinates fixed for one picture size,
 * apart from clipSymbol(), which scales to the area it is given; a change to the numbers in a
 * function therefore has to agree with the width and height beside its file name in
 * editorPictures(). Functions that need only a Graphics are listed directly, while those with
 * variants are wrapped in a lambda that fixes their arguments. They share nothing but the colour
 * constants and the current colour of the Graphics, which some callers rely on a helper to leave
 * set.
 */
#include "EditorPictures.h"

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;
using juce::Rectangle;

const Colour darkText (52, 59, 61);
const Colour light (216, 247, 255);
const Colour body (54, 66, 80);
const Colour rim (26, 30, 36);
const Colour lineColour (40, 47, 57);
const Colour accent (247, 170, 103);
const Colour lampRed (236, 58, 46);
const Colour warningYellow (246, 196, 62);
// Used for both the badge of the clip cursor and the clip mark, so the two stay the same blue.
const Colour selectBlue (30, 97, 134);

// The family is named outright, so the look of the text depends on that font being present where
// the pictures are drawn.
juce::Font pictureFont (float height, bool bold)
{
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

//==================================================================================================
// Pedal

void lamp (Graphics& g, bool lit)
{
    const Rectangle<float> area (4.0f, 4.0f, 40.0f, 40.0f);
    if (lit)
    {
        // The glow is radial, centred on 24,24 and fully transparent at a radius of 22, so it has
        // faded out before the edge of the 48 pixel disc and leaves no visible rim.
        g.setGradientFill (juce::ColourGradient (lampRed.withAlpha (0.55f), 24.0f, 24.0f,
                                                 lampRed.withAlpha (0.0f), 24.0f, 2.0f, true));
        g.fillEllipse (0.0f, 0.0f, 48.0f, 48.0f);
    }
    g.setColour (rim);
    g.fillEllipse (area.reduced (6.0f));
    const auto core = area.reduced (9.0f);
    // The gradient starts 6 pixels in from the core's top left corner, which puts the bright spot
    // off centre and makes the lamp look domed and lit from above left.
    g.setGradientFill (juce::ColourGradient (
        lit ? lampRed.brighter (0.6f) : Colour (92, 40, 38), core.getX() + 6.0f, core.getY() + 6.0f,
        lit ? lampRed : Colour (48, 24, 24), core.getRight(), core.getBottom(), true));
    g.fillEllipse (core);
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.7f : 0.15f));
    g.fillEllipse (core.getX() + 5.0f, core.getY() + 4.0f, 7.0f, 5.0f);
}

void footSwitch (Graphics& g, bool pressed)
{
    // Seen from above: a hex nut with the round plunger; pressed, the plunger sinks and darkens.
    Path nut;
    const float c = 52.0f, r = 48.0f;
    for (int i = 0; i < 6; ++i)
    {
        // The extra pi / 6 turns the hexagon so that corners lie at the top and bottom, at y 4 and
        // 100, and the flat sides at left and right. The 2 pixel outline then still fits the 104
        // pixel picture.
        const float a =
            juce::MathConstants<float>::pi / 3.0f * (float) i + juce::MathConstants<float>::pi / 6.0f;
        const auto p = juce::Point<float> (c + r * std::cos (a), c + r * std::sin (a));
        if (i == 0)
            nut.startNewSubPath (p);
        else
            nut.lineTo (p);
    }
    nut.closeSubPath();
    g.setGradientFill (juce::ColourGradient (Colour (200, 208, 214), 20.0f, 10.0f, Colour (96, 104, 112),
                                             90.0f, 100.0f, false));
    g.fillPath (nut);
    g.setColour (rim);
    g.strokePath (nut, PathStrokeType (2.0f));

    // The flat sides of the nut lie about 41.6 from the centre, so even the raised plunger of
    // radius 34 with its offset shadow stays on the nut. Every later size follows from this
    // radius.
    const float plunger = pressed ? 30.0f : 34.0f;
    g.setColour (rim.withAlpha (0.5f));
    g.fillEllipse (c - plunger + 3.0f, c - plunger + 5.0f, plunger * 2.0f, plunger * 2.0f);
    g.setGradientFill (juce::ColourGradient (
        pressed ? Colour (130, 138, 146) : Colour (236, 240, 244), c - 20.0f, c - 24.0f,
        pressed ? Colour (70, 76, 84) : Colour (140, 148, 156), c + 20.0f, c + 26.0f, false));
    g.fillEllipse (c - plunger, c - plunger, plunger * 2.0f, plunger * 2.0f);
    g.setColour (rim);
    g.drawEllipse (c - plunger, c - plunger, plunger * 2.0f, plunger * 2.0f, 2.0f);
    for (int ring = 1; ring <= 3; ++ring)
    {
        // Rings at a quarter, half and three quarters of the plunger's radius, so they shrink with
        // it: 8.5, 17 and 25.5 when up, 7.5, 15 and 22.5 when pressed.
        const float rr = plunger * (float) ring / 4.0f;
        g.setColour (rim.withAlpha (0.25f));
        g.drawEllipse (c - rr, c - rr, rr * 2.0f, rr * 2.0f, 1.5f);
    }
}

void emptySlot (Graphics& g)
{
    // A dashed bar across the panel: nothing in this slot.
    const Rectangle<float> bar (4.0f, 8.0f, 398.0f, 32.0f);
    Path outline;
    outline.addRoundedRectangle (bar, 10.0f);
    Path dashed;
    const float dashes[] = { 14.0f, 10.0f };
    // Dashes are 14 long with gaps of 10. The result is already the outline of the dashes, so it
    // is filled below; stroking it would draw a line round each dash.
    PathStrokeType (4.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (darkText);
    g.fillPath (dashed);
    g.fillRect (Rectangle<float> (120.0f, 22.0f, 166.0f, 4.0f));
}

void questionMark (Graphics& g)
{
    g.setColour (darkText);
    g.drawEllipse (3.0f, 3.0f, 52.0f, 52.0f, 5.0f);
    g.setFont (pictureFont (44.0f, true));
    // The text box starts 2 pixels down, which sets the glyph slightly below the circle's centre
    // line.
    g.drawText ("?", Rectangle<int> (0, 2, 58, 56), juce::Justification::centred);
}

void warningTriangle (Graphics& g)
{
    Path triangle;
    triangle.addTriangle (43.5f, 6.0f, 83.0f, 84.0f, 4.0f, 84.0f);
    g.setColour (warningYellow);
    g.fillPath (triangle);
    g.setColour (darkText);
    // Curved joins reach only half the stroke, 3 pixels, beyond the corners, so the apex at y 6 is
    // painted up to y 3. Mitred joins would run past the top and left edges of the picture and be
    // cut off.
    g.strokePath (triangle, PathStrokeType (6.0f, PathStrokeType::curved, PathStrokeType::rounded));
    g.fillRoundedRectangle (39.5f, 30.0f, 8.0f, 32.0f, 4.0f);
    g.fillEllipse (39.0f, 67.0f, 9.0f, 9.0f);
}

void outputUp (Graphics& g)
{
    Path arrow;
    // The line runs from tail to tip, so starting at y 28 and ending at y 2 is what points the
    // arrow up. The numbers after it are shaft thickness, head width and head length.
    arrow.addArrow ({ 11.5f, 28.0f, 11.5f, 2.0f }, 7.0f, 21.0f, 12.0f);
    g.setColour (darkText);
    g.fillPath (arrow);
}

// The shape of one end of a name plate: a point reaches out to the picture's edge at half height,
// a notch cuts inwards by the same depth.
enum class PlateEnd
{
    point,
    notch
};

// Traces the plate clockwise from the top left, so the right end is met from above and the left
// end from below; the points of each end have to follow that direction or the outline crosses
// itself. Both ends use the same tip depth, so a right notch beside a left notch leaves a diamond
// 28 wide and 32 high.
void namePlate (Graphics& g, PlateEnd left, PlateEnd right)
{
    const float w = 240.0f, h = 32.0f, tip = 14.0f;
    Path plate;
    plate.startNewSubPath (tip, 0.0f);
    plate.lineTo (w - tip, 0.0f);
    if (right == PlateEnd::point)
        plate.lineTo (w, h * 0.5f);
    else
    {
        plate.lineTo (w, 0.0f);
        plate.lineTo (w - tip, h * 0.5f);
        plate.lineTo (w, h);
    }
    plate.lineTo (w - tip, h);
    plate.lineTo (tip, h);
    if (left == PlateEnd::point)
        plate.lineTo (0.0f, h * 0.5f);
    else
    {
        plate.lineTo (0.0f, h);
        plate.lineTo (tip, h * 0.5f);
        plate.lineTo (0.0f, 0.0f);
    }
    plate.closeSubPath();
    g.setColour (darkText);
    g.fillPath (plate);
}

void pressMark (Graphics& g)
{
    // A finger's press: an arrow down onto the switch's line.
    Path arrow;
    // The tip stops at y 38, leaving 4 pixels clear above the line at y 42 so the two stay
    // distinct.
    arrow.addArrow ({ 14.0f, 2.0f, 14.0f, 38.0f }, 6.0f, 22.0f, 16.0f);
    g.setColour (darkText);
    g.fillPath (arrow);
    g.fillRect (2.0f, 42.0f, 24.0f, 4.0f);
}

void switchMark (Graphics& g)
{
    g.setColour (darkText);
    g.fillRoundedRectangle (2.0f, 16.0f, 24.0f, 8.0f, 2.0f);
    g.fillRect (10.0f, 8.0f, 8.0f, 8.0f);
    g.fillEllipse (6.0f, 1.0f, 16.0f, 9.0f);
}

/** flags: 0 none, 1 eighth, 2 sixteenth, 3 thirty-second. */
void note (Graphics& g, bool hollow, int flagCount, bool dotted)
{
    g.setColour (darkText);
    // A dotted note moves 4 pixels left, stem and flags included, to make room for the dot at x 36
    // to 42 within the 46 pixel picture.
    const float headX = dotted ? 6.0f : 10.0f;
    Path head;
    head.addEllipse (headX, 30.0f, 17.0f, 12.0f);
    // Turns the head about its own centre; the negative angle raises its right end, where the stem
    // joins.
    head.applyTransform (juce::AffineTransform::rotation (-0.35f, headX + 8.5f, 36.0f));
    if (hollow)
        g.strokePath (head, PathStrokeType (3.5f));
    else
        g.fillPath (head);

    // The stem is placed from the head, so it follows the dotted shift: x 24.5 for a plain note,
    // 20.5 for a dotted one. It ends at y 35, inside the head.
    const float stemX = headX + 14.5f;
    g.fillRect (stemX, 4.0f, 3.0f, 31.0f);
    for (int i = 0; i < flagCount; ++i)
    {
        // Flags start 7 pixels apart down the stem. With three they begin at y 4, 11 and 18, and
        // the last ends at y 36.
        const float y = 4.0f + 7.0f * (float) i;
        Path flag;
        flag.startNewSubPath (stemX + 1.5f, y);
        flag.cubicTo (stemX + 4.0f, y + 6.0f, stemX + 14.0f, y + 8.0f, stemX + 11.0f, y + 18.0f);
        g.strokePath (flag, PathStrokeType (3.0f, PathStrokeType::curved, PathStrokeType::rounded));
    }
    if (dotted)
        g.fillEllipse (36.0f, 33.0f, 6.0f, 6.0f);
}

//==================================================================================================
// Overview

void pointer (Graphics& g)
{
    // The tip is at 2,2, and since the other cursors all start by drawing this arrow, it is at the
    // same place in all five. A change here moves it for every one of them.
    Path arrow;
    arrow.startNewSubPath (2.0f, 2.0f);
    arrow.lineTo (2.0f, 40.0f);
    arrow.lineTo (11.0f, 31.0f);
    arrow.lineTo (18.0f, 46.0f);
    arrow.lineTo (24.0f, 43.0f);
    arrow.lineTo (17.0f, 29.0f);
    arrow.lineTo (29.0f, 29.0f);
    arrow.closeSubPath();
    g.setColour (juce::Colours::white);
    g.fillPath (arrow);
    g.setColour (juce::Colours::black);
    g.strokePath (arrow, PathStrokeType (2.0f));
}

// Leaves the current colour at white. cursorAdd(), cursorAddFull() and cursorDelete() draw their
// symbols straight afterwards without setting a colour, so the white outline has to stay the last
// thing drawn here.
void badge (Graphics& g, Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (32.0f, 32.0f, 30.0f, 30.0f);
    g.setColour (juce::Colours::white);
    g.drawEllipse (32.0f, 32.0f, 30.0f, 30.0f, 2.0f);
}

void cursorAdd (Graphics& g)
{
    pointer (g);
    badge (g, Colour (52, 150, 82));
    // Both bars are centred on 47,47, the middle of the badge.
    g.fillRect (45.0f, 38.0f, 4.0f, 18.0f);
    g.fillRect (38.0f, 45.0f, 18.0f, 4.0f);
}

void cursorAddFull (Graphics& g)
{
    pointer (g);
    badge (g, Colour (120, 126, 132));
    g.fillRect (45.0f, 38.0f, 4.0f, 18.0f);
    g.fillRect (38.0f, 45.0f, 18.0f, 4.0f);
    // The strike needs its own colour and comes last, so that it crosses over the white plus.
    g.setColour (juce::Colour (210, 40, 40));
    g.drawLine (36.0f, 58.0f, 58.0f, 36.0f, 4.0f);
}

void cursorDelete (Graphics& g)
{
    pointer (g);
    badge (g, Colour (200, 52, 48));
    g.drawLine (40.0f, 40.0f, 54.0f, 54.0f, 4.0f);
    g.drawLine (54.0f, 40.0f, 40.0f, 54.0f, 4.0f);
}

void clipSymbol (Graphics& g, Rectangle<float> area, Colour colour)
{
    // A clipboard: a board with a clamp at its top and three lines of text.
    const float w = area.getWidth(), h = area.getHeight();
    // All measures are fractions of the area, so one shape serves the 20 by 20 cursor badge and
    // the 36 by 40 clip mark. The board is inset by 8% of the height, which lets the clamp, drawn
    // from the very top, stick out above it.
    g.setColour (colour);
    g.drawRoundedRectangle (area.reduced (w * 0.12f, h * 0.08f), w * 0.08f, w * 0.07f);
    g.fillRoundedRectangle (area.getX() + w * 0.32f, area.getY(), w * 0.36f, h * 0.18f, w * 0.05f);
    for (int i = 0; i < 3; ++i)
        g.fillRect (area.getX() + w * 0.3f, area.getY() + h * (0.38f + 0.16f * (float) i), w * 0.4f,
                    h * 0.06f);
}

void cursorClip (Graphics& g)
{
    pointer (g);
    badge (g, selectBlue);
    clipSymbol (g, { 37.0f, 37.0f, 20.0f, 20.0f }, juce::Colours::white);
}

void collapsedMark (Graphics& g)
{
    g.setColour (lineColour);
    g.fillRoundedRectangle (6.0f, 8.0f, 48.0f, 48.0f, 6.0f);
    g.setColour (light);
    // Dots of 8 with gaps of 4 span x 14 to 46, centred in the box.
    for (int i = 0; i < 3; ++i)
        g.fillEllipse (14.0f + 12.0f * (float) i, 28.0f, 8.0f, 8.0f);
}

void insertionMarker (Graphics& g)
{
    g.setColour (accent);
    g.fillRect (11.0f, 10.0f, 4.0f, 94.0f);
    Path ends;
    // The triangles point inwards and their tips reach 4 pixels past the ends of the bar, so
    // marker and arrowheads join without a gap.
    ends.addTriangle (1.0f, 0.0f, 25.0f, 0.0f, 13.0f, 14.0f);
    ends.addTriangle (1.0f, 114.0f, 25.0f, 114.0f, 13.0f, 100.0f);
    g.fillPath (ends);
}

void clipMark (Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.fillEllipse (2.0f, 2.0f, 56.0f, 56.0f);
    clipSymbol (g, { 12.0f, 10.0f, 36.0f, 40.0f }, selectBlue);
}
} // namespace

// The width and height in each entry are the canvas its function was drawn for. Entries with a
// fixed drawing pass the function itself; the others bind their variant in a lambda.
std::vector<Picture> editorPictures()
{
    std::vector<Picture> pictures;
    pictures.push_back ({ "pedal_lamp_lit.png", 48, 48, [] (Graphics& g) { lamp (g, true); } });
    pictures.push_back ({ "pedal_lamp_dark.png", 48, 48, [] (Graphics& g) { lamp (g, false); } });
    pictures.push_back ({ "pedal_switch_up.png", 104, 104, [] (Graphics& g) { footSwitch (g, false); } });
    pictures.push_back ({ "pedal_switch_down.png", 104, 104, [] (Graphics& g) { footSwitch (g, true); } });
    pictures.push_back ({ "pedal_empty_slot.png", 406, 48, emptySlot });
    pictures.push_back ({ "pedal_question.png", 58, 58, questionMark });
    pictures.push_back ({ "warning_triangle.png", 87, 91, warningTriangle });
    pictures.push_back ({ "pedal_output_up.png", 23, 30, outputUp });
    pictures.push_back ({ "pedal_plate_whole.png", 240, 32,
                          [] (Graphics& g) { namePlate (g, PlateEnd::point, PlateEnd::point); } });
    pictures.push_back ({ "pedal_plate_left.png", 240, 32,
                          [] (Graphics& g) { namePlate (g, PlateEnd::point, PlateEnd::notch); } });
    pictures.push_back ({ "pedal_plate_right.png", 240, 32,
                          [] (Graphics& g) { namePlate (g, PlateEnd::notch, PlateEnd::point); } });
    pictures.push_back ({ "pedal_press.png", 28, 48, pressMark });
    pictures.push_back ({ "pedal_switch_mark.png", 28, 26, switchMark });

    // One row of the note table, with the arguments note() takes besides the Graphics.
    struct Note
    {
        const char* name;
        bool hollow;
        int flags;
        bool dotted;
    };
    const Note notes[] = {
        { "note_32nd.png", false, 3, false },      { "note_16th.png", false, 2, false },
        { "note_8th.png", false, 1, false },       { "note_quarter.png", false, 0, false },
        { "note_half.png", true, 0, false },       { "note_16th_dotted.png", false, 2, true },
        { "note_8th_dotted.png", false, 1, true }, { "note_quarter_dotted.png", false, 0, true },
        { "note_half_dotted.png", true, 0, true },
    };
    // Each row is captured by copy, because the pictures are returned while the table ends with
    // this function. The copied name still points at a string literal, which lives on.
    for (const auto& n : notes)
        pictures.push_back ({ n.name, 46, 46, [n] (Graphics& g) { note (g, n.hollow, n.flags, n.dotted); } });

    pictures.push_back ({ "overview_cursor_normal.png", 64, 64, pointer });
    pictures.push_back ({ "overview_cursor_add.png", 64, 64, cursorAdd });
    pictures.push_back ({ "overview_cursor_add_full.png", 64, 64, cursorAddFull });
    pictures.push_back ({ "overview_cursor_delete.png", 64, 64, cursorDelete });
    pictures.push_back ({ "overview_cursor_clip.png", 64, 64, cursorClip });
    pictures.push_back ({ "overview_collapsed.png", 60, 64, collapsedMark });
    pictures.push_back ({ "overview_marker.png", 26, 114, insertionMarker });
    pictures.push_back ({ "overview_clip_mark.png", 60, 60, clipMark });
    return pictures;
}
