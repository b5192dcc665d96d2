#pragma once

#include "device/RespondenceParser.h"

/** The signed 32-bit status of the device's file-system acknowledgement (52 00 6E 60 03 and five 7-bit
    groups): 0, -1 to -8, -100 and -101. */
class FsRespondence : public RespondenceParser
{
public:
    explicit FsRespondence (const SysExMessage& reply);

    /** The five groups at the status position as a signed value; a truncated status throws the field
        reader's std::runtime_error. */
    int getCode() const override;
};
