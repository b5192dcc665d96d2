// The main content: its pages switched by the bar's tabs and what the device is told, the device
// state followed (spinner, progress message, dialogs dismissed), its messages, the server start and
// language answer, and going away with work in flight.

#include "MainContentFixture.h"
#include "ScopedLanguage.h"
#include "app/dialogs/TWUpdaterProgressComponent.h"
#include "pages/editor/EditorPlaceholderPage.h"
#include "pages/effect/EffectPageComponent.h"
#include "support/DebugLogCapture.h"
#include "support/ServerFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Helpers over the shared fixture. Those that act (click, report) run the posted messages before
// they return, so a test can check the result at once. Those that take (takePageCalls,
// takeEditorRequests) also clear what they read, so each check sees only what happened since the
// last.
class MainContentTest : public MainContentFixture
{
protected:
    void click (juce::Button& tab)
    {
        // triggerClick only posts the click; without the drain after it the page would not have
        // switched yet.
        tab.triggerClick();
        drainMessages();
    }

    /** The page calls the device got since the last look, and the editor page's list requests. */
    std::vector<std::string> takePageCalls()
    {
        std::vector<std::string> calls;
        // rfind with position 0 is a test for a prefix, so the arguments stay in the result, as in
        // "setAppScreen 9".
        for (const auto& call : fake.calls())
            if (call.rfind ("setAppScreen", 0) == 0 || call.rfind ("EnterEditorPage", 0) == 0 ||
                call.rfind ("LeaveEditorPage", 0) == 0)
                calls.push_back (call);
        // Clears the whole record, not just the page calls. A test that wants other calls has to
        // read them before this.
        fake.clearCalls();
        return calls;
    }

    std::vector<std::string> takeEditorRequests()
    {
        // The cast to a reference throws if the page is of another type, so a wrong page ends the
        // test instead of being used.
        auto& editor = dynamic_cast<EditorPlaceholderPage&> (content->getEditorPage());
        auto requests = editor.getRequests();
        editor.clearRequests();
        return requests;
    }

    /** Which of the five pages are children, and which of those show. */
    std::vector<int> shownPages() const
    {
        std::vector<int> shown;
        for (int page = 0; page < 5; ++page)
        {
            auto* component = content->getPage (page);
            // A page is either a visible child or has no parent. One that stays a child but is
            // hidden counts as a failure, so switching has to remove the old page.
            if (component->getParentComponent() == content.get() && component->isVisible())
                shown.push_back (page);
            else
                EXPECT_EQ (component->getParentComponent(), nullptr) << "page " << page;
        }
        return shown;
    }

    // Null when the window is not a DialogWindow or has no content; callers check before they use
    // it.
    static juce::Component* messageContentOf (juce::Component& window)
    {
        auto* dialog = dynamic_cast<juce::DialogWindow*> (&window);
        return dialog != nullptr ? dialog->getContentComponent() : nullptr;
    }

    /** A firmware progress report from a controller thread, handed over and run. */
    void report (int stage, float fraction)
    {
        fake.broadcast ([stage, fraction] (TonewrightDeviceDelegate* d)
                        { d->progressChanged (stage, fraction); });
        // The progress reaches the dialog through a posted message, so it is run here before
        // anything is checked.
        drainMessages();
    }

    /** The updater dialog the content opened, once its window shows; null when it does not. */
    TWUpdaterProgressComponent* openedUpdater() const
    {
        if (!pumpUntil ([] { return DesktopHelper::findDialog ("Firmware Updater") != nullptr; }))
            return nullptr;
        auto* window = dynamic_cast<juce::DialogWindow*> (DesktopHelper::findDialog ("Firmware Updater"));
        auto* dialog = content->getUpdaterDialog();
        EXPECT_NE (window, nullptr);
        // The dialog is found in two ways, through the open window and through the content, and
        // both must lead to the same object.
        EXPECT_EQ (window != nullptr ? window->getContentComponent() : nullptr, dialog);
        return dialog;
    }

