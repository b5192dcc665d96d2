#pragma once

#include <juce_core/juce_core.h>

/**
    One launch of a scenario in a process of its own, as the runner starts it: its output echoed to
    standard output as it comes, and whether it passed: it ended with status 0 (told by a shell around
    it, as juce::ChildProcess reads a death by a signal as exit code 0) and said through gtest that
    its one test passed.
*/
struct LaunchRun
{
    bool started = false;
    bool passed = false;
    bool stoppedForTime = false;
    juce::String output;

    /** Runs the command to its end (killed after timeoutMs), its output echoed when echo is set. */
    static LaunchRun run (const juce::StringArray& command, int timeoutMs, bool echo = true);
};
