#include "EffectPoolPictures.h"

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;

constexpr float pi = juce::MathConstants<float>::pi;

struct TagLook
{
    const char* state;
    Colour fill;
    Colour edge;
};

// The caption is dark (42,50,63) in every state, so every face stays light enough to carry it.
const TagLook tagLooks[] = {
    { "normal", Colour (212, 236, 243), Colour (160, 184, 194) },
    { "over", Colour (236, 250, 255), Colour (246, 171, 109) },
    { "down", Colour (246, 171, 109), Colour (200, 128, 72) },
    { "disabled", Colour (110, 118, 128), Colour (84, 92, 102) },
};

// A luggage tag pointing left: a rounded body with a pointed left end and a punched hole.
void loadTag (Graphics& g, const TagLook& look)
{
    constexpr float w = 254.0f, h = 46.0f, tip = 26.0f, corner = 8.0f;

    Path body;
    body.startNewSubPath (1.0f, h / 2.0f);
    body.lineTo (tip, 1.0f);
    body.lineTo (w - 1.0f - corner, 1.0f);
    body.quadraticTo (w - 1.0f, 1.0f, w - 1.0f, 1.0f + corner);
    body.lineTo (w - 1.0f, h - 1.0f - corner);
    body.quadraticTo (w - 1.0f, h - 1.0f, w - 1.0f - corner, h - 1.0f);
    body.lineTo (tip, h - 1.0f);
    body.closeSubPath();

    // Even-odd filling punches the hole, so the pane shows through it.
    body.setUsingNonZeroWinding (false);
    body.addEllipse (tip - 12.0f, h / 2.0f - 5.0f, 10.0f, 10.0f);

    g.setColour (look.fill);
    g.fillPath (body);
    g.setColour (look.edge);
    g.strokePath (body, PathStrokeType (2.0f, PathStrokeType::curved));
}

// A round yellow badge with an arrow curling back to its start: "load it again".
void restoreBadge (Graphics& g)
{
    g.setColour (Colour (244, 215, 90));
    g.fillEllipse (2.0f, 2.0f, 68.0f, 68.0f);

    const float cx = 36.0f, cy = 36.0f, r = 18.0f;
    Path arc;
    arc.addCentredArc (cx, cy, r, r, 0.0f, 0.35f * pi, 1.85f * pi, true);
    g.setColour (Colour (28, 32, 38));
    g.strokePath (arc, PathStrokeType (6.0f, PathStrokeType::curved, PathStrokeType::rounded));

    // The head at the arc's end, pointing on round the circle.
    const float a = 1.85f * pi;
    const juce::Point<float> end (cx + r * std::sin (a), cy - r * std::cos (a));
    const juce::Point<float> along (std::cos (a), std::sin (a));
    const juce::Point<float> across (-along.y, along.x);
    Path head;
    head.addTriangle (end + along * 9.0f, end - along * 4.0f + across * 10.0f,
                      end - along * 4.0f - across * 10.0f);
    g.fillPath (head);
}
} // namespace

std::vector<Picture> effectPoolPictures()
{
    std::vector<Picture> pictures;
    for (const auto& look : tagLooks)
        pictures.push_back ({ juce::String ("load_to_device_") + look.state + ".png", 254, 46,
                              [look] (Graphics& g) { loadTag (g, look); } });
    pictures.push_back ({ "effect_restore.png", 72, 72, restoreBadge });
    return pictures;
}
