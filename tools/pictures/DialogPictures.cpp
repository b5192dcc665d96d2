/*
 * Paints the dialogs' images in code: the about background, the step arrows in their states, a
 * larger arrow and the two check boxes. dialogPictures() pairs each file name and size with a
 * drawing function. The functions use fixed pixel coordinates, so a size changed in the list needs
 * its drawing changed too.
 */
#include "DialogPictures.h"

#include "PictureDrawing.h"
#include "Wordmark.h"

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;
using pictures::accent;
using pictures::allStates;
using pictures::light;
using pictures::pi;
using pictures::State;
using pictures::stateName;

void checkBox (Graphics& g, bool on)
{
    const Colour edge (212, 236, 244);
    g.setColour (edge);
    g.drawRect (0, 0, 32, 32, 2);

    // The 2-pixel edge and the 20-pixel square starting at 6 leave a gap of 4 pixels on each side.
    if (on)
        g.fillRect (6, 6, 20, 20);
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
        // From k = 0 to 6 the amplitude falls from 120 to 48, the opacity from 0.42 to 0.12 and
        // the stroke from 3 to 1.2. More waves need smaller steps: at k = 9 the opacity would be
        // negative.
        const float amplitude = 120.0f - (float) k * 12.0f;
        for (int x = 640; x <= 1400; x += 4)
        {
            const float t = (float) (x - 640) / 760.0f;
            // Zero at both ends and 1 in the middle, so each wave starts and finishes on its base
            // line; the other sine makes four and a half swings between.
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

// The down flag picks the direction of the triangle; State::down is the pressed state and affects
// the colour only.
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
    // Both triangles fill the same box, 2 to 18 by 2 to 10, leaving a 2-pixel margin in the 20 by
    // 12 picture.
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
    // The shaft ends at x = 42, 4 pixels inside the head, so no seam shows; its middle, y = 25, is
    // level with the tip.
    g.fillRect (4.0f, 19.0f, 38.0f, 12.0f);
    Path head;
    head.addTriangle (38.0f, 4.0f, 66.0f, 25.0f, 38.0f, 46.0f);
    g.fillPath (head);
}
} // namespace

std::vector<Picture> dialogPictures()
{
    std::vector<Picture> pictures;

    pictures.push_back ({ "about.png", 1400, 800, about });

    for (auto s : allStates)
    {
        // The state is captured by value because the stored function outlives this pass of the
        // loop.
        pictures.push_back ({ juce::String ("save_next_") + stateName (s) + ".png", 20, 12,
                              [s] (Graphics& g) { saveStepArrow (g, true, s); } });
        pictures.push_back ({ juce::String ("save_prev_") + stateName (s) + ".png", 20, 12,
                              [s] (Graphics& g) { saveStepArrow (g, false, s); } });
    }
    pictures.push_back ({ "save_arrow.png", 70, 50, saveArrow });

    pictures.push_back ({ "checkbox_off.png", 32, 32, [] (Graphics& g) { checkBox (g, false); } });
    pictures.push_back ({ "checkbox_on.png", 32, 32, [] (Graphics& g) { checkBox (g, true); } });

    return pictures;
}
