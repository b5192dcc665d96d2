// The shared widgets: picture buttons, text-only buttons, picture views, the loading indicator
// and the message dialog, in each of their states.

#include "GuiTestHelpers.h"
#include "app/MainWindow.h"
#include "app/dialogs/TWDialogComponent.h"
#include "app/widgets/HSImageButton.h"
#include "app/widgets/LoadingIndicatorComponent.h"
#include "app/widgets/TWImageComponent.h"
#include "app/widgets/TWTransparentButton.h"
#include "constants/Timing.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (c);
    return image;
}

// These four pictures are built once and shared by the tests. juce::Image is a handle to shared
// pixel data and its == compares that data's identity, not the pixel values. A button that keeps
// the handle it was given therefore compares equal here, while a copy with identical pixels would
// not.
const juce::Image normalPicture = solid (8, 8, juce::Colours::red);
const juce::Image overPicture = solid (8, 8, juce::Colours::green);
const juce::Image downPicture = solid (8, 8, juce::Colours::blue);
const juce::Image disabledPicture = solid (8, 8, juce::Colours::grey);

// The base class sets up first and is torn down last, so the look and feel is installed, and
// leftover dialogs are dismissed, while the base environment is in place.
class WidgetTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
    }

    void TearDown() override
    {
        // A test that stops early at an ASSERT can leave a modal dialog open. Cancelling is
        // asynchronous, so the short pump below lets the dismissal run before the base teardown,
        // keeping the dialog out of the next test.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor (20);
        MessageThreadTest::TearDown();
    }
};

// The situations a picture button is tested in. Toggled and disabled are not mouse states: putInto
// sets them through separate button properties and leaves the mouse state at normal.
enum class Press
{
    none,
    over,
    down,
    toggled,
    disabled
};

// Every property is set on each call, so nothing carries over from an earlier state. setState
// comes last because changing enablement or toggling makes a JUCE button recompute its own mouse
// state, which could undo a forced over or down. No click notification is sent.
void putInto (HSImageButton& button, Press press)
{
    button.setEnabled (press != Press::disabled);
    button.setToggleState (press == Press::toggled, juce::dontSendNotification);
    button.setState (press == Press::over   ? juce::Button::buttonOver
                     : press == Press::down ? juce::Button::buttonDown
                                            : juce::Button::buttonNormal);
}

// Turns the picture name of a table row into the shared image. A name not listed, such as "none",
// gives a null image, and two null images compare equal, so the same comparison covers the case
// where no picture is chosen.
juce::Image pictureFor (const char* which)
{
    const juce::String w (which);
    if (w == "normal")
        return normalPicture;
    if (w == "over")
        return overPicture;
    if (w == "down")
        return downPicture;
    if (w == "disabled")
        return disabledPicture;
    return {};
}
} // namespace

