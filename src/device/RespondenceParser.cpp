/*
 * Takes its own copy of the reply and the code table, then derives both the verdict and the text
 * from the virtual getCode, so a subclass that overrides it changes both.
 */
#include "device/RespondenceParser.h"

#include <utility>

RespondenceParser::RespondenceParser (const SysExMessage& replyIn, std::map<int, std::string> codesIn)
    : reply (replyIn)
    , codes (std::move (codesIn))
{
}

RespondenceParser::~RespondenceParser() = default;

int RespondenceParser::getCode() const
{
    // Bounded: a reply that never matched a status template may be shorter than the position.
    auto pos = statusPosition();
    uint8_t code = 0;
    // The cursor is a local, so its advance is dropped and repeated calls read the same byte.
    reply.fetchData (pos, 1, &code);
    return code;
}

bool RespondenceParser::isOk() const
{
    return getCode() == 0;
}

std::string RespondenceParser::getMessage() const
{
    try
    {
        const auto found = codes.find (getCode());
        if (found != codes.end())
            return found->second;
    }
    catch (const std::exception&)
    {
    }
    return "Unknown response code!";
}

uint32_t RespondenceParser::statusPosition() const
{
    return reply.placeholderPosition (0);
}
