#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    The maker's name as a wordmark built from strokes, so that it looks the same whatever fonts the
    build machine has.
*/

/** Width of the wordmark drawn at a letter height. */
float wordmarkWidth (float letterHeight);

/** Draws the wordmark with its top left at (x, y). */
void drawWordmark (juce::Graphics& g, float x, float y, float letterHeight, juce::Colour colour);
