#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define TW_PRINTF_FORMAT(formatIndex, firstArgIndex)                                                         \
    __attribute__ ((format (printf, formatIndex, firstArgIndex)))
#else
#define TW_PRINTF_FORMAT(formatIndex, firstArgIndex)
#endif

/*
    Small stateless helpers used by every subsystem.
*/

/** The diagnostic log. printf-style; callers with a text of their own pass it as an argument of
    "%s", never as the format. Writes nothing: without a sink it returns before formatting, so it
    costs only its call, even on the MIDI input thread. */
void debugLog (const char* format, ...) TW_PRINTF_FORMAT (1, 2);

/** Hands every debugLog line, formatted, to sink; null stops that. Only tests set one. Safe to call
    from any thread. When it returns, no call of the previous sink is under way or will begin, so a
    sink may refer to objects that die right after it is removed. A sink must not call this setter
    itself. */
void setDebugLogSink (std::function<void (const std::string&)> sink);

/** A dotted version as one number: the part at position i from the right weighs 100^i, so parts of
    100 or more spill into the part to their left ("7.2.0.124" and "7.2.1.24" are equal). A part
    counts by its trailing digits as an unsigned 32-bit number, negated modulo 2^32 when a '-' stands
    before them. A run of digits too long for that saturates, at 2^32 - 1 (negated: at 2^31), and a
    total of 2^64 or more at 2^64 - 1. Stored module file names carry this number, so it must not
    change; use compareVersions to decide which of two versions is newer. */
uint64_t versionStringToInt (juce::String version);

/** -1, 0 or 1 as version a is older than, equal to or newer than b, comparing the dotted parts one
    by one as whole numbers ("7.2.1.0" is newer than "7.2.0.124"); a missing part counts 0, and so
    does a part without trailing digits. Surrounding white space is ignored. */
int compareVersions (const juce::String& a, const juce::String& b);

/** The text after the last '/' or backslash; the whole path when it holds neither (empty when the
    path ends with one). */
std::string fileNameFromPath (const std::string& path);
