#pragma once

#include "device/SysExMessage.h"

#include <map>
#include <string>

/**
    Turns a device reply that carries a status into its code, an OK verdict and a fixed English text for
    logs and error texts. Subclasses supply the code table and, where the status is wider than a byte,
    how it is read. Short-lived: made on the stack for one check.
*/
class RespondenceParser
{
public:
    RespondenceParser (const SysExMessage& reply, std::map<int, std::string> codes);
    virtual ~RespondenceParser();

    /** The status byte at the reply's first placeholder (position 0 when it has none). Throws the field
        reader's std::runtime_error when the reply is too short to hold it. */
    virtual int getCode() const;

    /** Whether the code is 0; an exception of getCode passes through. */
    virtual bool isOk() const;

    /** The text of the code, or "Unknown response code!" when it has none or cannot be read. Never
        throws. */
    std::string getMessage() const;

protected:
    /** Where the status begins. */
    uint32_t statusPosition() const;

    /** A copy of the received reply. */
    SysExMessage reply;
    std::map<int, std::string> codes;
};
