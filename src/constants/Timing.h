#pragma once

#include <atomic>

/** Every fixed wait and time-out of the system, in milliseconds, with its default.
    Add a line here for a new one; `Timing` and its reset follow from this list. */
#define TW_TIMING_VALUES(X)                                                                                  \
    /* Device link */                                                                                        \
    X (presenceCheckMs, 2000)                                                                                \
    X (commandWorkerIdleWakeMs, 1500)                                                                        \
    X (defaultRequestTimeoutMs, 5000)                                                                        \
    X (midiOpenWaitMs, 10000)                                                                                \
    X (shutdownCancelPollMs, 20)                                                                             \
    /* Device controller */                                                                                  \
    X (connectSettleMs, 5000)                                                                                \
    X (disconnectDrainPollMs, 100)                                                                           \
    X (disconnectSettleMs, 500)                                                                              \
    X (fileWriteTimeoutMs, 10000)                                                                            \
    X (signalArmQueueWaitMs, 5000)                                                                           \
    /* Effect parameter records, one per installed module */                                                 \
    X (fxParamInfoTimeoutMs, 15000)                                                                          \
    /* Effect installation, impulse responses, device files and firmware */                                  \
    X (effectListWritePollMs, 50)                                                                            \
    X (fileTransferPauseMs, 100)                                                                             \
    X (irAnalyzeTimeoutMs, 30000)                                                                            \
    X (deviceFileSilenceMs, 10000)                                                                           \
    X (firmwareUploadTimeoutMs, 500000)                                                                      \
    /* Patch writes, saves and clip imports */                                                               \
    X (patchWriteTimeoutMs, 10000)                                                                           \
    /* All Initialize */                                                                                     \
    X (allInitializeAckTimeoutMs, 40000)                                                                     \
    /* Emulation change */                                                                                   \
    X (emulationSendAckTimeoutMs, 40000)                                                                     \
    X (emulationListWriteWaitMs, 60000)                                                                      \
    /* Server connection */                                                                                  \
    X (serverProbeTimeoutMs, 7000)                                                                           \
    X (serverMonitorIntervalMs, 10000)                                                                       \
    X (httpConnectTimeoutMs, 10000)                                                                          \
    X (httpStallLimitMs, 10000)                                                                              \
    X (effectLoadPollMs, 50)                                                                                 \
    X (effectLoadWaitMs, 300000)                                                                             \
    /* Connect sequence and connection control */                                                            \
    X (disconnectCommandTimeoutMs, 10000)                                                                    \
    X (disconnectDrainWaitMs, 10000)                                                                         \
    X (editorParamInfoTimeoutMs, 30000)                                                                      \
    X (editorCommandTimeoutMs, 10000)                                                                        \
    X (emulationDownloadWaitMs, 120000)                                                                      \
    X (connectEffectLoadWaitMs, 60000)                                                                       \
    /* Application shell */                                                                                  \
    X (settingsSaveDelayMs, 3000)                                                                            \
    X (quitRetryMs, 200)                                                                                     \
    X (loadingSpinnerStepMs, 25)                                                                             \
    /* Effect pedal: the parameter columns after a knob change of a looper or running player */              \
    X (pedalShowValuesMs, 2000)                                                                              \
    /* Effect picker: how often it checks that its slot still starts a unit */                               \
    X (pickerCheckMs, 500)                                                                                   \
    /* Patch list: the editor page handles a key press only this long after the last one handled */          \
    X (patchListKeyIntervalMs, 2001)

/**
    The one table of the system's fixed waits and time-outs.

    The defaults are the values the device and the servers are known to need.
    Tests shorten them; nothing else writes them. Every field is atomic so a
    test may change one while threads that read it are running.
*/
struct Timing
{
    static Timing& get();

    /** Puts every value back to its default. */
    void reset();

#define TW_TIMING_FIELD(name, value) std::atomic<int> name{ value };
    TW_TIMING_VALUES (TW_TIMING_FIELD)
#undef TW_TIMING_FIELD
};
