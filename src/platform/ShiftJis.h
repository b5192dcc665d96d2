#pragma once

#include <optional>
#include <string>

/**
    Conversion between the device's Shift-JIS texts and UTF-8.

    Uses the Windows code page 932 table rather than plain Shift_JIS, because
    the plain table maps the bytes 0x5C and 0x7E to the yen sign and overline,
    while the device's texts use them as backslash and tilde.
*/
namespace ShiftJis
{
/** Converts Shift-JIS bytes to UTF-8; nothing when the bytes are not valid Shift-JIS. */
std::optional<std::string> toUtf8 (const std::string& shiftJis);

/** Converts UTF-8 to Shift-JIS bytes; nothing when the text holds a character Shift-JIS lacks. */
std::optional<std::string> fromUtf8 (const std::string& utf8);
} // namespace ShiftJis
