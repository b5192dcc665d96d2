/*
 * Checks the error list that a class gains by deriving from ErrorReporter: the order of its texts,
 * its log output, its handling of exceptions, its behaviour on copying and its use from several
 * threads. Reporter adds nothing and just gives the tests an object to create. LogLines redirects
 * the debug log into a vector for as long as it lives.
 */
#include "device/ErrorReporter.h"
#include "constants/Utilities.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
class Reporter : public ErrorReporter
{
};

/** Collects debugLog lines while it lives. */
class LogLines
{
public:
    LogLines()
    {
        // The sink holds a pointer to this object, so the destructor has to take it out again
        // before the members go.
        setDebugLogSink (
            [this] (const std::string& line)
            {
                std::lock_guard<std::mutex> guard (lock);
                lines.push_back (line);
            });
    }
    ~LogLines() { setDebugLogSink (nullptr); }

    std::vector<std::string> get()
    {
        std::lock_guard<std::mutex> guard (lock);
        return lines;
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
};
} // namespace

TEST (ErrorReporter, KeepsTextsInOrderAndGivesTheLast)
{
    Reporter r;
    // A dash stands for an empty list, both at the start and after clearing.
    EXPECT_EQ (r.getLastError(), "-");

    r.addError ("a");
    r.addError ("b");
    EXPECT_EQ (r.getLastError(), "b");
    EXPECT_EQ (r.getErrors(), (std::vector<std::string>{ "a", "b" }));

    r.clearErrors();
    EXPECT_EQ (r.getLastError(), "-");
    EXPECT_TRUE (r.getErrors().empty());
}

TEST (ErrorReporter, LogsTheTextVerbatimNotAsAFormat)
{
    LogLines log;
    Reporter r;
    // Used as a printf format, this text would read arguments that do not exist. The log must show
    // it unchanged.
    r.addError ("100% of %s failed %d");
    EXPECT_EQ (log.get(), (std::vector<std::string>{ "100% of %s failed %d" }));
}

TEST (ErrorReporter, ReportExceptionRecordsStandardExceptionsOnly)
{
    Reporter r;
    // A null exception pointer is ignored and adds no entry.
    r.reportException (nullptr);
    EXPECT_EQ (r.getLastError(), "-");

    r.reportException (std::make_exception_ptr (std::runtime_error ("x")));
    EXPECT_EQ (r.getLastError(), "x");

    r.reportException (std::make_exception_ptr (std::out_of_range ("y")));
    EXPECT_EQ (r.getLastError(), "y");

    // An int does not derive from std::exception, so it is thrown on to the caller and leaves the
    // list as it was.
    EXPECT_THROW (r.reportException (std::make_exception_ptr (42)), int);
    EXPECT_EQ (r.getErrors(), (std::vector<std::string>{ "x", "y" }));
}

TEST (ErrorReporter, TheListBelongsToTheObjectNotItsValue)
{
    Reporter original;
    original.addError ("mine");

    // A copy starts with an empty list, and assignment below neither replaces the target's texts
    // nor takes the source's.
    Reporter copy (original);
    EXPECT_EQ (copy.getLastError(), "-");

    Reporter target;
    target.addError ("target's");
    target = original;
    EXPECT_EQ (target.getErrors(), (std::vector<std::string>{ "target's" }));
    EXPECT_EQ (original.getErrors(), (std::vector<std::string>{ "mine" }));
}

TEST (ErrorReporter, ManyThreadsLoseNoText)
{
    Reporter r;
    constexpr int threads = 8;
    constexpr int perThread = 500;

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&r, t]
            {
                for (int i = 0; i < perThread; ++i)
                {
                    r.addError (std::to_string (t));
                    // Reads are mixed with the writes so that both compete for the list.
                    r.getLastError();
                }
            });
    for (auto& w : workers)
        w.join();

    // 8 threads with 500 texts each must leave 4000 entries. A lost update would show as a smaller
    // count.
    EXPECT_EQ (r.getErrors().size(), (size_t) threads * perThread);
}
