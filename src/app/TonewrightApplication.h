#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainWindow;

/**
    The application object: a single instance named "VORN Tonewright", version "7.2.0.124". It
    owns the main window; it gives the process-wide settings object their storage in initialise and
    saves them in shutdown, but never deletes them (see getAppProperties). Start-up and quit keep
    their logic in AppStartup and dismissModalsThenQuit, so that they work without this object.
*/
class TonewrightApplication : public juce::JUCEApplication
{
public:
    /** One-shot timer that asks for the quit again once the dismissed dialogs have gone; it
        deletes itself when it fires. */
    class AsyncQuitRetrier;

    TonewrightApplication();
    ~TonewrightApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The quit step: dismisses every modal component; when there was any, starts a retrier that
        calls retry after the quit retry time (the running application's systemRequestedQuit when
        retry is empty) and returns false; otherwise calls quitNow and returns true. */
    static bool dismissModalsThenQuit (const std::function<void()>& quitNow,
                                       std::function<void()> retry = {});

private:
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonewrightApplication)
};
