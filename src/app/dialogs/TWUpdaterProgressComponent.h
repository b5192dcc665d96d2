#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ConnectionControl;

/**
    The content of the modal "Firmware Updater" dialog shown while the device's firmware is updated:
    one status text, a progress bar while the image is written, and "OK" once the update has ended,
    well or badly. OK lets the device go (ConnectionControl::disconnect, so that the user restarts it
    as the text asks) and closes the dialog.

    It is not a device delegate: a short-lived dialog that registers late misses the reports sent
    before it, and one deleted while broadcast threads hold it is used after it has gone. Whoever
    hears the controller's progressChanged (the main content) keeps the last (stage, fraction), hands
    each report to the message thread and gives it to the open dialog through a safe pointer; when it
    makes the dialog it applies the last report first, so a start or a quick failure reported before
    the dialog existed still shows.
    @code
    auto* dialog = new TWUpdaterProgressComponent (connection);
    dialog->showProgress (lastStage, lastFraction);  // the report heard before the dialog existed
    updaterDialog = dialog;                          // juce::Component::SafePointer
    TWUpdaterProgressComponent::launch (dialog);
    // and for every later report, on the message thread:
    if (updaterDialog != nullptr)
        updaterDialog->showProgress (stage, fraction);
    @endcode

    Stages (TonewrightDeviceDelegate::Progress): 0 started, text and bar unchanged; 1 written, with
    the fraction of the image so far: "Updating..." and the bar at 0.9 of it; 2 done: "Complete!
    Please restart the device."; 3 failed: "Error updating device firmware."; any other stage changes
    nothing. After 2 or 3 the bar goes and OK shows; a stage 1 after them brings the bar back and
    hides OK.

    Threads: message thread only. OK waits, bounded, in disconnect on the message thread (the
    controller's threads never wait for the message thread while they hold its disconnect lock). The
    connection object must outlive the dialog.
*/
class TWUpdaterProgressComponent : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int defaultWidth = 352;
    static constexpr int defaultHeight = 124;

    /** The progress value that marks an ended update: no bar, OK shown. */
    static constexpr float ended = 2.0f;

    /** "Downloading...", no bar, OK hidden. */
    explicit TWUpdaterProgressComponent (ConnectionControl& connection);
    ~TWUpdaterProgressComponent() override;

    /** Sizes the content 352 x 124 and opens it, owned, in an asynchronous modal dialog titled
        "Firmware Updater", with a drawn title bar of 24 pixels and no close button; returns at once.
        Call on a component made with new: the dialog deletes it when it closes. */
    static void launch (TWUpdaterProgressComponent* content);

    /** Applies one progress report (see above). Message thread. */
    void showProgress (int stage, float fraction);

    const juce::String& getStatusText() const { return statusText; }

    /** -1 before the transfer, 0 to 0.9 while the bar shows, `ended` once the update has ended. */
    float getProgress() const { return progress; }

    juce::TextButton& getOkButton() { return okButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    ConnectionControl& connection;
    juce::TextButton okButton;
    juce::String statusText;
    float progress = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWUpdaterProgressComponent)
};
