#include "PatchPagePictures.h"

namespace
{
using juce::Graphics;
using juce::Path;

const juce::Colour arrowGrey (150, 156, 162);

/** A bent shaft with a head at its end: from start down or across to the corner, then to the tip. */
void bentArrow (Graphics& g, juce::Point<float> start, juce::Point<float> corner, juce::Point<float> tip,
                float thickness, float headSize)
{
    Path shaft;
    shaft.startNewSubPath (start);
    shaft.lineTo (corner);
    shaft.lineTo (tip);

    // The shaft stops short of the tip so that the head's point stays sharp.
    const auto direction = (tip - corner) / tip.getDistanceFrom (corner);
    Path line;
    line.startNewSubPath (start);
    line.lineTo (corner);
    line.lineTo (tip - direction * headSize * 0.8f);
    g.setColour (arrowGrey);
    g.strokePath (line,
                  juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    const juce::Point<float> across (-direction.y, direction.x);
    Path head;
    head.startNewSubPath (tip);
    head.lineTo (tip - direction * headSize + across * headSize * 0.6f);
    head.lineTo (tip - direction * headSize - across * headSize * 0.6f);
    head.closeSubPath();
    g.fillPath (head);
}

/** 38 by 36: down from the top left, then right. */
void backupLeft (Graphics& g)
{
    bentArrow (g, { 8.0f, 2.0f }, { 8.0f, 26.0f }, { 37.0f, 26.0f }, 5.0f, 12.0f);
}

/** 40 by 32: right from the left, then up. */
void backupRight (Graphics& g)
{
    bentArrow (g, { 0.0f, 24.0f }, { 30.0f, 24.0f }, { 30.0f, 1.0f }, 5.0f, 12.0f);
}

/** 40 by 32: the mirror image of backupRight, left then up. */
void restoreLeft (Graphics& g)
{
    bentArrow (g, { 40.0f, 24.0f }, { 10.0f, 24.0f }, { 10.0f, 1.0f }, 5.0f, 12.0f);
}

/** 38 by 36: the mirror image of backupLeft, down then left. */
void restoreRight (Graphics& g)
{
    bentArrow (g, { 30.0f, 2.0f }, { 30.0f, 26.0f }, { 1.0f, 26.0f }, 5.0f, 12.0f);
}
} // namespace

std::vector<Picture> patchPagePictures()
{
    return {
        { "backup_arrow_left.png", 38, 36, backupLeft },
        { "backup_arrow_right.png", 40, 32, backupRight },
        { "restore_arrow_left.png", 40, 32, restoreLeft },
        { "restore_arrow_right.png", 38, 36, restoreRight },
    };
}