    /** Whether every dialog, the updater among them, has gone. */
    bool updaterGone() const
    {
        // Waits for the window to go and for the content to let go of its pointer; otherwise a
        // test that opens the updater again could pick up the old one.
        return pumpUntil (
            [this]
            { return DesktopHelper::openDialogs().isEmpty() && content->getUpdaterDialog() == nullptr; });
    }

    /** What the updater shows: text, progress value and whether OK is there. */
    struct Shown
    {
        juce::String text;
        float progress;
        bool ok;
    };

    static void expectShows (TWUpdaterProgressComponent& dialog, const Shown& shown)
    {
        EXPECT_EQ (dialog.getStatusText(), shown.text);
        // Compared with a float's rounding in mind, as expected values such as 0.25f * 0.9f are
        // products.
        EXPECT_FLOAT_EQ (dialog.getProgress(), shown.progress);
        EXPECT_EQ (dialog.getOkButton().isVisible(), shown.ok);
    }

    // Numbered from 1, with the number appended as text: the first is FX1 from 1.01 and the tenth
    // is FX10 from 1.010, all to 2.0.
    static std::vector<UpdatedEffectInfo> updates (int n)
    {
        std::vector<UpdatedEffectInfo> list;
        for (int i = 1; i <= n; ++i)
            list.push_back ({ "FX" + std::to_string (i), "1.0" + std::to_string (i), "2.0" });
        return list;
    }
};

// For pumpUntil: every dialog has gone.
bool noDialogs()
{
    return DesktopHelper::openDialogs().isEmpty();
}
} // namespace

TEST_F (MainContentTest, BuildsTheBarAndTheEffectPageAndStartsTheServerAndTheDelegate)
{
    auto& main = makeContent();

    EXPECT_EQ (main.getBounds(), juce::Rectangle<int> (0, 0, 1280, 700));
    EXPECT_EQ (main.getNavBar().getBounds(), juce::Rectangle<int> (0, 0, 1280, 98));
    EXPECT_EQ (shownPages(), std::vector<int>{ 0 });
    // Pages that are not shown have no parent but are laid out all the same: 700 - 98 = 602 rows
    // below the bar.
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ (main.getPage (page)->getBounds(), juce::Rectangle<int> (0, 98, 1280, 602)) << page;
    // The valid pages are 0 to 4; the next index gives null.
    EXPECT_EQ (main.getPage (5), nullptr);

    // The server was probed and the content listens to the device; no app screen went out yet.
    EXPECT_TRUE (http.waitForRequests (1));
    EXPECT_EQ (http.servedPaths().front(), "/web/");
    // Removal succeeds only for a listed delegate, so this proves the registration. The content is
    // put back at once to leave things as they were.
    EXPECT_TRUE (fake.removeDelegate (&main));
    EXPECT_TRUE (fake.addDelegate (&main));
    EXPECT_TRUE (takePageCalls().empty());

    // A resize must reach all five pages, so that one shown later already has the right size: 800
    // - 98 = 702.
    main.setSize (1400, 800);
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ (main.getPage (page)->getBounds(), juce::Rectangle<int> (0, 98, 1400, 702)) << page;
}

