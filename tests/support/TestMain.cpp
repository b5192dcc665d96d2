#include "support/TestEnvironment.h"

#if !TW_TESTS_WITHOUT_TIMING
#include "constants/Timing.h"
#endif

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if !TW_TESTS_WITHOUT_TIMING
namespace
{
/** Each test starts with the default timing table, whatever the one before it shortened. */
class TimingReset : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { Timing::get().reset(); }
    void OnTestEnd (const ::testing::TestInfo&) override { Timing::get().reset(); }
};
} // namespace
#endif

int main (int argc, char** argv)
{
    TestEnvironment environment;
    ::testing::InitGoogleTest (&argc, argv);
#if !TW_TESTS_WITHOUT_TIMING
    ::testing::UnitTest::GetInstance()->listeners().Append (new TimingReset());
#endif

    int result = 0;
    {
        // The main thread is the message thread of every test.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
