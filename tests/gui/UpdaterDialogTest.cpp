// The firmware updater dialog: what each progress report shows, reports that come from the
// controller's threads before and while the dialog is open, and its OK button.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "SettingsDeviceFixture.h"
#include "SettingsTestSupport.h"
#include "app/MainWindow.h"
#include "app/dialogs/TWUpdaterProgressComponent.h"
#include "support/FakeDeviceController.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/ScopedHostSettings.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace
{
const juce::Colour barDone (33, 145, 175);
const juce::Colour barLeft (30, 97, 134);
// Spans the full dialog width and rows 75 to 90, wider than the bar itself, so a bar drawn
// anywhere in that strip is found.
const juce::Rectangle<int> barArea (0, 75, 352, 16);

/**
    What the main content does for the dialog: it hears progressChanged on the controller's threads,
    keeps the last report, and hands each to the message thread, where the open dialog (a safe
    pointer) shows it; a dialog made later starts from the last report.
*/
class ProgressForwarder : public TonewrightDeviceDelegate
{
public:
    void progressChanged (int stage, float fraction) override
    {
        {
            // The lock covers the stored report and the list, and is released before the message
            // is posted.
            std::lock_guard<std::mutex> hold (lock);
            last = { stage, fraction };
            heard.push_back (stage);
        }
        // The lambda keeps its own share of the flag, so the flag outlives the forwarder if the
        // message runs after the forwarder is gone.
        auto alive = token;
        juce::MessageManager::callAsync (
            [this, alive, stage, fraction]
            {
                // The flag is tested first because dialog is a member reached through this, which
                // is invalid once the forwarder is destroyed. The dialog is looked up when the
                // message runs, so a report posted before a dialog was opened can still reach it.
                if (*alive && dialog != nullptr)
                    dialog->showProgress (stage, fraction);
            });
    }

    /** Message thread. */
    TWUpdaterProgressComponent* open (ConnectionControl& connection)
    {
        // The caller takes over the returned pointer: some tests hold it in a unique_ptr, others
        // hand it to launch(). With no report stored, the dialog stays in the state its
        // constructor gave it.
        auto* made = new TWUpdaterProgressComponent (connection);
        std::lock_guard<std::mutex> hold (lock);
        if (last)
            made->showProgress (last->first, last->second);
        dialog = made;
        return made;
    }

    // Tells queued messages to do nothing. The flag is a plain bool read on the message thread, so
    // the forwarder has to be destroyed there as well.
    ~ProgressForwarder() override { *token = false; }

    /** The stages heard so far, in the order they arrived. */
    std::vector<int> stagesHeard()
    {
        std::lock_guard<std::mutex> hold (lock);
        return heard;
    }

    // Becomes null by itself when the component is deleted, which the tests use to notice that the
    // dialog has closed.
    juce::Component::SafePointer<TWUpdaterProgressComponent> dialog;

private:
    // Guards last and heard, which are written on the controller's threads; dialog belongs to the
    // message thread.
    std::mutex lock;
    std::optional<std::pair<int, float>> last;
    std::vector<int> heard;
    std::shared_ptr<bool> token = std::make_shared<bool> (true);
};

class UpdaterDialogTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        controller.addDelegate (&forwarder);
    }

    void TearDown() override
    {
        // The controller is declared before the forwarder and so outlives it; removing the
        // delegate keeps it from calling a destroyed object.
        controller.removeDelegate (&forwarder);
        closeAllModals();
        MessageThreadTest::TearDown();
    }

    void report (int stage, float fraction)
    {
        controller.broadcast ([stage, fraction] (TonewrightDeviceDelegate* d)
                              { d->progressChanged (stage, fraction); });
    }

    FakeDeviceController controller;
    ProgressForwarder forwarder;
};

struct Shown
{
    juce::String text;
    int barPixels; // of the done colour in the bar's middle row; -1: no bar at all
    bool ok;
};