TEST_F (MainContentTest, TabsSwitchPagesAndTellTheDeviceOnlyWhileConnected)
{
    // One click with what it must cause. Requests are listed only for the connected round, because
    // offline the editor page must get none.
    struct Step
    {
        const char* tab;
        int page;
        std::vector<std::string> connectedCalls;
        std::vector<std::string> connectedRequests;
        std::vector<std::string> offlineCalls;
    };

    // Patch to news leaves the editor page on the device although the editor page was not open.
    const std::vector<Step> steps = {
        { "patch", 1, { "setAppScreen 9", "LeaveEditorPage" }, { "clear" }, { "setAppScreen 9" } },
        { "news", 3, { "LeaveEditorPage" }, { "clear" }, {} },
        { "editor", 2, { "EnterEditorPage" }, { "select force" }, {} },
        { "effect", 0, { "setAppScreen 8", "LeaveEditorPage" }, { "clear" }, { "setAppScreen 8" } },
        { "ir", 4, { "setAppScreen 11", "LeaveEditorPage" }, { "clear" }, { "setAppScreen 11" } },
        { "editor", 2, { "EnterEditorPage" }, { "select force" }, {} },
        { "news", 3, { "LeaveEditorPage" }, { "clear" }, {} },
    };

    for (const bool connected : { true, false })
    {
        SCOPED_TRACE (connected ? "connected" : "offline");
        // Set directly before the content exists, so the content starts out in this state and gets
        // no change message.
        fake.state = connected ? DeviceState::Connected : DeviceState::Offline;
        auto& main = makeContent();
        auto& bar = main.getNavBar();
        const std::map<std::string, juce::Button*> tabs = {
            { "effect", &bar.getEffectTab() }, { "patch", &bar.getPatchTab() },
            { "editor", &bar.getEditorTab() }, { "news", &bar.getNewsTab() },
            { "ir", &bar.getIrTab() },
        };
        // Drops whatever was recorded while the content was being built, so the first row sees
        // only its own click.
        takePageCalls();

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.tab);
            click (*tabs.at (step.tab));
            EXPECT_EQ (bar.getSelectedPage(), step.page);
            EXPECT_EQ (shownPages(), std::vector<int>{ step.page });
            EXPECT_EQ (takePageCalls(), connected ? step.connectedCalls : step.offlineCalls);
            EXPECT_EQ (takeEditorRequests(), connected ? step.connectedRequests : std::vector<std::string>{});
        }
        // Destroyed before the next round because makeContent builds the new content before it
        // replaces the old; two would otherwise share the fake and the server for a moment.
        content.reset();
    }
}

TEST_F (MainContentTest, BecomingConnectedOnTheEditorPageEntersItWithoutForcing)
{
    auto& main = makeContent();
    // Clicked before any device is connected, so the device has not yet been told that the editor
    // page is open.
    click (main.getNavBar().getEditorTab());
    ASSERT_EQ (shownPages(), std::vector<int>{ 2 });
    takePageCalls();
    takeEditorRequests();

    changeState (DeviceState::Connected, 0x6E001900);
    EXPECT_EQ (takePageCalls(), std::vector<std::string>{ "EnterEditorPage" });
    // A plain "select" here, whereas clicking the tab while connected asks for "select force".
    EXPECT_EQ (takeEditorRequests(), std::vector<std::string>{ "select" });

    // On another page the state changes nothing on the device.
    click (main.getNavBar().getEffectTab());
    takePageCalls();
    takeEditorRequests();
    // Goes through Loading first so that Connected arrives as a real change and not as a repeat.
    changeState (DeviceState::Loading);
    changeState (DeviceState::Connected, 0x6E001900);
    EXPECT_TRUE (takePageCalls().empty());
    EXPECT_TRUE (takeEditorRequests().empty());
}

TEST_F (MainContentTest, TheSpinnerShowsWhileLoadingAtAQuarterOfTheWidthBeyond720)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> spinner;
    };
    // x is (width - 720) / 4, rounded down and held at 0: 1280 gives 140, 1141 gives 421 / 4 =
    // 105, and 600 would be negative. y is half the height less 50, so 641 gives 320 - 50 = 270.
    const Case cases[] = {
        { 1280, 700, { 140, 300, 100, 100 } },
        { 1141, 641, { 105, 270, 100, 100 } },
        { 720, 700, { 0, 300, 100, 100 } },
        { 600, 500, { 0, 200, 100, 100 } },
    };

    auto& main = makeContent();
    auto& spinner = main.getLoadingIndicator();
    EXPECT_EQ (spinner.getParentComponent(), nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // Resized while the spinner is away, so its place must come from the size at the moment it
        // is shown.
        main.setSize (c.width, c.height);
        changeState (DeviceState::Loading);
        EXPECT_EQ (spinner.getParentComponent(), &main);
        EXPECT_TRUE (spinner.isVisible());
        EXPECT_TRUE (spinner.isSpinning());
        EXPECT_EQ (spinner.getBounds(), c.spinner);
        // Above the page.
        EXPECT_GT (main.getIndexOfChildComponent (&spinner),
                   main.getIndexOfChildComponent (main.getPage (0)));

        changeState (DeviceState::Connected);
        // It is taken out of the content, not merely hidden.
        EXPECT_EQ (spinner.getParentComponent(), nullptr);
        EXPECT_FALSE (spinner.isVisible());
    }

    // A page switch while loading keeps the spinner above the new page.
    changeState (DeviceState::Loading);
    // The new page is added as a child after the spinner, and would cover it if the order were not
    // restored.
    click (main.getNavBar().getPatchTab());
    EXPECT_GT (main.getIndexOfChildComponent (&spinner), main.getIndexOfChildComponent (main.getPage (1)));
}

