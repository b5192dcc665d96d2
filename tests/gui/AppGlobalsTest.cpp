#include "constants/AppGlobals.h"

#include "app/DefaultTypefaces.h"
#include "app/TonewrightApplication.h"
#include "app/widgets/AppFont.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// The application object starts and shuts down while a thread reads the language as font lookups
// do, and goes on reading after the object has gone. Ends the process: 0 when the settings object
// read afterwards is still the one from before and shutdown saved what was pending.
[[noreturn]] void runTheApplicationWhileReadingTheLanguage()
{
    auto* const settings = getAppProperties()->getUserSettings();
    ChangeCounter counter;
    settings->addChangeListener (&counter);

    std::atomic<bool> stop{ false };
    std::atomic<int> reads{ 0 };
    std::thread reader (
        [&]
        {
            while (!stop)
            {
                defaultSansSerifTypefaceName();
                getAppFont (12.0f, juce::Font::plain);
                ++reads;
            }
        });

    {
        // Takes over the application instance of this process, which ends below.
        TonewrightApplication application;
        application.initialise ({});
        settings->setValue ("pendingAtShutdown", "yes");
        application.shutdown();
    }

    // Reads carry on after shutdown; bounded only so that a stuck reader cannot hang the test.
    const int readsAtShutdown = reads;
    for (int i = 0; i < 10000000 && reads < readsAtShutdown + 100; ++i)
        std::this_thread::yield();
    const bool readAfterwards = reads >= readsAtShutdown + 100;
    stop = true;
    reader.join();

    // Only the object from before knows this listener.
    auto* const after = getAppProperties()->getUserSettings();
    after->sendSynchronousChangeMessage();
    const bool sameObject = after == settings && counter.changes == 1;
    settings->removeChangeListener (&counter);

    juce::PropertiesFile onDisk (settings->getFile(), juce::PropertiesFile::Options());
    const bool saved = onDisk.getValue ("pendingAtShutdown") == "yes";

    TestEnvironment::home().deleteRecursively();
    std::_Exit ((readAfterwards ? 0 : 1) | (sameObject ? 0 : 2) | (saved ? 0 : 4));
}
} // namespace

TEST (AppGlobals, CommandManagerIsMadeOnFirstUseAndRemadeAfterReset)
{
    appCommandManager.reset();
    auto* first = getCommandManager();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (getCommandManager(), first);
    EXPECT_EQ (appCommandManager.get(), first);

    appCommandManager.reset();
    EXPECT_NE (getCommandManager(), nullptr);
    appCommandManager.reset();
}

TEST (AppGlobals, SettingsHolderExistsBeforeTheApplication)
{
    EXPECT_NE (getAppProperties(), nullptr);
    EXPECT_EQ (getAppProperties(), getAppProperties());
}

TEST (AppGlobals, TheSettingsOutliveTheApplicationForThreadsThatReadTheLanguage)
{
    // In a process of its own: the application object there replaces this process's one.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (runTheApplicationWhileReadingTheLanguage(), ::testing::ExitedWithCode (0), "")
        << "1: reads stopped, 2: another settings object, 4: shutdown did not save";
}