Shown whatIsShown (TWUpdaterProgressComponent& dialog)
{
    const auto image = renderComponent (dialog);
    // Row 83 is the middle of the bar area, 75 + 16 / 2. Counting a single row makes the number of
    // pixels equal the filled width.
    const juce::Rectangle<int> row (0, 83, dialog.getWidth(), 1);
    // Both colours are looked for, so an empty bar, drawn wholly in the second colour, reports 0
    // and stays distinct from -1 for no bar.
    const bool anyBar =
        countPixelsNear (image, barArea, barDone, 2) + countPixelsNear (image, barArea, barLeft, 2) > 0;
    return { dialog.getStatusText(), anyBar ? countPixelsNear (image, row, barDone, 2) : -1,
             dialog.getOkButton().isVisible() };
}
} // namespace

TEST_F (UpdaterDialogTest, EachReportFromTheControllersThreadShowsItsStage)
{
    using Report = std::pair<int, float>;
    // Worked through: 0.5 gives 0.9 x 0.5 x 288 = 129.6, so 129 pixels, and 1.0 gives 259.2, so
    // 259. A fraction of 2.5 also ends at 259 and -1 at 0, as the fraction is held within 0 to 1.
    // Stage 7 leaves the previous display alone, and a stage 1 after a stage 2 brings the bar back
    // and hides OK again.
    struct Case
    {
        const char* name;
        std::vector<Report> reports;
        Shown shown;
    };
    // The bar is 288 pixels wide; a fraction f fills trunc(0.9 f x 288) of them.
    const Case cases[] = {
        { "nothing yet", {}, { "Downloading...", -1, false } },
        { "started", { { 0, 0.0f } }, { "Downloading...", -1, false } },
        { "half written", { { 0, 0.0f }, { 1, 0.5f } }, { "Updating...", 129, false } },
        { "all written", { { 1, 1.0f } }, { "Updating...", 259, false } },
        { "failed at once", { { 0, 0.0f }, { 3, 0.0f } }, { "Error updating device firmware.", -1, true } },
        { "done",
          { { 1, 0.2f }, { 1, 0.7f }, { 2, 1.0f } },
          { "Complete! Please restart the device.", -1, true } },
        { "written after done", { { 2, 1.0f }, { 1, 0.5f } }, { "Updating...", 129, false } },
        { "unknown stage", { { 1, 0.5f }, { 7, 0.9f } }, { "Updating...", 129, false } },
        // A fraction past the end neither overfills the bar nor passes for the end of the update.
        { "fraction past 1", { { 1, 2.5f } }, { "Updating...", 259, false } },
        { "negative fraction", { { 1, -1.0f } }, { "Updating...", 0, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first case is the one in which the forwarder has no report stored, so "nothing yet"
        // must stay at the head of the table. Later cases open on the stage 0 left by the end of
        // the loop.
        std::unique_ptr<TWUpdaterProgressComponent> dialog (forwarder.open (controller));
        for (const auto& [stage, fraction] : c.reports)
            report (stage, fraction);
        runPendingMessages();

        const auto shown = whatIsShown (*dialog);
        EXPECT_EQ (shown.text, c.shown.text);
        EXPECT_EQ (shown.barPixels, c.shown.barPixels);
        EXPECT_EQ (shown.ok, c.shown.ok);
        // Deleted before the closing report, so that report finds no dialog and just replaces the
        // stored one.
        dialog.reset();
        report (0, 0.0f); // forget the last report
        // Empties the queue so the stage 0 message cannot land in the next case's dialog.
        runPendingMessages();
    }
}

TEST_F (UpdaterDialogTest, AReportHeardBeforeTheDialogExistedStillShows)
{
    const std::pair<int, Shown> cases[] = {
        { 0, { "Downloading...", -1, false } },
        { 3, { "Error updating device firmware.", -1, true } },
        { 2, { "Complete! Please restart the device.", -1, true } },
    };
    for (const auto& [stage, expected] : cases)
    {
        SCOPED_TRACE (stage);
        // Sent while no dialog exists, so the text has to come from the stored report. A message
        // still queued may show the same stage a second time, which changes nothing.
        report (stage, stage == 2 ? 1.0f : 0.0f);
        std::unique_ptr<TWUpdaterProgressComponent> dialog (forwarder.open (controller));
        runPendingMessages();
        const auto shown = whatIsShown (*dialog);
        EXPECT_EQ (shown.text, expected.text);
        EXPECT_EQ (shown.barPixels, expected.barPixels);
        EXPECT_EQ (shown.ok, expected.ok);
    }
}

TEST_F (UpdaterDialogTest, TheDialogOpensWithoutACloseButtonAndOkDisconnectsAndClosesIt)
{
    // The raw pointer is good until OK closes the window; after that the test asks
    // forwarder.dialog instead.
    auto* content = forwarder.open (controller);
    TWUpdaterProgressComponent::launch (content);
    ASSERT_TRUE (pumpUntil ([content] { return content->isShowing(); }));

    auto* window = content->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Firmware Updater");
    EXPECT_EQ (window->getTitleBarHeight(), 24);
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isCurrentlyModal());
    // Either outcome passes: the window has no close button at all, or it has a hidden one.
    if (auto* close = window->getCloseButton())
    {
        EXPECT_FALSE (close->isVisible());
    }
    EXPECT_EQ (content->getBounds().getWidth(), 352);
    EXPECT_EQ (content->getBounds().getHeight(), 124);
    // The button is centred: (352 - 44) / 2 = 154.
    EXPECT_EQ (content->getOkButton().getBounds(), juce::Rectangle<int> (154, 82, 44, 26));

    report (1, 0.5f);
    report (3, 0.0f);
    runPendingMessages();
    ASSERT_TRUE (content->getOkButton().isVisible());
    // The failure report by itself must not disconnect; that is left to the click.
    EXPECT_EQ (controller.calls ("disconnect").size(), 0u);

    // triggerClick() delivers the click through the message queue, so the result is awaited rather
    // than checked at once.
    content->getOkButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return forwarder.dialog == nullptr; }));
    EXPECT_EQ (controller.calls ("disconnect").size(), 1u);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // A late report finds no dialog.
    report (2, 1.0f);
    runPendingMessages();
}