// The table spells out the fallback order: pressed or toggled on takes down, then over, then
// normal; over takes normal; disabled has no fallback. The caption colour follows the state and
// not the picture found. With no down picture, a pressed button shows the over picture but keeps
// the pressed colour 0x1005012.
TEST_F (WidgetTest, ImageButtonChoosesThePictureByStateWithFallbacks)
{
    struct Case
    {
        const char* name;
        bool hasOver;
        bool hasDown;
        bool hasDisabled;
        Press press;
        const char* shown; // "none" for no picture
        int captionColourId;
    };

    const Case cases[] = {
        { "all four, normal", true, true, true, Press::none, "normal", 0x1005010 },
        { "all four, over", true, true, true, Press::over, "over", 0x1005011 },
        { "all four, pressed", true, true, true, Press::down, "down", 0x1005012 },
        { "all four, toggled on", true, true, true, Press::toggled, "down", 0x1005012 },
        { "all four, disabled", true, true, true, Press::disabled, "disabled", 0x1005013 },
        { "no down: pressed shows over", true, false, true, Press::down, "over", 0x1005012 },
        { "normal only: over", false, false, false, Press::over, "normal", 0x1005011 },
        { "normal only: pressed", false, false, false, Press::down, "normal", 0x1005012 },
        { "normal only: toggled", false, false, false, Press::toggled, "normal", 0x1005012 },
        { "normal only: disabled draws nothing", false, false, false, Press::disabled, "none", 0x1005013 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HSImageButton button ("b");
        button.setSize (40, 40);
        // A null juce::Image stands for a picture that was not supplied, which is what starts the
        // fallback.
        button.setImages (normalPicture, c.hasOver ? overPicture : juce::Image(),
                          c.hasDown ? downPicture : juce::Image(),
                          c.hasDisabled ? disabledPicture : juce::Image());
        // Four different colours, so that a caption colour taken from the wrong state cannot match
        // by chance.
        button.setColour (0x1005010, juce::Colours::white);
        button.setColour (0x1005011, juce::Colours::yellow);
        button.setColour (0x1005012, juce::Colours::orange);
        button.setColour (0x1005013, juce::Colours::darkgrey);

        putInto (button, c.press);
        EXPECT_TRUE (button.getCurrentImage() == pictureFor (c.shown));
        EXPECT_EQ (button.getCurrentCaptionColour(), button.findColour (c.captionColourId));

        // What is drawn matches: the middle of the button shows the chosen picture's colour.
        const auto image = renderComponent (button);
        // The button is 40 x 40, so this is its centre, which a centred picture covers at either
        // its own 8 x 8 size or scaled up. The pictures are one flat colour, so the expected value
        // can be read from their corner.
        const auto middle = image.getPixelAt (20, 20);
        if (juce::String (c.shown) == "none")
            EXPECT_EQ (middle, shellBackground);
        else
            EXPECT_EQ (middle, pictureFor (c.shown).getPixelAt (0, 0));
    }
}

// When proportions are kept, the tighter side decides the scale, the width is centred and spare
// height goes above the picture. A 144 x 72 picture in a 72 x 72 button shrinks to 72 x 36 and
// starts at y = 72 - 36 = 36. For 30 x 20 in 50 x 50 the height is 50 * 20 / 30 = 33.3, rounded to
// 33, which leaves y = 17. An unscaled picture is centred both ways instead: (40 - 10) / 2 = 15.
TEST_F (WidgetTest, ImageButtonRestsThePictureOnTheBottomEdge)
{
    struct Case
    {
        const char* name;
        int buttonW, buttonH, pictureW, pictureH;
        bool scale, keep;
        juce::Rectangle<int> expected;
    };

    const Case cases[] = {
        { "taller picture: full height, centred", 72, 40, 20, 40, true, true, { 26, 0, 20, 40 } },
        { "wider picture: full width, on the bottom", 72, 72, 144, 72, true, true, { 0, 36, 72, 36 } },
        { "same proportions", 72, 72, 144, 144, true, true, { 0, 0, 72, 72 } },
        { "rounded sizes", 50, 50, 30, 20, true, true, { 0, 17, 50, 33 } },
        { "stretched without proportions", 72, 40, 20, 40, true, false, { 0, 0, 72, 40 } },
        { "unscaled: own size, centred", 72, 40, 20, 10, false, true, { 26, 15, 20, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HSImageButton button ("b");
        button.scaleImageToFit = c.scale;
        button.preserveProportions = c.keep;
        button.setSize (c.buttonW, c.buttonH);
        button.setImages (solid (c.pictureW, c.pictureH, juce::Colours::red), {}, {}, {});

        // Rendering comes first, then the bounds the button reports and the area really painted
        // are both held against the same rectangle, so a correct report with wrong drawing still
        // fails.
        const auto image = renderComponent (button);
        EXPECT_EQ (button.getImageBounds(), c.expected);
        EXPECT_EQ (inkBounds (image, image.getBounds(), shellBackground), c.expected);
    }
}

TEST_F (WidgetTest, ImageButtonCaptionAndDoubleClick)
{
    // Stands in for whatever holds the button. It counts the double clicks that reach it and keeps
    // the position in its own coordinates.
    struct Parent : juce::Component
    {
        int doubleClicks = 0;
        juce::Point<int> where;
        void mouseDoubleClick (const juce::MouseEvent& e) override
        {
            ++doubleClicks;
            where = e.getPosition();
        }
    };

    Parent parent;
    parent.setSize (200, 100);
    HSImageButton button ("Effect");
    button.setButtonText ("Effect");
    button.showCaption = true;
    button.setColour (0x1005010, juce::Colours::white);
    // Scaled to the 72-pixel width, this picture is 72 * 100 / 144 = 50 high and begins at y = 22.
    // That leaves the top 16 rows to the caption, so ink found there is not the picture's.
    button.setImages (solid (144, 100, juce::Colours::darkblue), {}, {}, {});
    parent.addAndMakeVisible (button);
    button.setBounds (50, 10, 72, 72);

    const auto image = renderComponent (button);
    // The caption runs along the top band (12-point font + 4) above the bottom-aligned picture.
    const auto caption = inkBounds (image, { 0, 0, 72, 16 }, shellBackground);
    EXPECT_FALSE (caption.isEmpty());
    EXPECT_GT (countPixelsNear (image, { 0, 0, 72, 16 }, juce::Colours::white, 20), 10);
    saveForPeople (image, "image-button-caption");

    // The event is built by hand with a click count of 2 and handed straight to the button, so the
    // result does not depend on the system's double-click timing.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent e (source, { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button,
                              juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 2,
                              false);
    button.mouseDoubleClick (e);
    EXPECT_EQ (parent.doubleClicks, 1);
    // The button sits at (50, 10), so its point (5, 5) must arrive as (55, 15). Forwarding the
    // event without converting it would give (5, 5).
    EXPECT_EQ (parent.where, juce::Point<int> (55, 15));
}

// One button is taken through off, on, disabled and too narrow, and each render is judged by
// counting pixels near a text colour. A tolerance is needed because anti-aliased glyph edges blend
// with the background.
TEST_F (WidgetTest, TransparentButtonDrawsOnlyItsText)
{
    TWTransparentButton button;
    button.setButtonText ("Backup All");
    button.setSize (120, 24);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::orange);

    const auto off = renderComponent (button);
    EXPECT_GT (countPixelsNear (off, off.getBounds(), juce::Colours::white, 20), 20);
    EXPECT_EQ (countPixelsNear (off, off.getBounds(), juce::Colours::orange, 20), 0);
    // A corner away from the text keeps the background colour, which shows that no button body or
    // outline is painted.
    EXPECT_EQ (off.getPixelAt (1, 1), shellBackground);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = renderComponent (button);
    EXPECT_GT (countPixelsNear (on, on.getBounds(), juce::Colours::orange, 20), 20);

    // Toggled off again so that the disabled render starts from the white text colour. Otherwise
    // the missing white pixels would prove nothing about the fading.
    button.setToggleState (false, juce::dontSendNotification);
    button.setEnabled (false);
    const auto disabled = renderComponent (button);
    // Half alpha: white over the background comes out mid-grey, never full white.
    EXPECT_EQ (countPixelsNear (disabled, disabled.getBounds(), juce::Colours::white, 20), 0);
    EXPECT_FALSE (inkBounds (disabled, disabled.getBounds(), shellBackground).isEmpty());

    // At 8 pixels wide there is no room for the text, and the button must draw nothing at all, not
    // a squeezed fragment or an ellipsis.
    button.setSize (8, 24);
    const auto narrow = renderComponent (button);
    EXPECT_TRUE (inkBounds (narrow, narrow.getBounds(), shellBackground).isEmpty());
}

TEST_F (WidgetTest, ImageViewTintsAndPlacesItsPicture)
{
    TWImageComponent view ("icon");
    view.setSize (40, 20);

    // A blue disc on a transparent ground. The inner block ends the Graphics object, and with it
    // the drawing, before the image is handed to the view.
    juce::Image mask (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (mask);
        g.setColour (juce::Colours::blue);
        g.fillEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    }
    view.setImage (mask);
    EXPECT_TRUE (view.getImage() == mask);

    // Centred and scaled to fit: a 20 x 20 picture in the middle of the 40 x 20 view.
    const auto plain = renderComponent (view);
    // The 10 x 10 picture doubles to the view's height of 20 and is centred, so its left edge is
    // at (40 - 20) / 2 = 10. The disc touches that edge at mid-height, which is why its ink starts
    // exactly there.
    EXPECT_EQ (inkBounds (plain, plain.getBounds(), shellBackground).getX(), 10);
    EXPECT_TRUE (coloursNear (plain.getPixelAt (20, 10), juce::Colours::blue));

    // With a tint set, the picture acts as a mask: its opacity decides where to paint and the tint
    // supplies the colour, so the blue is gone.
    view.setColour (TWImageComponent::tintColourId, juce::Colours::orange);
    const auto tinted = renderComponent (view);
    EXPECT_TRUE (coloursNear (tinted.getPixelAt (20, 10), juce::Colours::orange));
    // This point lies left of the picture, which starts at x = 10, so the tint must not spill over
    // the rest of the view.
    EXPECT_EQ (tinted.getPixelAt (2, 10), shellBackground);

    // These flags change the alignment but still scale the picture to fit, so the 20 x 20 result
    // moves from x = 10 to x = 0.
    view.setImagePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop);
    const auto left = renderComponent (view);
    EXPECT_EQ (inkBounds (left, left.getBounds(), shellBackground).getX(), 0);
}

