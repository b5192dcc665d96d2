#include "device/CommandRequest.h"

#include "constants/Timing.h"

#include <atomic>
#include <chrono>
#include <future>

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

bool CommandRequest::setResult (CommandState state) const
{
    if (result == nullptr || result->set.exchange (true))
        return false;

    result->promise.set_value (state);
    return true;
}

bool CommandRequest::hasResult() const
{
    return result != nullptr && result->set.load();
}