TEST_F (UpdaterDialogTest, EachStageAsAPersonSeesIt)
{
    using Report = std::pair<int, float>;
    const std::pair<const char*, std::vector<Report>> stages[] = {
        { "updater-downloading", { { 0, 0.0f } } },
        { "updater-updating", { { 1, 0.5f } } },
        { "updater-complete", { { 2, 1.0f } } },
        { "updater-error", { { 3, 0.0f } } },
    };
    for (const auto& [name, reports] : stages)
    {
        SCOPED_TRACE (name);
        // Driven directly, without the forwarder, because just the drawing matters here.
        TWUpdaterProgressComponent dialog (controller);
        for (const auto& [stage, fraction] : reports)
            dialog.showProgress (stage, fraction);
        const auto image = renderComponent (dialog, juce::Colours::magenta);
        saveForPeople (image, name);

        // The corner must show the dialog's own background and not the magenta passed to the
        // rendering, which would mean an unpainted area.
        EXPECT_TRUE (coloursNear (image.getPixelAt (2, 2), shellBackground));
        // The status line is drawn in the light text colour below y 32's baseline area, centred.
        const auto ink = inkBounds (image, { 0, 15, 352, 40 }, shellBackground);
        EXPECT_FALSE (ink.isEmpty());
        // 176 is half of the 352 pixel width; the 3 pixels of slack allow for uneven glyph edges.
        EXPECT_NEAR (ink.getCentreX(), 176, 3);
    }
}

TEST_F (UpdaterDialogTest, InJapaneseEveryStageIsTranslated)
{
    // The English texts are gathered before the language is switched, as each dialog takes its
    // text from the language in force.
    juce::StringArray english;
    for (int stage : { 0, 1, 2, 3 })
    {
        TWUpdaterProgressComponent dialog (controller);
        dialog.showProgress (stage, 0.5f);
        english.add (dialog.getStatusText());
    }

    // Stays in force until the end of the test, so each dialog below is built and drawn in
    // Japanese.
    ScopedLanguage japanese ("ja");
    for (int stage : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (stage);
        TWUpdaterProgressComponent dialog (controller);
        dialog.showProgress (stage, 0.5f);
        // Compared with the whole English list, so a stage showing the untranslated text of
        // another stage fails too.
        EXPECT_FALSE (english.contains (dialog.getStatusText()));
        if (stage == 3)
            saveForPeople (renderComponent (dialog), "updater-error-ja");
    }
}

//==============================================================================
// End to end: the controller updates an older firmware from the loopback archive server.