// The angle advances on a timer, so the test pumps messages to let time pass. The parent is
// neither visible nor on the desktop, which means that spinning follows the indicator's own
// visible flag and not whether it can be seen on screen.
TEST_F (WidgetTest, LoadingIndicatorTurnsOnlyWhileVisible)
{
    // A 5 ms step keeps the waits short. It is set before the indicator is created and started.
    Timing::get().loadingSpinnerStepMs = 5;

    juce::Component parent;
    parent.setSize (200, 200);
    LoadingIndicatorComponent spinner;
    spinner.setSize (100, 100);
    // addChildComponent adds the indicator without showing it, unlike addAndMakeVisible, so the
    // starting state is hidden and still.
    parent.addChildComponent (spinner);
    EXPECT_FALSE (spinner.isSpinning());

    spinner.setVisible (true);
    EXPECT_TRUE (spinner.isSpinning());
    // Waiting for 0.25 with steps of 0.1 needs more than one step, so a timer that fires once and
    // stops is caught.
    ASSERT_TRUE (pumpUntil ([&] { return spinner.getAngle() >= 0.25f; }));

    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isSpinning());
    // The angle is read after hiding. The 30 ms pump would be time for about six steps if the
    // timer were still running, and exact equality allows none.
    const float stopped = spinner.getAngle();
    pumpFor (30);
    EXPECT_EQ (spinner.getAngle(), stopped);

    spinner.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return spinner.getAngle() > stopped; }));
    // Each step adds 0.1 radians to where it stopped: no reset.
    const float steps = (spinner.getAngle() - stopped) / 0.1f;
    EXPECT_NEAR (steps, std::round (steps), 1.0e-3);

    // The dash is drawn in the spinner's own coordinates, wherever it sits in the parent.
    spinner.setTopLeftPosition (140, 50);
    // Hidden again before rendering, so that the timer is stopped and the angle stays put while
    // the picture is examined.
    spinner.setVisible (false);
    const auto image = renderComponent (spinner);
    const auto dash = inkBounds (image, image.getBounds(), shellBackground);
    EXPECT_FALSE (dash.isEmpty());
    EXPECT_TRUE (image.getBounds().contains (dash));
    EXPECT_GT (countPixelsNear (image, dash, juce::Colour (0xFF808080), 20), 4);
}

