#include "constants/Utilities.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// One installed sink with the number of deliveries that are running it. Replacing the sink waits
// for that number to reach zero, which is what lets a test's sink die right after removal.
struct SinkHolder
{
    std::function<void (const std::string&)> deliver;
    int running = 0;
};

struct SinkState
{
    std::mutex lock;
    std::condition_variable idle;
    std::shared_ptr<SinkHolder> holder;
    std::atomic<bool> installed{ false };
};

// Never destroyed: objects that die at exit may still log from their destructors.
SinkState& sinkState()
{
    static auto* state = new SinkState();
    return *state;
}

std::string formatLine (const char* format, va_list args)
{
    va_list measure;
    va_copy (measure, args);
    const int length = std::vsnprintf (nullptr, 0, format, measure);
    va_end (measure);

    if (length <= 0)
        return {};

    std::vector<char> buffer ((size_t) length + 1);
    std::vsnprintf (buffer.data(), buffer.size(), format, args);
    return std::string (buffer.data(), (size_t) length);
}

// The trailing run of decimal digits of a version part, without leading zeros, so two parts of any
// length compare by length first and then character by character.
juce::String trailingDigits (const juce::String& part)
{
    int start = part.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (part[start - 1]))
        --start;

    int firstNonZero = start;
    while (firstNonZero < part.length() && part[firstNonZero] == '0')
        ++firstNonZero;

    return part.substring (firstNonZero);
}

// The trailing integer of a text as juce::String::getTrailingIntValue reads it, taken as unsigned 32
// bits, but defined for digit runs of any length: an int would overflow on them. The digits saturate
// at 2^32 - 1; negated ones at 2^31, the most negative int.
uint32_t trailingPartValue (const juce::String& text)
{
    int start = text.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
        --start;

    const bool negated = start > 0 && text[start - 1] == '-';
    const uint64_t limit = negated ? 0x80000000u : 0xFFFFFFFFu;

    uint64_t value = 0;
    for (int i = start; i < text.length(); ++i)
        value = juce::jmin (limit, value * 10 + (uint64_t) (text[i] - '0'));

    return negated ? (uint32_t) (0x100000000u - value) : (uint32_t) value;
}

int compareParts (const juce::String& a, const juce::String& b)
{
    const auto digitsA = trailingDigits (a);
    const auto digitsB = trailingDigits (b);

    if (digitsA.length() != digitsB.length())
        return digitsA.length() < digitsB.length() ? -1 : 1;

    const int order = digitsA.compare (digitsB);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
} // namespace

void debugLog (const char* format, ...)
{
    auto& state = sinkState();

    if (format == nullptr || !state.installed.load (std::memory_order_acquire))
        return;

    std::shared_ptr<SinkHolder> holder;
    {
        std::lock_guard<std::mutex> guard (state.lock);
        holder = state.holder;
        if (holder == nullptr)
            return;
        ++holder->running;
    }

    va_list args;
    va_start (args, format);
    const auto line = formatLine (format, args);
    va_end (args);

    // The sink runs outside the lock; a throwing sink must not stop the caller.
    try
    {
        holder->deliver (line);
    }
    catch (...)
    {
    }

    std::lock_guard<std::mutex> guard (state.lock);
    if (--holder->running == 0)
        state.idle.notify_all();
}

void setDebugLogSink (std::function<void (const std::string&)> sink)
{
    auto& state = sinkState();

    std::shared_ptr<SinkHolder> replacement;
    if (sink)
    {
        replacement = std::make_shared<SinkHolder>();
        replacement->deliver = std::move (sink);
    }

    std::shared_ptr<SinkHolder> previous;
    {
        std::unique_lock<std::mutex> guard (state.lock);
        previous = std::move (state.holder);
        state.holder = replacement;
        state.installed.store (replacement != nullptr, std::memory_order_release);

        if (previous != nullptr)
            state.idle.wait (guard, [&previous] { return previous->running == 0; });
    }
    // previous (and what its function captured) goes here, outside the lock.
}

uint64_t versionStringToInt (juce::String version)
{
    // Sums at or above 2^64 only come from texts of more than ten parts; they saturate.
    constexpr double limit = 18446744073709551616.0;

    uint64_t total = 0;
    int position = 0;

    while (version.isNotEmpty())
    {
        const int dot = juce::jmax (0, version.lastIndexOf ("."));
        const auto part = trailingPartValue (version);
        version = version.substring (0, dot);

        const double sum = (double) total + (double) part * std::pow (100.0, (double) position);
        total = sum < limit ? (uint64_t) sum : UINT64_MAX;
        ++position;
    }

    return total;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray partsA, partsB;
    partsA.addTokens (a.trim(), ".", {});
    partsB.addTokens (b.trim(), ".", {});

    const int count = juce::jmax (partsA.size(), partsB.size());
    for (int i = 0; i < count; ++i)
    {
        // StringArray gives an empty text past its end, which counts 0.
        if (const int order = compareParts (partsA[i], partsB[i]); order != 0)
            return order;
    }

    return 0;
}

std::string fileNameFromPath (const std::string& path)
{
    const auto separator = path.find_last_of ("/\\");
    return separator == std::string::npos ? path : path.substr (separator + 1);
}