namespace
{
class FirmwareUpdateTest : public SettingsDeviceTest
{
protected:
    LoopbackHttpServer http;
    // Built from http.baseUrl(), so http must stay declared above it: members are initialised in
    // the order of declaration.
    ScopedHostSettings hosts{ http.baseUrl(), http.baseUrl() };
    ProgressForwarder forwarder;
};
} // namespace

TEST_F (FirmwareUpdateTest, TheDialogFollowsTheUpdateToItsEndAndOkLetsTheDeviceGo)
{
    connectDevice();
    // The device runs 1.10; the server offers 2.00 and marks it as an update.
    server.processModelVersion (R"({"models":[{"modelId":"6E001000","modelVersion":"2.00","update":true}]})",
                                false, true);
    // This gives the model id its name, RKV-9, which reappears in the archive's path and in the
    // name of the image the device accepts.
    server.processServerInfo (R"({"models":[{"modelId":"6E001000","modelName":"RKV-9","effects":[]}]})",
                              false);
    // A varied pattern instead of zeros: the bytes start 1, 8, 15 and wrap past 255, so index 37
    // gives 260 - 256 = 4.
    std::string firmware (3000, '\0');
    for (size_t i = 0; i < firmware.size(); ++i)
        firmware[i] = (char) (i * 7 + 1);
    http.setRoute ("archive/TONE_WRIGHT/FirmwareUpdate/RKV-9.zip",
                   LoopbackHttpServer::Response::ok (ZipFixture::build ({ { "fw.bin", firmware } })));
    // Added after connecting, so the list of stages holds reports of the update alone.
    controller->add (&forwarder);

    auto* dialog = forwarder.open (*controller);
    TWUpdaterProgressComponent::launch (dialog);
    ASSERT_TRUE (pumpUntil ([dialog] { return dialog->isShowing(); }));

    controller->updateFirmware();
    EXPECT_EQ (controller->getState(), DeviceState::UpdatingFirmware);
    // The device has taken the image by the time updateFirmware() returns. Its name comes from the
    // model, not from the fw.bin entry inside the archive.
    EXPECT_EQ (model.installer().acceptedImages(), (std::vector<std::string>{ "RKV-9.VFW" }));

    // Each report travels on a thread of its own, so they may arrive in any order: once all have,
    // the device's Updater Done is heard once more, last.
    ASSERT_TRUE (device.waitForIdle());
    controller->waitForCalls();
    device.sendUnsolicited (hexBytes ("F0 52 00 6E 64 2F F7"));
    ASSERT_TRUE (device.waitForIdle());
    // Waits for the repeated report to reach the forwarder; the messages run next carry it on to
    // the dialog.
    controller->waitForCalls();
    runPendingMessages();

    auto heard = forwarder.stagesHeard();
    // Checked before the sort, which destroys the order of arrival. The list is a copy, so sorting
    // it leaves the forwarder's own record intact.
    EXPECT_EQ (heard.back(), TonewrightDeviceDelegate::Progress::done);
    std::sort (heard.begin(), heard.end());
    // After sorting, the front is the lowest stage value heard. The number of written reports is
    // not fixed, so one is enough, but a single failed report breaks the test.
    EXPECT_EQ (heard.front(), TonewrightDeviceDelegate::Progress::started);
    EXPECT_GE (std::count (heard.begin(), heard.end(), (int) TonewrightDeviceDelegate::Progress::written), 1);
    EXPECT_EQ (std::count (heard.begin(), heard.end(), (int) TonewrightDeviceDelegate::Progress::failed), 0);

    // Confirms that the component still exists before the raw pointer is used again.
    ASSERT_NE (forwarder.dialog, nullptr);
    EXPECT_EQ (dialog->getStatusText(), "Complete! Please restart the device.");
    ASSERT_TRUE (dialog->getOkButton().isVisible());

    dialog->getOkButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return forwarder.dialog == nullptr; }));
    // OK ends the connection as well as the dialog: the state is Disconnected and the device id is
    // back to 0.
    EXPECT_EQ (controller->getState(), DeviceState::Disconnected);
    EXPECT_EQ (controller->getDeviceId(), 0u);
    // The forwarder is a member of the derived fixture and is destroyed before the base fixture's
    // members, so it is taken off the controller first.
    controller->remove (&forwarder);
}
