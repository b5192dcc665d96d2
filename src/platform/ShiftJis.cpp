#include "platform/ShiftJis.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace
{
std::optional<std::string> convert (const std::string& input, const char* from, const char* to)
{
    if (input.empty())
        return std::string();

    iconv_t cd = iconv_open (to, from);
    if (cd == (iconv_t) -1)
        return std::nullopt;

    // Half-width katakana take one byte in Shift-JIS and three in UTF-8, so the
    // output may outgrow the input; grow the buffer instead of cutting the text.
    std::vector<char> out (input.size() * 3 + 16);
    std::vector<char> in (input.begin(), input.end());
    char* inPtr = in.data();
    size_t inLeft = in.size();
    size_t used = 0;
    bool ok = true;

    while (inLeft > 0)
    {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t result = iconv (cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;

        if (result != (size_t) -1)
            break;

        if (errno == E2BIG)
        {
            out.resize (out.size() * 2);
            continue;
        }

        ok = false; // EILSEQ or EINVAL: not representable or cut short
        break;
    }

    iconv_close (cd);

    if (!ok)
        return std::nullopt;

    return std::string (out.data(), used);
}
} // namespace

namespace ShiftJis
{
std::optional<std::string> toUtf8 (const std::string& shiftJis)
{
    return convert (shiftJis, "CP932", "UTF-8");
}

std::optional<std::string> fromUtf8 (const std::string& utf8)
{
    return convert (utf8, "UTF-8", "CP932");
}
} // namespace ShiftJis
