#include "constants/Utilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
struct VersionCase
{
    const char* text;
    uint64_t expected;
};

TEST (VersionStringToInt, TurnsDottedTextsIntoWeightedSums)
{
    const VersionCase cases[] = {
        { "", 0 },
        { "5", 5 },
        { "1.2.3", 10203 },
        { "7.2.0.124", 7020124 },
        { "7.2.1.24", 7020124 }, // a part of 100 or more spills into the part to its left
        { "1.100", 200 },
        { "2.0", 200 },
        { "1.10", 110 },
        { "1.9", 109 },
        { "1.2.", 10200 }, // an empty last part counts 0
        { "1..2", 10002 },
        { ".5", 5 },
        { "1.2a", 100 }, // a part that does not end in a digit counts 0
        { "v1.2", 102 }, // only the trailing digits of a part count
    };

    for (const auto& c : cases)
        EXPECT_EQ (versionStringToInt (c.text), c.expected) << "\"" << c.text << "\"";
}

TEST (VersionStringToInt, KeepsItsResultsForEveryTextAnIntHolds)
{
    // Results that stored module file names carry; a part of up to nine digits always fits an int.
    const VersionCase cases[] = {
        { "10.20.30", 102030 },
        { "000123", 123 },
        { "1.007", 107 },
        { "999999999", 999999999 },
        { "2147483647", 2147483647 },
        { "1.2147483647", 2147483747 },
        { "999999999.999999999", 100999999899 },
        { "1.2.3.4.5.6.7.8", 102030405060708 },
        { "1.2.3.4.5.6.7.8.9", 10203040506070808 }, // past 2^53: the sum is formed in double
        { " 1.2", 102 },
        { "1.2 ", 100 },
        { "a.b", 0 },
        { "-3", 4294967293 }, // a '-' before the digits negates them, taken as unsigned 32 bits
        { "1.-5", 4294967391 },
        { "1-2", 4294967294 },
        { "-0", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (versionStringToInt (c.text), c.expected) << "\"" << c.text << "\"";
}

TEST (VersionStringToInt, SaturatesInsteadOfOverflowing)
{
    // Eleven parts of 99 reach past 2^64.
    EXPECT_EQ (versionStringToInt ("99.99.99.99.99.99.99.99.99.99.99"), UINT64_MAX);

    // A part whose digits an int cannot hold saturates instead of overflowing.
    const VersionCase cases[] = {
        { "4294967295", 4294967295 },
        { "4294967296", 4294967295 },
        { "12345678901234567890", 4294967295 },
        { "1.99999999999999999999", 4294967395 },
        { "99999999999999999999.0", 429496729500 },
        { "00000000000000000000007", 7 }, // leading zeros add nothing, however many
        { "-2147483648", 2147483648 },
        { "-99999999999", 2147483648 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (versionStringToInt (c.text), c.expected) << "\"" << c.text << "\"";
}

struct CompareCase
{
    const char* a;
    const char* b;
    int expected;
};

TEST (CompareVersions, ComparesPartByPartAsWholeNumbers)
{
    const CompareCase cases[] = {
        { "7.2.1.0", "7.2.0.124", 1 },
        { "7.2.0.124", "7.2.1.0", -1 },
        { "7.2.0.124", "7.2.0.124", 0 },
        { "1.100", "2.0", -1 }, // equal as versionStringToInt numbers, but older
        { "1.10", "1.9", 1 },
        { "10", "9", 1 },
        { "1.2", "1.2.0", 0 }, // missing parts count 0
        { "1.2", "1.2.0.1", -1 },
        { "", "0", 0 },
        { "", "0.0.1", -1 },
        { "1.02", "1.2", 0 },
        { " 1.2 ", "1.2", 0 },
        { "1.2a", "1.2", -1 }, // a part without trailing digits counts 0
        { "1.123456789012345678901", "1.123456789012345678900", 1 }, // no overflow on long parts
    };

    for (const auto& c : cases)
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << "\"" << c.a << "\" vs \"" << c.b << "\"";
}

TEST (FileNameFromPath, TakesTheTextAfterTheLastSeparatorOfEitherKind)
{
    const std::pair<const char*, const char*> cases[] = {
        { "a/b/c.zip", "c.zip" },
        { "a\\b\\c.zip", "c.zip" },
        { "a/b\\c.zip", "c.zip" },
        { "a\\b/c.zip", "c.zip" },
        { "http://host/archive/TONE_WRIGHT/RKV/model.bin", "model.bin" },
        { "c.zip", "c.zip" },
        { "a/b/", "" },
        { "a\\", "" },
        { "", "" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (fileNameFromPath (path), expected) << "\"" << path << "\"";
}

class DebugLogSinkTest : public ::testing::Test
{
protected:
    void TearDown() override { setDebugLogSink (nullptr); }
};

TEST_F (DebugLogSinkTest, DeliversFormattedLinesOnlyWhileASinkIsSet)
{
    std::vector<std::string> lines;
    setDebugLogSink ([&lines] (const std::string& line) { lines.push_back (line); });

    debugLog ("------------ CONNECTING -------------");
    debugLog ("Change param received (%d): module %d, paramNum %d, value: %d", 1, 2, 3, 4);
    debugLog ("Parsed %s (filename: %s) (%s) - id: %X (cat: %X) (v%lld, gen: %d)", "Delay", "DELAY", "ok",
              0x1B000123u, 0x1Bu, 70201LL, 1);
    debugLog ("%08X", 0xBEEFu);
    debugLog ("%s", "100% sure");

    setDebugLogSink (nullptr);
    debugLog ("not delivered %d", 5);

    const std::vector<std::string> expected{
        "------------ CONNECTING -------------",
        "Change param received (1): module 2, paramNum 3, value: 4",
        "Parsed Delay (filename: DELAY) (ok) - id: 1B000123 (cat: 1B) (v70201, gen: 1)",
        "0000BEEF",
        "100% sure",
    };
    EXPECT_EQ (lines, expected);
}

TEST_F (DebugLogSinkTest, DeliversLongLinesWhole)
{
    const std::string longText (10000, 'x');
    std::string received;
    setDebugLogSink ([&received] (const std::string& line) { received = line; });

    debugLog ("<%s>", longText.c_str());

    EXPECT_EQ (received, "<" + longText + ">");
}

TEST_F (DebugLogSinkTest, AThrowingSinkDoesNotReachTheCaller)
{
    setDebugLogSink ([] (const std::string&) { throw std::runtime_error ("sink failed"); });

    EXPECT_NO_THROW (debugLog ("%d", 1));

    // The failed delivery must not count as still running, or this would never return.
    setDebugLogSink (nullptr);
}

TEST_F (DebugLogSinkTest, NoDeliveryOfARemovedSinkRunsAfterTheSetterReturns)
{
    std::atomic<bool> sinkAlive{ true };
    std::atomic<int> callsAfterRemoval{ 0 };
    std::atomic<int> calls{ 0 };

    setDebugLogSink (
        [&] (const std::string&)
        {
            ++calls;
            std::this_thread::yield();
            if (!sinkAlive)
                ++callsAfterRemoval;
        });

    std::atomic<bool> removed{ false };
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t)
    {
        loggers.emplace_back (
            [&removed]
            {
                // Keep logging for a while after the removal, counted in calls rather than time.
                int afterRemoval = 0;
                for (int i = 0; afterRemoval < 2000; ++i)
                {
                    debugLog ("thread line %d", i);
                    if (removed)
                        ++afterRemoval;
                }
            });
    }

    while (calls < 100)
        std::this_thread::yield();

    setDebugLogSink (nullptr);
    sinkAlive = false;
    removed = true;

    for (auto& thread : loggers)
        thread.join();

    EXPECT_EQ (callsAfterRemoval, 0);
}

TEST_F (DebugLogSinkTest, RemovalWaitsForADeliveryUnderWay)
{
    std::mutex gate;
    std::unique_lock<std::mutex> closed (gate);
    std::atomic<bool> inSink{ false };

    setDebugLogSink (
        [&] (const std::string&)
        {
            inSink = true;
            std::lock_guard<std::mutex> pass (gate);
        });

    std::thread logger ([] { debugLog ("blocked"); });
    while (!inSink)
        std::this_thread::yield();

    std::atomic<bool> setterReturned{ false };
    std::thread remover (
        [&]
        {
            setDebugLogSink (nullptr);
            setterReturned = true;
        });

    EXPECT_FALSE (setterReturned); // the delivery is still held at the gate
    closed.unlock();

    logger.join();
    remover.join();
    EXPECT_TRUE (setterReturned);
}
} // namespace