// In a 352-wide dialog a lone OK is centred: (352 - 44) / 2 = 154. When Cancel joins it, OK moves
// left to 108 and Cancel starts at 208. Cancel keeps that place when it is alone. The buttons end
// at 82 + 26 = 108, which is 16 above the bottom edge.
TEST_F (WidgetTest, DialogPlacesItsButtons)
{
    struct Case
    {
        const char* name;
        bool ok, cancel;
        juce::Rectangle<int> okBounds, cancelBounds;
    };

    const Case cases[] = {
        { "OK only", true, false, { 154, 82, 44, 26 }, {} },
        { "OK and Cancel", true, true, { 108, 82, 44, 26 }, { 208, 82, 59, 26 } },
        { "Cancel only", false, true, {}, { 208, 82, 59, 26 } },
        { "no buttons", false, false, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TWDialogComponent dialog ("Invalid IR data.", c.ok, c.cancel);
        dialog.setSize (352, 124);

        EXPECT_EQ (dialog.getOkButton().isVisible(), c.ok);
        EXPECT_EQ (dialog.getCancelButton().isVisible(), c.cancel);
        if (c.ok)
        {
            EXPECT_EQ (dialog.getOkButton().getBounds(), c.okBounds);
            EXPECT_EQ (dialog.getOkButton().getButtonText(), "OK");
        }
        if (c.cancel)
        {
            EXPECT_EQ (dialog.getCancelButton().getBounds(), c.cancelBounds);
            EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");
        }

        // Rendered over black so that the background colour checked next has to come from the
        // dialog's own painting.
        const auto image = renderComponent (dialog, juce::Colours::black);
        // Background (28, 32, 38); the message centred on its first baseline at y = 32.
        EXPECT_EQ (image.getPixelAt (2, 2), shellBackground);
        // This strip ends at y = 50, well above the buttons at 82, so the ink in it belongs to the
        // message. The limits below make it one line that straddles y = 32: capitals rise above
        // the baseline, and descenders go at most 6 pixels under it.
        const auto text = inkBounds (image, { 0, 10, 352, 40 }, shellBackground);
        EXPECT_GE (text.getY(), 18);
        EXPECT_LT (text.getY(), 32);
        EXPECT_GE (text.getBottom(), 32);
        EXPECT_LE (text.getBottom(), 38);
        EXPECT_NEAR (text.getCentreX(), 176, 3);
        EXPECT_GT (countPixelsNear (image, text, juce::Colour (212, 236, 243), 20), 20);

        if (c.ok && c.cancel)
            saveForPeople (image, "dialog-ok-cancel");
    }
}

// Each round opens a fresh modal window on the desktop and closes it another way. The content is
// created with new and not deleted here; the round ends by waiting for the window to be destroyed.
// The window checks are repeated each time because the last round also has a Cancel button.
TEST_F (WidgetTest, OkAndEscapeCloseARealDialog)
{
    for (const auto* way : { "OK", "Escape", "Cancel" })
    {
        SCOPED_TRACE (way);
        const bool withCancel = juce::String (way) == "Cancel";
        auto* content =
            new TWDialogComponent ("Please connect to the internet to see new patches and effects, "
                                   "receive updates and news.",
                                   true, withCancel);
        content->launch ("No Connection", 352, 124);

        auto* window = dynamic_cast<juce::DialogWindow*> (content->getTopLevelComponent());
        ASSERT_NE (window, nullptr);
        // A SafePointer turns null when its component is deleted. The waits depend on this, as a
        // plain pointer would dangle once the dialog closes.
        juce::Component::SafePointer<juce::DialogWindow> dialog (window);
        ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));

        EXPECT_EQ (dialog->getName(), "No Connection");
        EXPECT_EQ (dialog->getTitleBarHeight(), 24);
        EXPECT_FALSE (dialog->isUsingNativeTitleBar());
        // The close button exists but is hidden, so the title bar offers no way out besides the
        // ones tested here.
        ASSERT_NE (dialog->getCloseButton(), nullptr);
        EXPECT_FALSE (dialog->getCloseButton()->isVisible());
        EXPECT_FALSE (dialog->isResizable());
        EXPECT_EQ (content->getWidth(), 352);
        EXPECT_EQ (content->getHeight(), 124);
        EXPECT_TRUE (dialog->isCurrentlyModal());

        if (juce::String (way) == "OK")
        {
            const auto snapshot = dialog->createComponentSnapshot (dialog->getLocalBounds());
            saveForPeople (snapshot, "dialog-no-connection");

            // A real click: press and release over the OK button through the window's peer.
            auto* peer = dialog->getPeer();
            ASSERT_NE (peer, nullptr);
            // The peer expects positions relative to its own component, so the centre of the OK
            // button is converted from the button's coordinates first.
            const auto centre = peer->getComponent()
                                    .getLocalPoint (&content->getOkButton(),
                                                    content->getOkButton().getLocalBounds().getCentre())
                                    .toFloat();
            const auto t = juce::Time::getMillisecondCounter();
            // The pointer first moves over the button with nothing held, then presses and releases
            // there. The times increase by a millisecond so that the events stay in order.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f,
                                    t);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre,
                                    juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, t + 1);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f,
                                    t + 2);
        }
        else if (juce::String (way) == "Escape")
        {
            ASSERT_NE (dialog->getPeer(), nullptr);
            // The key enters through the peer like one from the system, so the dialog has to pick
            // it up through normal key routing.
            dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        }
        else
        {
            // triggerClick posts the click as a message instead of running it at once, so it takes
            // effect during the pumping below.
            content->getCancelButton().triggerClick();
        }

        // Closing and deletion happen through the message loop, so a null pointer is waited for.
        // The count after it confirms that no modal state outlives the window.
        EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; }));
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

// With both buttons left out, a click must not close the dialog, while a dismissal from code must.
// That suits a message shown for as long as some work runs.
TEST_F (WidgetTest, DialogWithoutButtonsClosesOnlyByEscapeOrDismissal)
{
    auto* content = new TWDialogComponent ("Importing IRs...", false, false);
    content->launch ("VORN Tone Wright", 352, 124);
    juce::Component::SafePointer<juce::Component> dialog (content->getTopLevelComponent());
    ASSERT_TRUE (pumpUntil ([&] { return dialog != nullptr && dialog->isShowing(); }));

    // A click anywhere in it changes nothing.
    auto* peer = dialog->getPeer();
    ASSERT_NE (peer, nullptr);
    // Half of the 352 width, at a height inside the window. The press and release go through the
    // peer, as a user's click would.
    const juce::Point<float> middle (176.0f, 90.0f);
    const auto t = juce::Time::getMillisecondCounter();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, middle,
                            juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, t);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, middle, {}, 0.0f, 0.0f, t + 1);
    // Closing would be asynchronous, so the loop runs for a while before the dialog is declared
    // still open.
    pumpFor (30);
    EXPECT_NE (dialog, nullptr);

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; }));
}
