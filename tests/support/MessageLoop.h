#pragma once

#include <functional>

#include <gtest/gtest.h>

/** Runs the JUCE message loop on the calling (message) thread until cond holds
    or timeoutMs pass; returns whether cond held. Timers, asynchronous calls and
    calls handed to the message thread run meanwhile. */
bool pumpUntil (const std::function<bool()>& cond, int timeoutMs = 5000);

/** Runs the JUCE message loop for about ms milliseconds. */
void pumpFor (int ms);

/** Base for tests whose code needs the message thread: the test body runs on it. */
class MessageThreadTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
