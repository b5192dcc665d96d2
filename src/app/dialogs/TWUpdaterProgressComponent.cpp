/*
 * Shows how far a firmware update has come, with one number, progress, driving the whole view.
 * showProgress turns each report into a text and a progress value, and from that value follow both
 * whether OK is visible and whether paint draws the bar. OK appears once the update has ended;
 * clicking it first disconnects the device and then closes the window.
 */
#include "app/dialogs/TWUpdaterProgressComponent.h"

#include "app/widgets/AppFont.h"
#include "controller/ConnectionControl.h"
#include "controller/TonewrightDeviceDelegate.h"

#include <cmath>

namespace
{
const juce::Colour dialogBackground (28, 32, 38);
const juce::Colour statusColour (212, 236, 243);
const juce::Colour barDoneColour (33, 145, 175);
const juce::Colour barLeftColour (30, 97, 134);

// Writing the image fills at most this share of the bar, so a fully written image does not yet
// look finished.
constexpr float barShare = 0.9f;
constexpr int barX = 32;
constexpr int barY = 75;
constexpr int barHeight = 16;
} // namespace

TWUpdaterProgressComponent::TWUpdaterProgressComponent (ConnectionControl& connectionToUse)
    : connection (connectionToUse)
    , statusText (juce::translate ("Downloading..."))
{
    okButton.setButtonText (juce::translate ("OK"));
    okButton.addListener (this);
    // Added without being made visible; showProgress reveals it when the update ends.
    addChildComponent (okButton);
    setSize (defaultWidth, defaultHeight);
}

TWUpdaterProgressComponent::~TWUpdaterProgressComponent() = default;

void TWUpdaterProgressComponent::launch (TWUpdaterProgressComponent* content)
{
    if (content == nullptr)
        return;

    content->setSize (defaultWidth, defaultHeight);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate ("Firmware Updater");
    options.dialogBackgroundColour = dialogBackground;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.content.setOwned (content);

    if (auto* window = options.launchAsync())
    {
        // Hidden rather than removed: asking for other title-bar buttons would put the window back
        // on the desktop, and a modal window that stops showing is dismissed.
        if (auto* close = window->getCloseButton())
            close->setVisible (false);

        window->setTitleBarHeight (24);
        // Repeated after the title bar height changes, because that height takes space from the
        // content.
        window->setContentComponentSize (defaultWidth, defaultHeight);
    }
}

void TWUpdaterProgressComponent::showProgress (int stage, float fraction)
{
    using Progress = TonewrightDeviceDelegate::Progress;

    switch (stage)
    {
        case Progress::written:
            // A fraction outside 0 to 1 would hide the bar or pass for the ended marker.
            if (!std::isfinite (fraction))
                fraction = 0.0f;
            statusText = juce::translate ("Updating...");
            // A fraction of 0.5 gives 0.45, and 1.0 gives 0.9, so a written stage can never reach
            // the ended value.
            progress = juce::jlimit (0.0f, 1.0f, fraction) * barShare;
            break;
        case Progress::done:
            statusText = juce::translate ("Complete! Please restart the device.");
            progress = ended;
            break;
        case Progress::failed:
            statusText = juce::translate ("Error updating device firmware.");
            progress = ended;
            break;
        // Keeps the text and progress, so the visibility set below also stays as it was.
        default:
            break;
    }

    // Exact comparison works because ended is assigned as the same constant and the other values
    // stay at 0.9 or below. A later written report hides OK again.
    okButton.setVisible (progress == ended);
    repaint();
}

void TWUpdaterProgressComponent::paint (juce::Graphics& g)
{
    g.fillAll (dialogBackground);

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (getAppFont (15.0f, juce::Font::bold), statusText, 8.0f, 32.0f,
                             (float) getWidth() - 16.0f, juce::Justification::centredTop);
    g.setColour (statusColour);
    glyphs.draw (g);

    // Both markers fall outside this range, -1 before the transfer and 2 after the end, so neither
    // draws a bar.
    if (progress >= 0.0f && progress <= 1.0f)
    {
        // At the default width the bar measures 352 - 64 = 288 pixels; progress 0.9 gives 259 done
        // and 28 left, both rounded down.
        const int barWidth = getWidth() - 2 * barX;
        const int done = (int) (juce::jmin (progress, 1.0f) * (float) barWidth);
        const int left = (int) ((1.0f - progress) * (float) barWidth);

        g.setColour (barDoneColour);
        g.fillRect (barX, barY, done, barHeight);
        g.setColour (barLeftColour);
        g.fillRect (barX + done, barY, left, barHeight);
    }
}

void TWUpdaterProgressComponent::resized()
{
    okButton.setBounds ((getWidth() - 44) / 2, getHeight() - 42, 44, 26);
}

void TWUpdaterProgressComponent::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;

    // The window is closed only after disconnect returns, so the dialog stays up while the device
    // is let go. It is null when the component sits in no dialog.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    connection.disconnect();

    if (window != nullptr)
        window->exitModalState (1);
}
