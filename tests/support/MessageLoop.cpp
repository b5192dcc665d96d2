/*
 * Waits by running the JUCE message loop in slices of 5 ms and testing a condition between them;
 * pumpFor and TearDown are built on pumpUntil.
 */
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

bool pumpUntil (const std::function<bool()>& cond, int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!cond())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return cond();

        mm->runDispatchLoopUntil (5);
    }

    return true;
}

void pumpFor (int ms)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + ms;
    // The extra second keeps pumpUntil's own timeout behind this deadline, so the lambda ends the
    // wait.
    pumpUntil ([deadline] { return juce::Time::getMillisecondCounterHiRes() >= deadline; }, ms + 1000);
}

void MessageThreadTest::SetUp()
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}

void MessageThreadTest::TearDown()
{
    // Let anything the test posted run before the next test starts.
    pumpFor (10);
}
