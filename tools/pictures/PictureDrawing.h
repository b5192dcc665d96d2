#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    What more than one group of pictures draws with: the shared colours, pi, and the four states a
    button is drawn in.
*/

namespace pictures
{
inline const juce::Colour light (212, 236, 243);
inline const juce::Colour accent (247, 170, 103);

constexpr float pi = juce::MathConstants<float>::pi;

/** The states a button is drawn in, one picture each. */
enum class State
{
    normal,
    over,
    down,
    disabled
};

/** Every state, in the order the pictures are listed. */
inline constexpr State allStates[] = { State::normal, State::over, State::down, State::disabled };

/** The state's part of a picture's file name. */
const char* stateName (State s);
} // namespace pictures
