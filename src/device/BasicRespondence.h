#pragma once

#include "device/RespondenceParser.h"

/** The one-byte status of the device's general acknowledgement (52 00 6E 00 cc): codes 0 to 16. */
class BasicRespondence : public RespondenceParser
{
public:
    explicit BasicRespondence (const SysExMessage& reply);
};
