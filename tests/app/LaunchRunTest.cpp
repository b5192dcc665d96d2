// How the runner judges a launch's process: only a clean exit with gtest's word of one test passed.

#include "LaunchRun.h"

#include <gtest/gtest.h>

// Each script runs in an inner shell, whose end the wrapper in LaunchRun::run reports. "kill -SEGV
// $$" ends that inner shell by signal 11, so the wrapper prints 128 + 11 = 139 and the launch
// fails even with the passed line in its output.
TEST (LaunchRun, OnlyACleanExitThatSaysPassedCountsAsPassed)
{
    const juce::String passedLine = "echo '[  PASSED  ] 1 test.'";
    struct Case
    {
        const char* what;
        juce::String script;
        bool passed;
    };
    const Case cases[] = {
        { "a clean exit after the word", passedLine, true },
        { "a crash after the word", passedLine + "; kill -SEGV $$", false },
        { "a crash before any word", "kill -SEGV $$", false },
        { "a clean exit without the word", "echo '[ RUN      ] A.B'", false },
        { "a failing exit after the word", passedLine + "; exit 1", false },
    };
    for (const auto& c : cases)
    {
        const auto launch = LaunchRun::run ({ "/bin/sh", "-c", c.script }, 20000, false);
        EXPECT_TRUE (launch.started) << c.what;
        EXPECT_EQ (launch.passed, c.passed) << c.what << ": " << launch.output;
    }
}
