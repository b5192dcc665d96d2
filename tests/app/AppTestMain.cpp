// Runs the launch scenarios. Each scenario is one launch of the application itself
// (TonewrightApplication as JUCE's application object) in a process of its own, so that every
// scenario starts fresh, as the single-instance application would: without --one-launch this
// process lists the selected scenarios and starts itself once per scenario, one at a time.
// A launch builds the world outside the application (AppWorld), starts the application, runs the
// scenario from its message loop and ends it through systemRequestedQuit.

#include "AppWorld.h"
#include "LaunchRun.h"
#include "app/TonewrightApplication.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "platform/PlatformFolders.h"
#include "support/GuiTestOutput.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <unistd.h>

#ifndef TW_RESOURCES_DIR
#error "TW_RESOURCES_DIR names the resources folder of the source tree"
#endif

namespace
{
constexpr const char* oneLaunchFlag = "--one-launch";
constexpr int launchTimeoutMs = 240000;

int savedArgc = 0;
char** savedArgv = nullptr;

bool hasArgument (int argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], flag, std::strlen (flag)) == 0)
            return true;
    return false;
}

void takeOutputFolder (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--output-dir="))
            GuiTestOutput::setFolder (juce::File (arg.fromFirstOccurrenceOf ("=", false, false)));
    }
}

// A quit heard inside a scenario's own message loop leaves the application's loop asleep until the
// next event, and with the quit posted no message can be one: a byte on a pipe of our own is.
void wakeTheOuterLoop()
{
    static int fds[2] = { -1, -1 };
    if (fds[0] < 0 && pipe (fds) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback (fds[0],
                                              [] (int fd)
                                              {
                                                  char byte = 0;
                                                  [[maybe_unused]] const auto n = read (fd, &byte, 1);
                                                  juce::LinuxEventLoop::unregisterFdCallback (fd);
                                              });
    const char byte = 1;
    [[maybe_unused]] const auto n = write (fds[1], &byte, 1);
}

// The scenarios run once the application's message loop runs; the last step of each is the quit,
// and when a scenario stopped short of it the quit is asked for here.
void runScenarios()
{
    const int result = RUN_ALL_TESTS();
    auto* app = juce::JUCEApplicationBase::getInstance();
    if (app == nullptr)
        return;
    app->setApplicationReturnValue (result);
    if (!juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        app->systemRequestedQuit();
    wakeTheOuterLoop();
}

juce::JUCEApplicationBase* createApplication()
{
    auto* app = new TonewrightApplication();
    juce::MessageManager::callAsync (runScenarios);
    return app;
}

int runOneLaunch (int argc, char** argv)
{
    TestEnvironment environment;
    ::testing::InitGoogleTest (&argc, argv);
    // TW_APP_LOG=1 shows the application's log while a launch is looked into.
    if (std::getenv ("TW_APP_LOG") != nullptr)
        setDebugLogSink ([] (const std::string& line) { std::cerr << "log: " << line << std::endl; });
    takeOutputFolder (argc, argv);
    PlatformFolders::setBundleResources (juce::File (TW_RESOURCES_DIR));

    const auto* filter = ::testing::GTEST_FLAG (filter).c_str();
    auto world = std::make_unique<AppWorld> (AppWorld::setupFor (filter));

    savedArgc = argc;
    savedArgv = argv;
    juce::JUCEApplicationBase::createInstance = &createApplication;
    const int result = juce::JUCEApplicationBase::main (argc, (const char**) argv);

    // Nothing may be written outside the launch's user folders (JUCE's lock files and the caches of
    // the system's libraries aside: the desktop settings and the web engine's).
    const auto home = TestEnvironment::home();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    int strays = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        if (file.isAChildOf (world->userRoot()) || file.getFileName().startsWith (".juce") ||
            file.isAChildOf (home.getChildFile (".cache/dconf")) ||
            // The web engine of the news page keeps its caches under the program's name.
            file.isAChildOf (home.getChildFile (".cache").getChildFile (self.getFileName())) ||
            file.isAChildOf (home.getChildFile (".local/share").getChildFile (self.getFileName())))
            continue;
        std::cout << "Written outside the user folders: " << file.getFullPathName() << std::endl;
        ++strays;
    }

    world.reset();
    Timing::get().reset();
    return strays == 0 ? result : 1;
}

// The selected scenarios by full name, as the list mode of this binary gives them.
juce::StringArray listScenarios (const juce::File& self, const juce::StringArray& passOn)
{
    juce::StringArray command{ self.getFullPathName(), "--gtest_list_tests" };
    command.addArray (passOn);
    juce::ChildProcess lister;
    if (!lister.start (command))
        return {};
    const auto text = lister.readAllProcessOutput();

    juce::StringArray names;
    juce::String suite;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.trim().isEmpty())
            continue;
        if (!line.startsWithChar (' '))
            suite = line.trim();
        else
            names.add (suite + line.trim().upToFirstOccurrenceOf (" ", false, false));
    }
    return names;
}

int runEveryLaunch (int argc, char** argv)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray passOn, outputArguments;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--gtest_filter="))
            passOn.add (arg);
        else
            outputArguments.add (arg);
    }

    const auto names = listScenarios (self, passOn);
    if (names.isEmpty())
    {
        std::cout << "No scenario selected" << std::endl;
        return 1;
    }

    int passed = 0, failed = 0;
    juce::StringArray failures;
    for (const auto& name : names)
    {
        std::cout << "=== Launch: " << name << std::endl;
        juce::StringArray command{ self.getFullPathName(), oneLaunchFlag, "--gtest_filter=" + name };
        command.addArray (outputArguments);
        const auto launch = LaunchRun::run (command, launchTimeoutMs);
        if (!launch.started)
            std::cout << "The launch could not start" << std::endl;
        else if (launch.stoppedForTime)
            std::cout << "\nThe launch did not end; stopped." << std::endl;
        const bool ok = launch.passed;

        if (ok)
            ++passed;
        else
        {
            ++failed;
            failures.add (name);
        }
        std::cout << "=== " << (ok ? "Passed: " : "FAILED: ") << name << std::endl;
    }

    for (const auto& name : failures)
        std::cout << "Failed launch: " << name << std::endl;
    std::cout << "Launches: " << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // The framework starts this binary again as the news page's web view helper: that process is
    // the helper only, never a runner of launches.
    if (argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
        _exit (juce::JUCEApplicationBase::main (argc, (const char**) argv));

    if (hasArgument (argc, argv, oneLaunchFlag))
    {
        // JUCE and gtest must not see the flag.
        std::vector<char*> rest;
        for (int i = 0; i < argc; ++i)
            if (std::strcmp (argv[i], oneLaunchFlag) != 0)
                rest.push_back (argv[i]);
        rest.push_back (nullptr);
        return runOneLaunch ((int) rest.size() - 1, rest.data());
    }

    if (hasArgument (argc, argv, "--gtest_list_tests"))
    {
        ::testing::InitGoogleTest (&argc, argv);
        return RUN_ALL_TESTS();
    }

    return runEveryLaunch (argc, argv);
}