TEST_F (MainContentTest, UpdatingEffectsShowsOnceAndClosesWhenTheUpgradeEndsHoweverItEnds)
{
    makeContent();

    // Four different ways for the upgrade to end, the error among them; none may leave the message
    // open. Each round starts the upgrade again from the state the last one ended in.
    for (const auto end :
         { DeviceState::Error, DeviceState::Connected, DeviceState::Offline, DeviceState::Loading })
    {
        SCOPED_TRACE ((int) end);
        changeState (DeviceState::UpgradingFx);
        // The message opens through the message loop, so the test waits for its window instead of
        // expecting it at once.
        ASSERT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("VORN Tone Wright") != nullptr; }));
        auto* window = DesktopHelper::findDialog ("VORN Tone Wright");
        // The exact list also shows that the message offers no button, since button labels would
        // appear in it.
        EXPECT_EQ (DesktopHelper::textsOf (*window),
                   juce::StringArray ({ "VORN Tone Wright", "Updating Effects..." }));
        ASSERT_NE (messageContentOf (*window), nullptr);
        EXPECT_EQ (messageContentOf (*window)->getBounds().getWidth(), 352);
        EXPECT_EQ (messageContentOf (*window)->getBounds().getHeight(), 124);

        // Told again, it does not stack a second message.
        changeState (DeviceState::UpgradingFx);
        EXPECT_EQ (DesktopHelper::openDialogs().size(), 1);

        changeState (end);
        EXPECT_TRUE (pumpUntil (noDialogs));
    }
}

TEST_F (MainContentTest, DisconnectingClosesOpenDialogsAndTheAllInitializeQuestionWithoutACall)
{
    auto& main = makeContent();
    changeState (DeviceState::Connected, MainContentComponent::emulatingDeviceId);

    // Runs the command directly by its number, without a menu.
    main.perform (juce::ApplicationCommandTarget::InvocationInfo (0x2100));
    ASSERT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("About") != nullptr; }));
    changeState (DeviceState::Disconnected, 0);
    EXPECT_TRUE (pumpUntil (noDialogs));

    // The question runs a nested loop; the device goes while it is open.
    changeState (DeviceState::Connected, MainContentComponent::emulatingDeviceId);
    // perform does not return while the question is open, so the test cannot unplug the device in
    // the next statement. This timer runs inside the nested loop and does it from there.
    struct Unplug : juce::Timer
    {
        explicit Unplug (FakeDeviceController& controller)
            : device (controller)
        {
            startTimer (20);
        }
        void timerCallback() override
        {
            // Polls until the question is really open; unplugging earlier would test something
            // else.
            if (DesktopHelper::findDialog ("ALL Initialize?") == nullptr)
                return;
            // Stopped first so that the loss is reported only once, even if the loop goes on
            // running.
            stopTimer();
            seen = true;
            device.deviceId = 0;
            device.changeState (DeviceState::Disconnected);
        }
        FakeDeviceController& device;
        bool seen = false;
    } unplug (fake);

    fake.clearCalls();
    // Returns only when the question has closed, which here is the disconnection's doing, as
    // nobody answers it.
    main.perform (juce::ApplicationCommandTarget::InvocationInfo (0x2105));
    // Without this the check below could pass merely because the question never appeared.
    EXPECT_TRUE (unplug.seen);
    EXPECT_TRUE (fake.calls ("AllInitialize").empty());
    EXPECT_TRUE (pumpUntil (noDialogs));
}

