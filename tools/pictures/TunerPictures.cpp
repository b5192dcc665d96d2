/*
 * Builds the tuner's pieces from outlines given at full picture size. A piece in the on state is
 * filled edge to edge; in the off state inset shrinks it first and shape then strokes it, so both
 * need the same flag. The flat signs and arrows skip that path and are drawn directly in the
 * colours passed in. The size in a list entry has to match the one its function gives to inset.
 */
#include "TunerPictures.h"

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;

// Static storage lets the lambdas below use these colours without a capture.
const Colour dark (52, 59, 61);
const Colour light (225, 248, 255);
constexpr float outline = 6.0f;

/** Filled when on; else its outline, drawn inside the picture. */
void shape (Graphics& g, const Path& path, bool on, Colour colour)
{
    g.setColour (colour);
    if (on)
        g.fillPath (path);
    else
        g.strokePath (path, PathStrokeType (outline, PathStrokeType::mitered));
}

// Works on its own copy and expects a path that spans 0 to w and 0 to h, both larger than the
// outline. For an unlit 60 by 40 block, x is scaled by 54/60 and moved by 3, giving 3 to 57, so
// the 6 pixel stroke reaches exactly 0 to 60. Scaling comes first; otherwise the shift would
// shrink too.
Path inset (Path path, float w, float h, bool on)
{
    // An outline is stroked along the path, so pull the path in by half its width to keep it whole.
    if (!on)
        path.applyTransform (juce::AffineTransform::scale ((w - outline) / w, (h - outline) / h)
                                 .translated (outline * 0.5f, outline * 0.5f));
    return path;
}

Path polygon (std::initializer_list<juce::Point<float>> points)
{
    Path p;
    bool first = true;
    for (const auto& point : points)
    {
        if (first)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
        first = false;
    }
    // Adds the last edge, so callers don't repeat the first point.
    p.closeSubPath();
    return p;
}

void block (Graphics& g, bool on)
{
    Path p;
    p.addRectangle (0.0f, 0.0f, 60.0f, 40.0f);
    shape (g, inset (p, 60.0f, 40.0f, on), on, dark);
}

void leftCentre (Graphics& g, bool on)
{
    shape (g, inset (polygon ({ { 0, 0 }, { 44, 0 }, { 60, 20 }, { 44, 40 }, { 0, 40 } }), 60, 40, on), on,
           dark);
}

void rightCentre (Graphics& g, bool on)
{
    // leftCentre mirrored: each x becomes 60 - x, so the point moves from (60, 20) to (0, 20).
    shape (g, inset (polygon ({ { 16, 0 }, { 60, 0 }, { 60, 40 }, { 16, 40 }, { 0, 20 } }), 60, 40, on), on,
           dark);
}

void centre (Graphics& g, bool on)
{
    shape (g, inset (polygon ({ { 0, 0 }, { 34, 0 }, { 34, 26 }, { 17, 42 }, { 0, 26 } }), 34, 42, on), on,
           dark);
}

void indicator (Graphics& g, bool on, bool pointsRight)
{
    const auto p = pointsRight ? polygon ({ { 0, 0 }, { 23, 17 }, { 0, 34 } })
                               : polygon ({ { 23, 0 }, { 0, 17 }, { 23, 34 } });
    shape (g, inset (p, 23, 34, on), on, dark);
}

void flatSign (Graphics& g, Colour colour)
{
    // A stem with a rounded bowl at its foot.
    g.setColour (colour);
    g.fillRect (1.0f, 0.0f, 2.5f, 36.0f);
    Path bowl;
    // Both ends of the bowl lie at x = 2, inside the stem's 1 to 3.5, so the two join without a
    // gap.
    bowl.startNewSubPath (2.0f, 22.0f);
    bowl.cubicTo (7.0f, 16.0f, 13.0f, 19.0f, 10.0f, 26.0f);
    bowl.cubicTo (8.0f, 30.0f, 5.0f, 33.0f, 2.0f, 35.0f);
    g.strokePath (bowl, PathStrokeType (2.5f));
}

void arrow (Graphics& g, bool pointsRight, Colour outer, Colour inner)
{
    const auto big = pointsRight ? polygon ({ { 0, 0 }, { 22, 17 }, { 0, 34 } })
                                 : polygon ({ { 22, 0 }, { 0, 17 }, { 22, 34 } });
    const auto small = pointsRight ? polygon ({ { 3, 9 }, { 13, 17 }, { 3, 25 } })
                                   : polygon ({ { 19, 9 }, { 9, 17 }, { 19, 25 } });
    // Big before small, or the inner triangle would be hidden.
    g.setColour (outer);
    g.fillPath (big);
    g.setColour (inner);
    g.fillPath (small);
}
} // namespace

std::vector<Picture> tunerPictures()
{
    std::vector<Picture> pictures;
    for (const bool on : { true, false })
    {
        // A juce::String, so that + can append it to the name literals below.
        const juce::String state = on ? "_on.png" : "_off.png";
        // Captured by value: the loop variable is gone by the time the picture is drawn.
        pictures.push_back ({ "tuner_block" + state, 60, 40, [on] (Graphics& g) { block (g, on); } });
        pictures.push_back (
            { "tuner_left_centre" + state, 60, 40, [on] (Graphics& g) { leftCentre (g, on); } });
        pictures.push_back ({ "tuner_centre" + state, 34, 42, [on] (Graphics& g) { centre (g, on); } });
        pictures.push_back (
            { "tuner_right_centre" + state, 60, 40, [on] (Graphics& g) { rightCentre (g, on); } });
        // The left indicator points right, and the right one points left.
        pictures.push_back (
            { "tuner_left_indicator" + state, 23, 34, [on] (Graphics& g) { indicator (g, on, true); } });
        pictures.push_back (
            { "tuner_right_indicator" + state, 23, 34, [on] (Graphics& g) { indicator (g, on, false); } });
    }
    pictures.push_back ({ "tuner_flat_dark.png", 12, 36, [] (Graphics& g) { flatSign (g, dark); } });
    pictures.push_back ({ "tuner_flat_light.png", 12, 36, [] (Graphics& g) { flatSign (g, light); } });
    pictures.push_back ({ "tuner_arrow_left_red.png", 22, 34,
                          [] (Graphics& g) { arrow (g, true, Colour (255, 0, 0), Colour (255, 96, 0)); } });
    pictures.push_back ({ "tuner_arrow_left_green.png", 22, 34, [] (Graphics& g) {
                             arrow (g, true, Colour (144, 209, 0), Colour (229, 240, 127));
                         } });
    pictures.push_back ({ "tuner_arrow_right_red.png", 22, 34,
                          [] (Graphics& g) { arrow (g, false, Colour (255, 0, 0), Colour (255, 96, 0)); } });
    pictures.push_back ({ "tuner_arrow_right_green.png", 22, 34, [] (Graphics& g) {
                             arrow (g, false, Colour (170, 242, 0), Colour (229, 240, 127));
                         } });
    return pictures;
}
