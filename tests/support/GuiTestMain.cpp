// Runs the GUI tests inside a real JUCE application, so that windows, dialogs and
// the look and feel behave as they do for a user. Started under a virtual X server.

#include "constants/Timing.h"
#include "support/GuiTestOutput.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

namespace
{
int savedArgc = 0;
char** savedArgv = nullptr;

class TimingReset : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { Timing::get().reset(); }
};

class GuiTestApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tonewright GUI tests"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        ::testing::InitGoogleTest (&savedArgc, savedArgv);
        ::testing::UnitTest::GetInstance()->listeners().Append (new TimingReset());

        for (int i = 1; i < savedArgc; ++i)
        {
            const juce::String arg (savedArgv[i]);
            if (arg.startsWith ("--output-dir="))
                GuiTestOutput::setFolder (juce::File (arg.fromFirstOccurrenceOf ("=", false, false)));
        }

        const int result = RUN_ALL_TESTS();
        setApplicationReturnValue (result);
        quit();
    }

    void shutdown() override {}
    void systemRequestedQuit() override { quit(); }
};

juce::JUCEApplicationBase* createApplication()
{
    return new GuiTestApplication();
}
} // namespace

int main (int argc, char** argv)
{
    // The framework starts this binary again as the web view's helper process. It runs no test
    // and ends without the application's shut-down, so it leaves at once, past the leak check.
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        _exit (juce::JUCEApplicationBase::main (argc, (const char**) argv));

    TestEnvironment environment;
    savedArgc = argc;
    savedArgv = argv;
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