TEST_F (MainContentTest, UpdatingFirmwareOpensTheUpdaterOnceAndForwardsEachLaterReport)
{
    makeContent();
    changeState (DeviceState::Connected, 0x6E001900);
    // Progress alone opens nothing while the state is Connected, but the latest report is kept:
    // the dialog below starts from the 0.25 sent here.
    report (0, 0.0f);
    report (1, 0.25f);
    EXPECT_TRUE (DesktopHelper::openDialogs().isEmpty());

    changeState (DeviceState::UpdatingFirmware, 0x6E001900);
    auto* dialog = openedUpdater();
    ASSERT_NE (dialog, nullptr);
    // Becomes null by itself if the dialog is deleted, so the later checks can tell the same
    // dialog from a replacement.
    juce::Component::SafePointer<TWUpdaterProgressComponent> first (dialog);
    // Stage 1 fills only nine tenths of the bar: 0.25 shows as 0.225, and 1.0 as 0.9. Only stage 2
    // reports completion and brings the OK button.
    expectShows (*dialog, { "Updating...", 0.25f * 0.9f, false });

    // Every broadcast finds the state again: still the one dialog.
    changeState (DeviceState::UpdatingFirmware, 0x6E001900);
    EXPECT_EQ (DesktopHelper::openDialogs().size(), 1);
    EXPECT_EQ (content->getUpdaterDialog(), first.getComponent());

    struct Step
    {
        int stage;
        float fraction;
        Shown shown;
    };
    const Step steps[] = {
        { 1, 0.5f, { "Updating...", 0.45f, false } },
        { 1, 1.0f, { "Updating...", 0.9f, false } },
        { 2, 1.0f, { "Complete! Please restart the device.", TWUpdaterProgressComponent::ended, true } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << step.stage << " " << step.fraction);
        report (step.stage, step.fraction);
        ASSERT_NE (first.getComponent(), nullptr);
        expectShows (*first, step.shown);
    }

    // OK lets the device go and closes the dialog; a report after it reaches nothing.
    fake.clearCalls();
    // OK is the user's way out after the update, and it must send exactly one disconnect.
    ASSERT_TRUE (DesktopHelper::clickButton (*DesktopHelper::findDialog ("Firmware Updater"), "OK"));
    EXPECT_TRUE (updaterGone());
    EXPECT_EQ (fake.calls ("disconnect").size(), 1u);
    report (3, 0.0f);
    EXPECT_TRUE (DesktopHelper::openDialogs().isEmpty());
}

TEST_F (MainContentTest, TheUpdaterStartsFromWhatThisUpdateReportedBeforeTheState)
{
    // With sent false no report precedes the state, and stage and fraction are not used.
    struct Case
    {
        const char* what;
        bool sent;
        int stage;
        float fraction;
        Shown shown;
    };
    // Each update after the one before it ended: what that one reported does not carry over.
    const Case cases[] = {
        { "failed at once", true, 3, 0.0f, { "Error updating device firmware.", 2.0f, true } },
        { "nothing yet", false, 0, 0.0f, { "Downloading...", -1.0f, false } },
        { "written", true, 1, 0.5f, { "Updating...", 0.45f, false } },
        { "started", true, 0, 0.0f, { "Downloading...", -1.0f, false } },
        { "done", true, 2, 1.0f, { "Complete! Please restart the device.", 2.0f, true } },
    };

    makeContent();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        changeState (DeviceState::Connected, 0x6E001900);
        // Sent while still Connected, so the dialog does not exist yet and can learn of it only
        // from what the content kept.
        if (c.sent)
            report (c.stage, c.fraction);

        changeState (DeviceState::UpdatingFirmware, 0x6E001900);
        auto* dialog = openedUpdater();
        ASSERT_NE (dialog, nullptr);
        expectShows (*dialog, c.shown);

        // Losing the device closes the dialog in any stage, with or without OK, and ends this
        // update for the next row.
        changeState (DeviceState::Disconnected);
        EXPECT_TRUE (updaterGone());
    }
}

