// Checks that GUI tests really run inside a JUCE application on an X server:
// windows appear, modal dialogs open and close, and snapshots can be saved.

#include "support/GuiTestOutput.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Paints its left half red and the rest black, so a snapshot shows both that paint ran and that
// left and right are where they should be. At 40 x 20 the red covers x 0 to 19.
class Swatch : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::red);
        g.fillRect (getLocalBounds().removeFromLeft (getWidth() / 2));
    }
};
} // namespace

TEST (GuiRunner, RunsOnTheMessageThreadOfARealApplication)
{
    ASSERT_NE (juce::JUCEApplicationBase::getInstance(), nullptr);
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    EXPECT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
}

TEST (GuiRunner, WindowSnapshotIsSavedAsPng)
{
    Swatch swatch;
    swatch.setSize (40, 20);
    swatch.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    swatch.setVisible (true);
    // A window may take some time to appear on the X server, so the test runs the message loop
    // instead of asking once.
    ASSERT_TRUE (pumpUntil ([&] { return swatch.isShowing(); }));

    auto image = swatch.createComponentSnapshot (swatch.getLocalBounds(), true, 1.0f);
    // Both points lie well away from the colour change at x = 20, so the edge itself cannot affect
    // the result.
    EXPECT_EQ (image.getPixelAt (5, 10), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (35, 10), juce::Colours::black);

    auto file = GuiTestOutput::folder().getChildFile ("gui-runner-swatch.png");
    // A juce::FileOutputStream appends to a file that exists, so a picture left by an earlier run
    // must go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    // The stream is still open when the size is read, so its buffer has to be written out before
    // that.
    out.flush();
    EXPECT_GT (file.getSize(), 0);
}

TEST (GuiRunner, ModalDialogOpensAndCloses)
{
    // Neither button reports -1, so the 0 awaited at the end can come only from the callback. The
    // callback holds a reference to this local, so the dialog must be finished before the test
    // returns.
    int result = -1;
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Title", "Message", "OK", "Cancel",
                                        nullptr,
                                        juce::ModalCallbackFunction::create ([&] (int r) { result = r; }));
    ASSERT_TRUE (
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));

    auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (pumpUntil ([dialog] { return dialog->isShowing(); }));

    // Cancelling ends the dialog with result 0, as the Cancel button would. The callback comes
    // later through the message loop, hence the wait.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (pumpUntil ([&] { return result == 0; }));
}
