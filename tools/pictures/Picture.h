#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** One picture the application compiles in: its file name, its stored size (twice the size it is
    drawn at) and how to draw it onto a transparent canvas of that size. */
struct Picture
{
    juce::String fileName;
    int width = 0;
    int height = 0;
    std::function<void (juce::Graphics&)> draw;
};