TEST_F (MainContentTest, AnOlderProgressReportHandedOverLateDoesNotOverrideANewerOne)
{
    makeContent();
    changeState (DeviceState::UpdatingFirmware, 0x6E001900);
    auto* dialog = openedUpdater();
    ASSERT_NE (dialog, nullptr);

    // Heard first, but its broadcast thread hands it over after the next report has been shown.
    const auto older = content->numberProgressReport (1, 0.25f);
    report (1, 0.5f);
    // Handed over from another thread, as a broadcast would do; the join makes sure its message is
    // posted before the drain runs it.
    std::thread late ([this, older] { content->handProgressOver (older); });
    late.join();
    drainMessages();
    // Still 0.5 x 0.9 = 0.45; the late report would have set the bar back to 0.225.
    expectShows (*dialog, { "Updating...", 0.45f, false });

    // Nor is it what a dialog opened again starts from.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    ASSERT_TRUE (updaterGone());
    changeState (DeviceState::UpdatingFirmware, 0x6E001900);
    dialog = openedUpdater();
    ASSERT_NE (dialog, nullptr);
    expectShows (*dialog, { "Updating...", 0.45f, false });

    // A report of the ended update that comes after the device has gone opens nothing later.
    const auto stale = content->numberProgressReport (3, 0.0f);
    changeState (DeviceState::Disconnected);
    ASSERT_TRUE (updaterGone());
    std::thread after ([this, stale] { content->handProgressOver (stale); });
    after.join();
    drainMessages();
    changeState (DeviceState::UpdatingFirmware, 0x6E001900);
    dialog = openedUpdater();
    ASSERT_NE (dialog, nullptr);
    // Had the stale stage 3 been kept, this dialog would open with the error text.
    expectShows (*dialog, { "Downloading...", -1.0f, false });
}

TEST_F (MainContentTest, UpdatedEffectsListsUpToTenAndCountsTheRest)
{
    struct Case
    {
        int n;
        int height;
        juce::String text;
    };
    // From two to ten effects the height is 44 + 40 per effect: 2 gives 124, 3 gives 164 and 10
    // gives 444. No effects, or more than ten, give a single sentence at 124. An empty text means
    // that only the line count is checked.
    const Case cases[] = {
        { 0, 124, "0 Effects were successfully updated." },
        { 2, 124, "FX1: version 1.01 to 2.0\n\nFX2: version 1.02 to 2.0\n\n" },
        { 3, 164, "FX1: version 1.01 to 2.0\n\nFX2: version 1.02 to 2.0\n\nFX3: version 1.03 to 2.0\n\n" },
        { 5, 244, {} },
        { 10, 444, {} },
        { 12, 124, "12 Effects were successfully updated." },
    };

    // The first message also ends the progress message of the upgrade.
    makeContent();
    changeState (DeviceState::UpgradingFx);
    ASSERT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("VORN Tone Wright") != nullptr; }));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.n);
        const auto list = updates (c.n);
        fake.broadcast ([&list] (TonewrightDeviceDelegate* d) { d->effectsUpdated (list); });
        ASSERT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("Updated Effects") != nullptr; }));
        // Lets the message before this one finish closing, so that the count below sees the final
        // state. In the first round that is the upgrade's progress message.
        drainMessages();

        // Each message replaces the one before.
        ASSERT_EQ (DesktopHelper::openDialogs().size(), 1);
        auto* window = DesktopHelper::findDialog ("Updated Effects");
        auto* message = messageContentOf (*window);
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (message->getWidth(), 352);
        EXPECT_EQ (message->getHeight(), c.height);

        const auto text = DesktopHelper::messageOf (*window);
        if (c.text.isNotEmpty())
            EXPECT_EQ (text, c.text);
        else
            EXPECT_EQ (juce::StringArray::fromTokens (text, "\n", "").size() - 1, 2 * c.n) << text;
        EXPECT_TRUE (
            text.startsWith (c.n <= 10 && c.n > 0 ? "FX1: version 1.01 to 2.0\n\n" : juce::String (c.n)));
        EXPECT_TRUE (DesktopHelper::textsOf (*window).contains ("OK"));
        EXPECT_FALSE (DesktopHelper::textsOf (*window).contains ("Cancel"));
    }

    // OK closes it.
    ASSERT_TRUE (DesktopHelper::clickButton (*DesktopHelper::findDialog ("Updated Effects"), "OK"));
    EXPECT_TRUE (pumpUntil (noDialogs));
}

