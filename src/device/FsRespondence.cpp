/*
 * Supplies the texts for the file-system status codes to the base parser and decodes the signed
 * code from the reply.
 */
#include "device/FsRespondence.h"

namespace
{
std::map<int, std::string> fsCodes()
{
    return {
        { 0, "Correctly processed" },
        { -1, "Error: Status" },
        { -2, "Error: Parameter" },
        { -3, "Error: Disk access" },
        { -4, "Error: Not enough disk space" },
        { -5, "Error: Invalid format" },
        { -6, "Error: File not found" },
        { -7, "Error: Already" },
        { -8, "Error: End of file" },
        { -100, "Error: CRC" },
        { -101, "Error: Too large size" },
    };
}
} // namespace

FsRespondence::FsRespondence (const SysExMessage& replyIn)
    : RespondenceParser (replyIn, fsCodes())
{
}

int FsRespondence::getCode() const
{
    // For example, the groups for 0xFFFFFFFA give -6 after the cast, the key of "Error: File not
    // found".
    auto pos = statusPosition();
    // The device's negative codes arrive as the two's-complement pattern.
    return (int32_t) reply.fetchUint32L7 (pos);
}
