#include "constants/Timing.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
/** Each test starts with the default timing table, whatever the one before it shortened. */
class TimingReset : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { Timing::get().reset(); }
    void OnTestEnd (const ::testing::TestInfo&) override { Timing::get().reset(); }
};
} // namespace

int main (int argc, char** argv)
{
    TestEnvironment environment;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new TimingReset());

    int result = 0;
    {
        // The main thread is the message thread of every test.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
