#pragma once

#include "device/CommandContext.h"
#include "device/CommandState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Command;

/**
    The parameters of one run of a device command, and its result.

    A plain value: copies carry the same fields and share one result, so the copy that the command queue
    keeps and the sender's own request report the same outcome. The result is set once (later sets are
    refused, never fatal) and can be waited on once. It serves one run: the queue claims it when it
    queues the request, and a request whose result was claimed or set before runs with a result of its
    own (CommandManager::enqueue hands that copy back). So one request may be changed and sent again,
    and every run is waited on separately.

    Everything a run needs travels here, never in the registered command: the command's own request
    starts each run as a copy of this one (without the result), and the handler's starting record and
    further values come from the fields below. With the result comes the record of the run: a copy of
    the command as the run left it, for the sender to read at leisure.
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
        or of one of its copies has been waited on before, or when this copy has no result. */
    CommandState waitForResult() const;

    /** Sets the shared result, with the record of the run when there was one. Only the first set counts:
        it returns true, any later one false and changes nothing. */
    bool setResult (CommandState state, std::shared_ptr<const Command> run = nullptr) const;

    /** Whether the shared result has been set. */
    bool hasResult() const;

    /** The command as the run of this request ended: its reply templates hold what was received, its
        context what the handler collected, its own request what the handler left there, its state the
        result. Never touched by later runs. Null until the result is set, and for a request that ended
        without a run (refused, cancelled while queued). */
    std::shared_ptr<const Command> getRunRecord() const;

    /** Takes the shared result for a run; false when a run took it before, it has been set, or this copy
        has none. */
    bool claimResult() const;

    /** Gives this copy a result of its own; its earlier copies keep the old one. */
    void renewResult();

    /** The command to run. */
    uint64_t commandId = 0;
    /** Copied into the command's context value when the run starts with fresh parameters. */
    uint32_t param = 0;
    /** How long the sender waits for the result and the queue for the run. */
    uint32_t timeoutMs;
    /** With a value, the run also ends in Timeout once this long has passed without a matched reply
        (counted from the end of sending until the first): for long exchanges whose length is not
        known, which must still end when the device falls silent. 0: only timeoutMs counts. */
    uint32_t silenceTimeoutMs = 0;
    /** Fills the first request's placeholders when there is no data. */
    std::string text;
    /** Opaque to the queue; the command's handler reads it from the command's own request. */
    uint64_t userData = 0;
    /** Fills the first request's placeholders and its trailing data. */
    std::vector<uint8_t> data;
    /** Fill the first request's placeholders when there is neither data nor text. */
    std::array<uint8_t, 10> args{};
    /** The handler's record at the start of the run. Without it the run starts with a fresh record
        (resetParams) or with the one the command's previous run left. */
    std::optional<CommandContext> context;
    /** The command's further handler values for this run (Command::workingCounter, workingFlag). */
    int32_t workingCounter = 0;
    bool workingFlag = false;
    /** The run starts with a fresh handler context (unless context is given). */
    bool resetParams = true;
    /** The queue never skips this request in favour of a later one. */
    bool noCollapse = false;

    struct Result;
    /** Shared by every copy of this request. */
    std::shared_ptr<Result> result;
};
