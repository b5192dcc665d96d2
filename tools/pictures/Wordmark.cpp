/*
 * Strokes four letters whose measures are all fractions of the letter height, so the mark scales
 * as one. wordmarkWidth and drawWordmark share the same width and gap helpers, which keeps the
 * reported width in step with the drawing.
 */
#include "Wordmark.h"

namespace
{
float letterWidth (float h)
{
    return h * 0.86f;
}

float letterGap (float h)
{
    return h * 0.3f;
}
} // namespace

float wordmarkWidth (float h)
{
    // At h = 100 this is 4 * 86 + 3 * 30 = 434.
    return 4.0f * letterWidth (h) + 3.0f * letterGap (h);
}

void drawWordmark (juce::Graphics& g, float x, float y, float h, juce::Colour colour)
{
    const float w = letterWidth (h);
    const float s = h * 0.19f;
    // Half the stroke: a straight edge inset by this much puts its outer side on the letter's box.
    const float i = s / 2.0f;
    const juce::PathStrokeType stroke (s, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    g.setColour (colour);

    juce::Path v;
    v.startNewSubPath (x + i, y);
    v.lineTo (x + w / 2.0f, y + h - i);
    v.lineTo (x + w - i, y);
    g.strokePath (v, stroke);

    x += w + letterGap (h);
    juce::Path o;
    o.addEllipse (x + i, y + i, w - s, h - s);
    g.strokePath (o, stroke);

    x += w + letterGap (h);
    juce::Path r;
    const float bowlBottom = y + h * 0.56f;
    const float bowlRight = x + w - i;
    const float bowlRadius = (bowlBottom - (y + i)) / 2.0f;
    r.startNewSubPath (x + i, y + h);
    r.lineTo (x + i, y + i);
    r.lineTo (bowlRight - bowlRadius, y + i);
    // Zero to pi is the right half, clockwise from the top; false continues the current line
    // instead of starting a new sub-path.
    r.addCentredArc (bowlRight - bowlRadius, y + i + bowlRadius, bowlRadius, bowlRadius, 0.0f, 0.0f,
                     juce::MathConstants<float>::pi, false);
    r.lineTo (x + i, bowlBottom);
    r.startNewSubPath (x + w * 0.48f, bowlBottom);
    r.lineTo (x + w - i, y + h);
    g.strokePath (r, stroke);

    x += w + letterGap (h);
    juce::Path n;
    n.startNewSubPath (x + i, y + h);
    n.lineTo (x + i, y + i);
    n.lineTo (x + w - i, y + h - i);
    n.lineTo (x + w - i, y);
    g.strokePath (n, stroke);
}
