#pragma once

#include <juce_core/juce_core.h>

/**
    Gives a test process a home of its own: a fresh temporary folder that stands
    in for the user's home and data folders for the life of the process, so no
    test reads or writes a real user's files. Made before anything else in main.
*/
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    /** The temporary home of this process. */
    static juce::File home();

private:
    juce::File folder;
};
