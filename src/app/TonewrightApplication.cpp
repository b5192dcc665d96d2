/*
 * Starts the settings and then the main window, and takes them down in reverse. Every quit request
 * goes through dismissModalsThenQuit, which quits only once no modal component is open and
 * otherwise cancels them and tries again after a delay.
 */
#include "app/TonewrightApplication.h"

#include "app/AppStartup.h"
#include "app/MainWindow.h"
#include "constants/AppGlobals.h"
#include "constants/Timing.h"

// Owns itself: created with new, it fires once and deletes itself, so nobody may keep a pointer to
// it.
class TonewrightApplication::AsyncQuitRetrier : private juce::Timer
{
public:
    explicit AsyncQuitRetrier (std::function<void()> retryCall)
        : retry (std::move (retryCall))
    {
        startTimer (Timing::get().quitRetryMs);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        // Moved to a local because the member dies with the object on the next line.
        auto call = std::move (retry);
        delete this;

        if (call)
            call();
        else if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    std::function<void()> retry;
};

TonewrightApplication::TonewrightApplication() = default;
TonewrightApplication::~TonewrightApplication() = default;

const juce::String TonewrightApplication::getApplicationName()
{
    return "VORN Tonewright";
}

const juce::String TonewrightApplication::getApplicationVersion()
{
    return "7.2.0.124";
}

bool TonewrightApplication::moreThanOneInstanceAllowed()
{
    return false;
}

void TonewrightApplication::initialise (const juce::String&)
{
    AppStartup::setUp (*getAppProperties(), getApplicationName());
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void TonewrightApplication::shutdown()
{
    mainWindow = nullptr;
    // Saved but kept: other threads may still read the language through it.
    saveAppProperties();
}

void TonewrightApplication::anotherInstanceStarted (const juce::String&) {}

void TonewrightApplication::systemRequestedQuit()
{
    dismissModalsThenQuit ([] { juce::JUCEApplicationBase::quit(); });
}

bool TonewrightApplication::dismissModalsThenQuit (const std::function<void()>& quitNow,
                                                   std::function<void()> retry)
{
    // Cancelled components close later, not within this call, so quitting waits for the timer. An
    // empty retry makes it request the quit again, until nothing is left to cancel.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        new AsyncQuitRetrier (std::move (retry));
        return false;
    }

    quitNow();
    return true;
}
