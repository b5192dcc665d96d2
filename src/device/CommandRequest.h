#pragma once

#include "device/CommandState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/**
    The parameters of one run of a device command, and its result.

    A plain value: copies carry the same fields and share one result, so the copy that the command queue
    keeps and the sender's own request report the same outcome. The result is set once (later sets are
    refused, never fatal) and can be waited on once.
*/
class CommandRequest
{
public:
    /** Defaults throughout; the time-out is the timing table's default request time-out. Makes a
        result of its own. */
    CommandRequest();

    CommandRequest (const CommandRequest&) = default;
    CommandRequest (CommandRequest&&) = default;
    CommandRequest& operator= (const CommandRequest&) = default;
    CommandRequest& operator= (CommandRequest&&) = default;
    ~CommandRequest();

    /** Waits for the result at most timeoutMs from this call; Timeout when nothing was set in time (a
        value set later is then seen by nobody). Throws std::future_error when the result of this request
        or of one of its copies has been waited on before. */
    CommandState waitForResult() const;

    /** Sets the shared result. Only the first set counts: it returns true, any later one false and
        changes nothing. */
    bool setResult (CommandState state) const;

    /** Whether the shared result has been set. */
    bool hasResult() const;

    /** The command to run. */
    uint64_t commandId = 0;
    /** Copied into the command's context value when the run starts with fresh parameters. */
    uint32_t param = 0;
    /** How long the sender waits for the result and the queue for the run. */
    uint32_t timeoutMs;
    /** Fills the first request's placeholders when there is no data. */
    std::string text;
    /** Opaque to the queue; the command's handler reads it from the command's own request. */
    uint64_t userData = 0;
    /** Fills the first request's placeholders and its trailing data. */
    std::vector<uint8_t> data;
    /** Fill the first request's placeholders when there is neither data nor text. */
    std::array<uint8_t, 10> args{};
    /** The run starts with a fresh handler context. */
    bool resetParams = true;
    /** The queue never skips this request in favour of a later one. */
    bool noCollapse = false;

    struct Result;
    /** Shared by every copy of this request. */
    std::shared_ptr<Result> result;
};
