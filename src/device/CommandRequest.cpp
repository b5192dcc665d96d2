#include "device/CommandRequest.h"

#include "constants/Timing.h"
#include "device/Command.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

// The future is taken from the promise at once, so that waiting never touches the promise while another
// thread sets it; the flags keep "set once" and "waited on once" without relying on the promise to throw.
struct CommandRequest::Result
{
    Result()
        : future (promise.get_future())
    {
    }

    std::promise<CommandState> promise;
    std::future<CommandState> future;
    std::atomic<bool> set{ false };
    std::atomic<bool> waited{ false };
    std::atomic<bool> claimed{ false };

    // Serialises the sets; the record is written once, by the first.
    std::mutex runLock;
    std::shared_ptr<const Command> run;
};

CommandRequest::CommandRequest()
    : timeoutMs ((uint32_t) Timing::get().defaultRequestTimeoutMs.load())
    , result (std::make_shared<Result>())
{
}

CommandRequest::~CommandRequest() = default;

CommandState CommandRequest::waitForResult() const
{
    if (result == nullptr)
        throw std::future_error (std::future_errc::no_state);
    if (result->waited.exchange (true))
        throw std::future_error (std::future_errc::future_already_retrieved);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    if (result->future.wait_until (deadline) != std::future_status::ready)
        return CommandState::Timeout;
    return result->future.get();
}

bool CommandRequest::setResult (CommandState state, std::shared_ptr<const Command> run) const
{
    if (result == nullptr)
        return false;

    {
        // The record is in place before anyone can see the result as set.
        std::lock_guard<std::mutex> guard (result->runLock);
        if (result->set.load())
            return false;
        result->run = std::move (run);
        result->set = true;
    }
    result->promise.set_value (state);
    return true;
}

bool CommandRequest::hasResult() const
{
    return result != nullptr && result->set.load();
}

std::shared_ptr<const Command> CommandRequest::getRunRecord() const
{
    if (result == nullptr)
        return nullptr;

    std::lock_guard<std::mutex> guard (result->runLock);
    return result->run;
}

bool CommandRequest::claimResult() const
{
    return result != nullptr && !result->set.load() && !result->claimed.exchange (true);
}

void CommandRequest::renewResult()
{
    result = std::make_shared<Result>();
}
