/*
 * armDeviceSignal gives the command queue time to empty and rearms the shared signal, which
 * waitForDeviceSignal then consumes. A timeout becomes a recorded error and an exception, so a
 * caller of waitForDeviceSignal never gets false back.
 */
#include "controller/TW.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <chrono>
#include <stdexcept>
#include <thread>

bool TW::waitForDeviceSignal (const std::string& message, int32_t timeoutMs)
{
    if (signal.waitAndConsume (timeoutMs))
        return true;

    addError (message);
    throw std::runtime_error (message);
}

void TW::enableAudioBestEffort()
{
    try
    {
        CommandRequest audio;
        audio.commandId = TWCommandIds::enableAudio;
        executeCommand (audio);
    }
    catch (const std::exception& e)
    {
        debugLog ("Enable Audio after a failure: %s", e.what());
    }
}

void TW::armDeviceSignal()
{
    const auto& timing = Timing::get();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds (timing.signalArmQueueWaitMs.load());
    // The wait is bounded: at the deadline the signal is rearmed even if commands are still
    // queued.
    while (!commandManager.isQueueEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (timing.disconnectDrainPollMs.load()));

    signal.rearm();
}
