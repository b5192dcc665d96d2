/*
 * Tests whether a name can serve as a single path part, or rewrites it until it can.
 */
#include "constants/PlainName.h"

bool isPlainName (const std::string& name)
{
    // The explicit length keeps the zero byte in the set; without it the string would end after
    // the backslash.
    static const std::string separators ("/\\\0", 3);
    return !name.empty() && name != "." && name != ".." && name.front() != '~' &&
           name.find_first_of (separators) == std::string::npos;
}

namespace
{
std::string plainOrEmpty (const std::string& name)
{
    std::string plain;
    plain.reserve (name.size() + 1);

    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char> (c);
        plain += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }

    // Prefixing keeps the original text visible: ".." becomes "_..", and "~a" becomes "_~a".
    if (!plain.empty() && (plain.front() == '.' || plain.front() == '~'))
        plain.insert (plain.begin(), '_');

    return plain;
}
} // namespace

std::string makePlainName (const std::string& name, const std::string& fallback)
{
    auto plain = plainOrEmpty (name);

    if (plain.empty())
        plain = plainOrEmpty (fallback);

    return plain.empty() ? std::string ("_") : plain;
}