TEST_F (MainContentTest, UpdatedEffectsInJapanese)
{
    ScopedLanguage japanese ("ja");
    // Eleven is the first number past the limit of ten, so the counting sentence is used. The
    // function is static and needs no content.
    const auto message = MainContentComponent::describeUpdatedEffects (updates (11));
    EXPECT_EQ (message.text, "11 " + juce::translate ("Effects were successfully updated."));
    // Shows that a translation was really found; if translate returned its English input, the
    // check above would pass all the same.
    EXPECT_NE (message.text, "11 Effects were successfully updated.");
}

TEST_F (MainContentTest, AFullEffectStorageSaysSoAndAvailableStorageSaysNothing)
{
    makeContent();

    // The quiet case runs first, while no dialog is open, and the drain gives a wrong message the
    // chance to appear before the check.
    fake.broadcast ([] (TonewrightDeviceDelegate* d) { d->effectStorageStatus (true); });
    drainMessages();
    EXPECT_TRUE (DesktopHelper::openDialogs().isEmpty());

    fake.broadcast ([] (TonewrightDeviceDelegate* d) { d->effectStorageStatus (false); });
    ASSERT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("Error") != nullptr; }));
    auto* window = DesktopHelper::findDialog ("Error");
    EXPECT_EQ (DesktopHelper::messageOf (*window),
               "The effect storage space on the device is full.Please delete "
               "effects from the device to make more space available.");
    EXPECT_EQ (messageContentOf (*window)->getHeight(), 124);
}

TEST_F (MainContentTest, TheErrorStateIsLoggedWithTheLastError)
{
    // Created before the content so that nothing logged from the start on is lost.
    DebugLogCapture log;
    makeContent();
    // Set before the state changes, because the log line is put together from it. Only the Error
    // line carries this text; Offline is logged by name alone.
    fake.setLastError ("Identity timed out");
    changeState (DeviceState::Error);
    changeState (DeviceState::Offline);
    EXPECT_TRUE (log.contains ("State changed to <Error>: Identity timed out!"));
    EXPECT_TRUE (log.contains ("State changed to <Offline>!"));
    EXPECT_TRUE (DesktopHelper::openDialogs().isEmpty());
}

TEST_F (MainContentTest, TheServerDataStartsTheDeviceSideAndTheLanguageComesFromTheSetting)
{
    const std::string root = archive;
    // The fixture serves none of these lists, so the device side starts here only because all the
    // routes are in place before the content sets the server going.
    http.setRoute (root + "AppVersion.lst",
                   Response::ok (R"({"apps":[{"appName":"Rigkeeper","appVersionMac":"7.2.0.124"}]})"));
    http.setRoute (root + "ModelVersion7_2.lst",
                   Response::ok (ServerFixtures::modelVersionList ({ { 0x6E001000 } })));
    http.setRoute (root + "TonewrightMIDIPortName7.json", Response::ok (R"(["RKV-9 MIDI"])"));
    http.setRoute (root + "AllVFX7_2.lst", Response::ok (ServerFixtures::catalogue ({ 0x6E001000 })));

    makeContent();
    EXPECT_TRUE (pumpUntil ([&] { return !fake.calls ("start").empty(); }));
    // Exactly one start, however many lists came in.
    EXPECT_EQ (fake.calls ("start").size(), 1u);

    // The server asks the content, on the asking thread.
    struct Case
    {
        juce::String setting;
        bool english;
    };
    // An empty setting is reported as "<nonexist>", and the server does not take that for English.
    for (const auto& c : { Case{ "en", true }, Case{ "ja", false }, Case{ "", false } })
    {
        SCOPED_TRACE (c.setting);
        setLanguageSetting (c.setting);
        // Starts with a value that is no valid answer, to show that the call really writes its
        // result.
        std::string language = "x";
        content->getLanguage (language);
        EXPECT_EQ (language, c.setting.isEmpty() ? "<nonexist>" : c.setting.toStdString());
        EXPECT_EQ (server.IsEnglish(), c.english);
    }
}

