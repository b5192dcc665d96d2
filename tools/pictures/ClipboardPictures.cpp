#include "ClipboardPictures.h"

namespace
{
using juce::Graphics;
using juce::Path;

/** A triangle with rounded corners and an exclamation mark cut out of it, on 87 by 91. */
void warningTriangle (Graphics& g)
{
    Path shape;
    Path outline;
    outline.addTriangle (43.5f, 4.0f, 84.0f, 82.0f, 3.0f, 82.0f);
    shape.addPath (outline.createPathWithRoundedCorners (9.0f));
    // The mark: a tapering bar and a dot, holes in the even-odd fill.
    Path bar;
    bar.startNewSubPath (38.5f, 30.0f);
    bar.lineTo (48.5f, 30.0f);
    bar.lineTo (46.0f, 60.0f);
    bar.lineTo (41.0f, 60.0f);
    bar.closeSubPath();
    shape.addPath (bar.createPathWithRoundedCorners (2.5f));
    shape.addEllipse (38.5f, 64.0f, 10.0f, 10.0f);
    shape.setUsingNonZeroWinding (false);

    g.setColour (juce::Colour (247, 161, 81));
    g.fillPath (shape);
}
} // namespace

std::vector<Picture> clipboardPictures()
{
    return { { "clipboard_warning.png", 87, 91, warningTriangle } };
}
