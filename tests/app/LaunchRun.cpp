/*
 * Starts a command inside a shell wrapper and polls its output until the process ends or time runs
 * out. The wrapper prints the exit status as its last line, so the gathered text carries both
 * gtest's words and the status. The verdict is read from that text once the loop is over.
 */
#include "LaunchRun.h"

#include <iostream>

namespace
{
constexpr const char* statusMarker = "=== Process status: ";
}

LaunchRun LaunchRun::run (const juce::StringArray& command, int timeoutMs, bool echo)
{
    LaunchRun result;
    // Through a shell that says how the process ended: juce::ChildProcess reads a death by a signal
    // as exit code 0, the shell as 128 + the signal.
    juce::StringArray wrapped{ "/bin/sh", "-c", juce::String ("\"$@\"; echo \"") + statusMarker + "$?\"",
                               "sh" };
    // The "sh" before these words becomes $0, so "$@" is exactly the command, with spaces inside
    // its arguments kept.
    wrapped.addArray (command);
    juce::ChildProcess launch;
    if (!launch.start (wrapped))
        return result;
    result.started = true;

    char buffer[4096];
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        const auto n = launch.readProcessOutput (buffer, sizeof (buffer));
        if (n > 0)
        {
            result.output += juce::String (juce::CharPointer_UTF8 (buffer), (size_t) n);
            if (echo)
            {
                std::cout.write (buffer, n);
                std::cout.flush();
            }
            continue;
        }
        if (!launch.isRunning())
            break;
        if (juce::Time::getMillisecondCounterHiRes() > giveUp)
        {
            result.stoppedForTime = true;
            launch.kill();
            break;
        }
        juce::Thread::sleep (5);
    }
    // The last marker counts, as the command's own output may hold the same text.
    const auto status = result.output.fromLastOccurrenceOf (statusMarker, false, false).trim();
    result.passed =
        !result.stoppedForTime && status == "0" && result.output.contains ("[  PASSED  ] 1 test.");
    return result;
}