TEST_F (MainContentTest, GoingAwayLeavesTheDelegatesAndShutsTheDeviceSideDown)
{
    // Kept only as an identity for the last check; the test does not use the object through it
    // after the reset.
    ConnectionListener* gone = &makeContent();
    ASSERT_GE (fake.delegateCount(), 1u);
    // Leaves only the calls that the destruction makes, so that exactly one shutdown can be
    // expected.
    fake.clearCalls();
    content.reset();

    EXPECT_EQ (fake.delegateCount(), 0u);
    EXPECT_EQ (fake.calls ("shutdown").size(), 1u);
    EXPECT_TRUE (server.isStopping());

    // Nor does the server: it was no longer listed.
    EXPECT_FALSE (server.remove (gone));
}

TEST_F (MainContentTest, GoingAwayWithCallbacksInFlightAndDuringAServerPassIsClean)
{
    // The first list stalls: the pass is under way when the content goes.
    http.setRoute (std::string (archive) + "AppVersion.lst", Response::stallBeforeAnswer());
    makeContent();
    // The first request is the probe and the second is the stalled list, so from here the pass is
    // known to be waiting.
    ASSERT_TRUE (http.waitForRequests (2));

    // Hand-overs posted but not yet run when it goes: none reaches it.
    fake.state = DeviceState::Loading;
    fake.broadcast (
        [] (TonewrightDeviceDelegate* d)
        {
            d->stateChanged();
            d->effectListChanged();
            // This and the storage report would each open a dialog if they got through, which
            // gives the check for open dialogs its meaning.
            d->effectsUpdated ({});
            d->effectStorageStatus (false);
        });
    content.reset();
    // Runs the queued hand-overs with the content already destroyed; each has to notice that and
    // do nothing.
    drainMessages();

    EXPECT_EQ (fake.delegateCount(), 0u);
    EXPECT_TRUE (DesktopHelper::openDialogs().isEmpty());
    // Lets the held answer go so that the server is not left waiting in it when the fixture is
    // torn down.
    http.releaseStalls();
}

TEST_F (MainContentTest, SnapshotsOfTheMainStates)
{
    auto& main = makeContent();
    saveForPeople (renderComponent (main), "main-content-offline");

    changeState (DeviceState::Loading);
    auto image = renderComponent (main);
    saveForPeople (image, "main-content-loading");
    // The spinner draws inside its box, over the page.
    EXPECT_FALSE (inkBounds (image, { 140, 300, 100, 100 }, shellBackground).isEmpty());

    changeState (DeviceState::Connected);
    image = renderComponent (main);
    saveForPeople (image, "main-content-connected");
    // No screen over the effect list (below its header), and the page covers "Tone Wright 3".
    auto& page = dynamic_cast<EffectPageComponent&> (*main.getPage (0));
    // The list's bounds are relative to the page, which starts below the bar, so they are moved
    // down by 98 to match the picture of the whole content.
    const auto list = page.getEffectList().getBounds().translated (0, 98);
    // The header draws ink of its own and is cut off; the rest of the empty list must show plain
    // background.
    EXPECT_TRUE (inkBounds (image, list.withTrimmedTop (EffectListComponent::headerHeight), shellBackground)
                     .isEmpty());
}
