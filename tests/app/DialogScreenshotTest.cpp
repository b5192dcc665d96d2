// Screenshots of the dialogs, opened as a user opens them, in English and in Japanese: each saved as
// "app-<language>-<dialog>", with its bounds and a few pixels checked, and in Japanese its title in
// the table's Japanese.

#include "AppPictureChecks.h"
#include "AppScenario.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/dialogs/TWUpdaterProgressComponent.h"
#include "gui/DesktopHelper.h"
#include "libraries/irpool/IRPoolComponent.h"
#include "libraries/irpool/IRPoolItem.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "pages/editor/EditorPageComponent.h"
#include "pages/editor/EffectPedalComponent.h"
#include "pages/effect/EffectListComponent.h"
#include "pages/effect/EffectPageComponent.h"
#include "pages/ir/IRListComponent.h"
#include "pages/ir/IRPageComponent.h"
#include "pages/patch/PatchListComponent.h"
#include "pages/patch/PatchPageComponent.h"

namespace
{
// Reads the language from the installed translation table, not from the setting: juce::translate
// gives the key back unchanged when the table has no entry for it. "No Device Found" coming back
// as itself means "en", and other text means "ja". The result goes into the picture names and also
// switches the Japanese-only checks on, so a third language would need a case of its own here.
juce::String languageTag()
{
    return juce::translate ("No Device Found") == "No Device Found" ? "en" : "ja";
}

// Searches depth first: each child is tested before its own children are entered, and the first
// match ends the search. The root itself is not tested. The text must match exactly, so callers
// pass it already translated. Hidden buttons are passed over, and the result is null when no
// button fits.
juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->isShowing() && button->getButtonText() == text)
                return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

/** Checks a dialog's picture: as large as its window, drawn opaque, not of one colour only. */
void expectDrawnDialog (const juce::Image& image, juce::Component& window, const juce::String& what)
{
    // The EXPECT checks record a failure and let the function go on, so one bad picture reports
    // all its mismatches together with the name in what.
    EXPECT_EQ (image.getBounds(), window.getLocalBounds()) << what;
    EXPECT_GT (image.getWidth(), 200) << what;
    EXPECT_GT (image.getHeight(), 60) << what;
    // A picture this small has no useful centre pixel or samples to compare. The size checks above
    // have already failed for it, so leaving here loses no report.
    if (image.getWidth() < 2 || image.getHeight() < 2)
        return;
    // The centre pixel serves twice: as the probe for opaque drawing and as the colour the samples
    // are compared with. If it happens to fall on a letter, the ground around it counts as
    // differing, and the check still holds.
    const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    EXPECT_EQ (centre.getAlpha(), 255) << what;
    int differing = 0;
    // Samples every third pixel both ways. The smallest size the checks above accept, 201 by 61,
    // gives 67 columns and 21 rows, so 1407 samples, of which more than 20 must differ from the
    // centre by more than the tolerance of 12. A window filled with one flat colour gives 0.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            differing += AppPictureChecks::coloursNear (image.getPixelAt (x, y), centre, 12) ? 0 : 1;
    EXPECT_GT (differing, 20) << what << ": texts and buttons are drawn";
}

/** The title is the table's text; in Japanese it differs from its English key, unless it is a name
    the table keeps as it is (the product's). */
void expectTitleInLanguage (juce::Component& window, const char* englishTitle, bool translated = true)
{
    // This comparison alone would also pass for a title missing from the table, since
    // juce::translate then returns the English key. The Japanese check below catches that case.
    EXPECT_EQ (window.getName(), juce::translate (englishTitle));
    if (languageTag() == "ja" && translated)
    {
        EXPECT_NE (window.getName(), juce::String (englishTitle)) << "the title is translated";
    }
}

/**
    For dialogs that run a modal loop of their own: waits on a timer for the window with the title,
    lets it draw, saves its picture, then closes it by clicking the button with the text (with the
    Escape key when the text is empty).
*/
class ShotWhenShown : private juce::Timer
{
public:
    // Build this before the click or key that opens the dialog: that call may not return until the
    // dialog's modal loop ends, and the timer is what works inside the loop. The title and the
    // button text are compared with what is on screen, so both must be passed translated.
    ShotWhenShown (const juce::String& t, const juce::String& shot, const juce::String& button)
        : title (t)
        , name (shot)
        , buttonText (button)
    {
        startTimer (20);
    }
    // Leaving the scope ends the waiting even if the window has not come up, so no tick reaches a
    // half-destroyed object or a later dialog with the same title.
    ~ShotWhenShown() override { stopTimer(); }

    // True once the picture and texts are stored, which is before the click or key that closes the
    // window. Callers therefore wait separately for the window to disappear.
    bool isDone() const { return done; }
    // The results are copies, because the window is usually gone by the time the test looks at
    // them. They hold nothing useful until isDone() is true.
    juce::Image image;
    juce::Rectangle<int> windowBounds;
    juce::String windowName;
    juce::StringArray texts;

private:
    // Runs every 20 ms. While the window is missing or hidden it returns with the timer still
    // running, and it acts only once the window has been seen showing on four ticks: counts 1 to 3
    // return, count 4 takes the picture, some 60 ms after the first sighting.
    void timerCallback() override
    {
        auto* window = DesktopHelper::findDialog (title);
        if (window == nullptr || !window->isShowing())
            return;
        // A few ticks for the first paint.
        if (++ticksShown < 4)
            return;
        // Stopped before anything else, so that the picture is taken and the dialog closed once
        // only.
        stopTimer();
        image = AppDriver::snapshot (*window, name);
        windowBounds = window->getLocalBounds();
        windowName = window->getName();
        texts = DesktopHelper::textsOf (*window);
        done = true;
        // An empty text and a button that can't be found both give null here, and both end in the
        // Escape key below. buttonFound keeps the outcome, so a test that named a button can still
        // fail on a missing one.
        auto* button = buttonText.isEmpty() ? nullptr : findButton (*window, buttonText);
        buttonFound = button != nullptr;
        if (button != nullptr)
            AppDriver::click (*button);
        else
            // The dialog's own loop must end, or the scenario waits for ever.
            AppDriver::pressIn (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    juce::String title, name, buttonText;
    int ticksShown = 0;
    bool done = false;

public:
    // Also false when no button text was given, so it is worth checking only for shots that name a
    // button.
    bool buttonFound = false;
};

// Each scenario helper takes a launch from the waiting server to the closed dialog and leaves the
// ending to its test. An ASSERT that fails in a helper leaves only that helper, so the test still
// goes on to end the application. importingShot is the exception: it is a step of
// restoringBackupShot and needs that helper's open patch page and finished backup.
class DialogShots : public AppScenario
{
protected:
    // Null while no updater is open, which the waits use as the sign that it has closed. It is
    // asked for anew at each use, so that no pointer is kept across a pump of the messages.
    TWUpdaterProgressComponent* updater() { return AppDriver::content().getUpdaterDialog(); }

    // The cast's result is used at once, so the content must already own a patch page of this type
    // when this is called.
    PatchPageComponent& patchPage()
    {
        return *dynamic_cast<PatchPageComponent*> (AppDriver::content().getPage (NavBarComponent::patchPage));
    }

    /** The firmware update run to its end, its window saved. */
    void firmwareUpdaterShot()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        // The server must be ready before the device is plugged in, since the newer firmware comes
        // from there. Nothing is clicked to open the updater: it appears by itself once the device
        // is connected.
        world.plug();
        ASSERT_TRUE (pumpUntil ([&] { return updater() != nullptr && updater()->isShowing(); }, 30000))
            << "the updater opens";
        // The wait also ends when the updater has vanished. The next check then reports that at
        // once, where a wait for the button alone would run through its full 60 seconds.
        ASSERT_TRUE (
            pumpUntil ([&] { return updater() == nullptr || updater()->getOkButton().isVisible(); }, 60000));
        ASSERT_NE (updater(), nullptr);
        EXPECT_EQ (updater()->getStatusText(), juce::translate ("Complete! Please restart the device."));
        if (languageTag() == "ja")
        {
            EXPECT_NE (updater()->getStatusText(), "Complete! Please restart the device.");
        }
        pumpFor (50);
        // The updater is the content inside a window. The title and the full bounds belong to that
        // window, so the picture is taken of the top-level component.
        auto& window = *updater()->getTopLevelComponent();
        const auto image = AppDriver::snapshot (window, "app-" + languageTag() + "-firmware-updater");
        expectDrawnDialog (image, window, "updater");
        expectTitleInLanguage (window, "Firmware Updater");
        EXPECT_EQ (updater()->getOkButton().getButtonText(), juce::translate ("OK"));
        AppDriver::click (updater()->getOkButton());
        EXPECT_TRUE (pumpUntil ([&] { return updater() == nullptr; }));
    }

    /** Connected, the patch page open with the device's rows, the device idle. */
    void openPatchPage()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        world.plug();
        ASSERT_TRUE (waitForConnected());
        ASSERT_TRUE (pumpUntil ([] { return AppDriver::content().getNavBar().getPatchTab().isEnabled(); }));
        openPage (NavBarComponent::patchPage);
        // The expected number of rows comes from the profile the launch was set up with, so
        // another profile needs no change here.
        const auto count = (size_t) world.getSetup().profile.patchCount;
        ASSERT_TRUE (pumpUntil ([&] { return patchPage().getPatchList().getRows().size() == count; }, 10000));
        // An idle device only means that its traffic is over. The short pump after it lets the
        // message thread work off what has already arrived, so that rows don't move under the
        // clicks that follow.
        ASSERT_TRUE (world.device.waitForIdle());
        pumpFor (100);
    }

    /** Opens a patch list row's menu by a right click and picks its n-th enabled item by keys. */
    void pickRowMenuItem (int row, int enabledItem)
    {
        // The row counts from 0 and the item from 1. The plain click selects the row first, so
        // that the menu opened by the right click belongs to it.
        auto& list = patchPage().getPatchList();
        const auto at = list.getCellPosition (PatchListComponent::nameColumn, row, true).getCentre();
        AppDriver::clickAt (list, at);
        AppDriver::clickAt (list, at, true);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_TRUE (pumpUntil ([menu] { return menu->isShowing(); }));
        // With nothing highlighted, the first Down lands on the first enabled item and each
        // further one moves on by one. An enabledItem of 2 therefore means two presses and the
        // second enabled item.
        for (int i = 0; i < enabledItem; ++i)
            AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::downKey));
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::returnKey));
    }

    /** "Properties..." from a row's menu (the second enabled item with nothing in the pool chosen
        and nothing to undo) opens "Patch Properties"; Cancel closes it and leaves the row. */
    void patchPropertiesShot()
    {
        openPatchPage();
        // Set up before the menu item is picked, because the dialog runs its own loop and this
        // object has to close it from inside.
        ShotWhenShown shot (juce::translate ("Patch Properties"),
                            "app-" + languageTag() + "-patch-properties", juce::translate ("Cancel"));
        pickRowMenuItem (1, 2);
        ASSERT_TRUE (pumpUntil ([&] { return shot.isDone(); })) << "Patch Properties opens";
        expectShot (shot, "Patch Properties", { "Patch Properties", "Cancel" });
        EXPECT_TRUE (shot.buttonFound) << "Cancel";
        // isDone() turns true before Cancel is clicked, so the closing needs a wait of its own
        // before the row is checked.
        EXPECT_TRUE (pumpUntil (
            [] { return DesktopHelper::findDialog (juce::translate ("Patch Properties")) == nullptr; }));
        EXPECT_EQ (patchPage().getPatchList().getRows()[1].name, "Patch 1") << "Cancel changes nothing";
        // The device's side of Cancel: not one slot may have been written during the whole
        // scenario.
        EXPECT_TRUE (world.model.patches().writtenSlots().empty());
    }

    /** A patch file of the pool, copied to the desktop, dropped by the window system onto a row of
        the patch list on a slow wire: "Importing patches..." shows until the write ends. */
    void importingShot()
    {
        // Needs a finished backup, since the files are taken from the pool's folder, subfolders
        // included. The copy on the desktop gives the drop a source outside the pool, and that
        // desktop lies inside the launch's own user root.
        const auto files =
            PatchPoolComponent::getPatchesDirectory().findChildFiles (juce::File::findFiles, true, "*.vpch");
        ASSERT_FALSE (files.isEmpty()) << "the backup's files";
        const auto desktop = world.userRoot().getChildFile ("Desktop");
        ASSERT_TRUE (desktop.createDirectory());
        const auto file = desktop.getChildFile ("Imported.vpch");
        ASSERT_TRUE (files.getFirst().copyFileTo (file));

        auto& list = patchPage().getPatchList();
        auto* peer = list.getPeer();
        ASSERT_NE (peer, nullptr);
        juce::ComponentPeer::DragInfo info;
        info.files.add (file.getFullPathName());
        // The window system reports a drag in the coordinates of the window, so the centre of the
        // cell in row 2 is converted from the list to the peer's component.
        info.position = peer->getComponent().getLocalPoint (
            &list, list.getCellPosition (PatchListComponent::nameColumn, 2, true).getCentre());
        // Slowed before the drop: at full speed the import could be over before its message is
        // seen and drawn.
        world.device.setByteRate (2000.0);
        // The move comes before the drop, as in a real drag, so that the list meets the files
        // hovering over the row before they are let go.
        peer->handleDragMove (info);
        pumpFor (50);
        peer->handleDragDrop (info);
        ASSERT_TRUE (pumpUntil ([&] { return list.isImporting(); }, 10000)) << "the import starts";
        const auto message = juce::translate ("Importing patches...");
        juce::TopLevelWindow* window = nullptr;
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                // The title is the product's name and is shared with the restore's message, so it
                // can't tell which box is open. Only the text inside identifies this one.
                window = DesktopHelper::findDialog (juce::translate ("VORN Tone Wright"));
                return window != nullptr && window->isShowing() &&
                       DesktopHelper::textsOf (*window).contains (message);
            },
            10000))
            << "the import's message";
        pumpFor (50);
        // Looked up again after the pump, because the box could have closed meanwhile and left the
        // earlier pointer dangling.
        ASSERT_NE (DesktopHelper::findDialog (juce::translate ("VORN Tone Wright")), nullptr)
            << "the message stays while the import goes on";
        window = DesktopHelper::findDialog (juce::translate ("VORN Tone Wright"));
        const auto image = AppDriver::snapshot (*window, "app-" + languageTag() + "-importing-patches");
        expectDrawnDialog (image, *window, "Importing patches...");
        // The last argument says that this title is the same in both languages, so the check that
        // it differs from English is left out.
        expectTitleInLanguage (*window, "VORN Tone Wright", false);
        if (languageTag() == "ja")
        {
            EXPECT_FALSE (DesktopHelper::textsOf (*window).contains ("Importing patches..."));
        }

        world.device.setByteRate (0.0);
        // With the slow rate taken off, the rest of the write has to end within 60 seconds.
        // Nothing here clicks the message away: it must disappear by itself when the import is
        // done.
        ASSERT_TRUE (pumpUntil ([&] { return !list.isImporting(); }, 60000));
        EXPECT_TRUE (pumpUntil (
            [&] { return DesktopHelper::findDialog (juce::translate ("VORN Tone Wright")) == nullptr; }))
            << "its owner closes it";
        ASSERT_TRUE (world.device.waitForIdle());
        EXPECT_FALSE (world.model.patches().writtenSlots().empty()) << "the file reached the device";
        pumpFor (100);
    }

    /** "Backup All", the backup group chosen, "Restore All" on a slow wire: the restore's message
        shows while the patches go, then its owner closes it. */
    void restoringBackupShot()
    {
        // The steps depend on their order: the backup creates the files, the import takes one of
        // them and writes it to the device, the restore sends the group back, and the group's menu
        // comes last, when no transfer runs any more.
        openPatchPage();
        auto& page = patchPage();
        auto& pool = page.getPatchPool();
        AppDriver::click (page.getBackupButton());
        // Looked up afresh each time: the pool rebuilds its rows when the device's list changes.
        PatchPoolItem* backup = nullptr;
        // Clears the pointer first, so that a failed search can't leave an item of an earlier tree
        // behind. Only the root's direct children are searched. A backup group without rows counts
        // as not found, which makes this usable as a wait for the backup's patches to appear.
        const auto findBackup = [&]
        {
            backup = nullptr;
            auto* root = pool.getTreeView().getRootItem();
            for (int g = 0; root != nullptr && g < root->getNumSubItems(); ++g)
                if (auto* group = dynamic_cast<PatchPoolItem*> (root->getSubItem (g)))
                    if (group->isBackupGroup())
                    {
                        // Open, so that its rows show.
                        group->setOpen (true);
                        backup = group->getNumSubItems() > 0 ? group : nullptr;
                    }
            return backup != nullptr;
        };
        ASSERT_TRUE (pumpUntil (findBackup, 10000)) << "a backup group";
        ASSERT_TRUE (world.device.waitForIdle());
        importingShot();
        // The import changed the device's list, so the item found before it may no longer exist.
        ASSERT_TRUE (findBackup());
        pumpFor (50);
        // The position of an open item covers its children too, so the height is cut to the item's
        // own row. With rows of 20 pixels and 8 patches below the group, the full area is 180 high
        // and its centre at 90 would hit a patch. Cut to 20, the centre is at 10, on the group.
        AppDriver::clickAt (pool.getTreeView(),
                            backup->getItemPosition (true).withHeight (backup->getItemHeight()).getCentre());
        // The button shows up only in answer to the group being chosen, so this also proves that
        // the click above hit it.
        ASSERT_TRUE (pumpUntil ([&] { return page.getRestoreButton().isShowing(); })) << "Restore All shows";

        // Slow enough that the message stands while it is drawn.
        world.device.setByteRate (2000.0);
        AppDriver::click (page.getRestoreButton());
        // Both conditions are needed: the message object can exist before its window is on screen,
        // and a picture taken then would be empty.
        ASSERT_TRUE (pumpUntil (
            [&] { return pool.getRestoreMessage() != nullptr && pool.getRestoreMessage()->isShowing(); }));
        pumpFor (50);
        auto* window = pool.getRestoreMessage();
        ASSERT_NE (window, nullptr) << "the message stays while the restore goes on";
        const auto image = AppDriver::snapshot (*window, "app-" + languageTag() + "-restoring-backup");
        expectDrawnDialog (image, *window, "Restoring backup...");
        expectTitleInLanguage (*window, "VORN Tone Wright", false);
        const auto texts = DesktopHelper::textsOf (*window);
        EXPECT_TRUE (texts.contains (juce::translate ("Restoring backup..."))) << texts.joinIntoString ("|");
        if (languageTag() == "ja")
        {
            EXPECT_FALSE (texts.contains ("Restoring backup...")) << texts.joinIntoString ("|");
        }

        world.device.setByteRate (0.0);
        // The end of the restore and the closing of its message are waited for separately, since
        // the message may outlast the last patch by a moment. The failure list is read only after
        // both.
        ASSERT_TRUE (pumpUntil ([&] { return !pool.isRestoringBackup(); }, 60000));
        EXPECT_TRUE (pumpUntil ([&] { return pool.getRestoreMessage() == nullptr; }))
            << "its owner closes it";
        EXPECT_TRUE (pool.getLastRestoreFailures().empty());
        ASSERT_TRUE (world.device.waitForIdle());
        pumpFor (100);

        // The backup group's menu (Copy to Device, Delete, Undo, Properties...): Up from none
        // chosen picks the last item, "Properties...".
        findBackup();
        // The search's answer is left unused just above. The pointer it sets is what counts, and
        // it must be valid before its position is asked for.
        ASSERT_NE (backup, nullptr);
        const auto at = backup->getItemPosition (true).withHeight (backup->getItemHeight()).getCentre();
        AppDriver::clickAt (pool.getTreeView(), at, true);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
            << "the group's menu";
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_TRUE (pumpUntil ([menu] { return menu->isShowing(); }));
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::upKey));
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        const auto title = juce::translate ("Patch Group Properties");
        ASSERT_TRUE (pumpUntil ([&] { return DesktopHelper::findDialog (title) != nullptr; }))
            << "Patch Group Properties";
        auto* dialog = DesktopHelper::findDialog (title);
        pumpFor (100);
        // Found a second time because the pump in between gives the window time to draw but also
        // time to go away.
        dialog = DesktopHelper::findDialog (title);
        ASSERT_NE (dialog, nullptr);
        const auto shot = AppDriver::snapshot (*dialog, "app-" + languageTag() + "-patch-group-properties");
        expectDrawnDialog (shot, *dialog, "Patch Group Properties");
        expectTitleInLanguage (*dialog, "Patch Group Properties");
        AppDriver::pressIn (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&] { return DesktopHelper::findDialog (title) == nullptr; }));
    }

    /** The IR page with a WAV from the desktop dropped into its IR Pool, the pool saved; the IR's
        menu item "Rename" opens "Rename IR", closed by Cancel with the name kept. */
    void irPoolShots()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        world.plug();
        ASSERT_TRUE (waitForConnected());
        auto& bar = AppDriver::content().getNavBar();
        // The tab must be both visible and enabled: a device without IR slots offers no IR page to
        // open.
        ASSERT_TRUE (
            pumpUntil ([&] { return bar.getIrTab().isShowing() && bar.getIrTab().isEnabled(); }, 10000));
        openPage (NavBarComponent::irPage);
        auto& page = *dynamic_cast<IRPageComponent*> (AppDriver::content().getPage (NavBarComponent::irPage));
        // Four rows are expected, the 2 factory slots followed by the 2 user ones.
        ASSERT_TRUE (
            pumpUntil ([&] { return page.getList().getRows().size() == AppWorld::irSlotCount; }, 10000));
        ASSERT_TRUE (world.device.waitForIdle());

        // A WAV on the desktop, dropped by the window system onto the pool's tree.
        std::vector<uint8_t> bytes (2000);
        // An array rather than a string, since the four zero bytes in the middle would end a
        // string early. RIFF, the zeros, WAVE and "fmt " make up the 16 bytes copied, and the
        // remaining 1984 bytes of the file stay zero.
        const char header[] = "RIFF\0\0\0\0WAVEfmt ";
        std::copy (header, header + 16, bytes.begin());
        const auto desktop = world.userRoot().getChildFile ("Desktop");
        ASSERT_TRUE (desktop.createDirectory());
        const auto file = desktop.getChildFile ("Room Cab.wav");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        auto& pool = page.getPool();
        auto& tree = pool.getTreeView();
        auto* peer = tree.getPeer();
        ASSERT_NE (peer, nullptr);
        juce::ComponentPeer::DragInfo info;
        info.files.add (file.getFullPathName());
        // The drop goes to the middle of the tree, converted to the window's coordinates as for
        // the patch list.
        info.position = peer->getComponent().getLocalPoint (&tree, tree.getLocalBounds().getCentre());
        peer->handleDragMove (info);
        pumpFor (50);
        peer->handleDragDrop (info);
        ASSERT_TRUE (pumpUntil ([&] { return pool.getRootNode().getNumChildren() > 0; }, 10000))
            << "the pool takes the file";
        pumpFor (100);

        const auto shown = AppDriver::snapshot (pool, "app-" + languageTag() + "-ir-pool");
        EXPECT_EQ (shown.getBounds(), pool.getLocalBounds());
        EXPECT_GT (pool.getWidth(), 100);
        EXPECT_TRUE (pool.isShowing());
        // The IR's row is drawn: some of its pixels differ from the pool's ground below the rows.
        ASSERT_NE (pool.getRootItem(), nullptr);
        ASSERT_GT (tree.getNumRowsInTree(), 0);
        // With a single IR in the pool, its row is the last one shown, below the rows of its
        // parents.
        auto* item = tree.getItemOnRow (tree.getNumRowsInTree() - 1);
        ASSERT_NE (item, nullptr);
        // The picture is of the whole pool while the item's position is relative to the tree, so
        // the row has to be moved into the pool's coordinates before pixels are read.
        const auto rowArea =
            pool.getLocalArea (&tree, item->getItemPosition (true).withHeight (item->getItemHeight()));
        // Taken 4 pixels above the bottom edge at half the width. This works as the ground colour
        // as long as the rows don't reach down that far.
        const auto ground = shown.getPixelAt (pool.getWidth() / 2, pool.getHeight() - 4);
        int inked = 0;
        // Reads a single line of pixels across the middle of the row. Letters crossing it leave
        // more than 5 pixels unlike the ground, whereas an undrawn row leaves none.
        for (int x = rowArea.getX(); x < rowArea.getRight(); ++x)
            inked += AppPictureChecks::coloursNear (shown.getPixelAt (x, rowArea.getCentreY()), ground, 12)
                         ? 0
                         : 1;
        EXPECT_GT (inked, 5) << "the IR's row";
        if (languageTag() == "ja")
        {
            EXPECT_NE (juce::translate ("IR Pool"), "IR Pool");
        }

        // The IR's menu: Rename, Delete, Undo.
        const auto before = pool.getRootNode().toXmlString();
        // Cut to the item's own height, as for the backup group. The same point is clicked twice,
        // first to select the IR and then to open its menu.
        const auto at = item->getItemPosition (true).withHeight (item->getItemHeight()).getCentre();
        AppDriver::clickAt (tree, at);
        AppDriver::clickAt (tree, at, true);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
            << "the IR's menu";
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_TRUE (pumpUntil ([menu] { return menu->isShowing(); }));
        // One Down from no highlight reaches the first item, "Rename".
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::downKey));
        AppDriver::pressIn (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil (
            [&] { return pool.getRenameWindow() != nullptr && pool.getRenameWindow()->isShowing(); }))
            << "Rename IR opens";
        pumpFor (100);
        // Fetched after the pump, since the pool sets its rename window back to null when it
        // closes.
        auto* window = pool.getRenameWindow();
        ASSERT_NE (window, nullptr);
        const auto image = AppDriver::snapshot (*window, "app-" + languageTag() + "-ir-rename");
        expectDrawnDialog (image, *window, "Rename IR");
        expectTitleInLanguage (*window, "Rename IR");
        const auto texts = DesktopHelper::textsOf (*window);
        if (languageTag() == "ja")
            for (auto* english : { "Rename IR", "Name", "Cancel" })
            {
                // Whole entries are compared, so "Name" fails only where a label is exactly that
                // word, not where a longer text contains it.
                EXPECT_FALSE (texts.contains (english)) << english << " in " << texts.joinIntoString ("|");
            }
        auto* cancel = findButton (*window, juce::translate ("Cancel"));
        ASSERT_NE (cancel, nullptr);
        AppDriver::click (*cancel);
        EXPECT_TRUE (pumpUntil ([&] { return pool.getRenameWindow() == nullptr; }));
        // Comparing the whole tree as XML covers every IR and group in the pool, not just the name
        // of the one that was opened.
        EXPECT_EQ (pool.getRootNode().toXmlString(), before) << "Cancel changes nothing";
    }

    /** A double click on an effect row's name opens "Effect Properties"; Escape closes it. */
    void effectPropertiesShot()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        world.plug();
        ASSERT_TRUE (waitForConnected());
        auto& list = effectPage().getEffectList();
        // Row 0 is double-clicked below, so the list must have at least one row by then.
        ASSERT_TRUE (pumpUntil ([&] { return !list.getRows().empty(); }, 10000));
        ASSERT_TRUE (world.device.waitForIdle());
        pumpFor (100);
        AppDriver::doubleClickAt (
            list, list.getCellPosition (EffectListComponent::effectColumn, 0, true).getCentre());
        const auto title = juce::translate ("Effect Properties");
        ASSERT_TRUE (pumpUntil ([&] { return DesktopHelper::findDialog (title) != nullptr; }))
            << "Effect Properties";
        auto* dialog = DesktopHelper::findDialog (title);
        const auto image = AppDriver::snapshot (*dialog, "app-" + languageTag() + "-effect-properties");
        expectDrawnDialog (image, *dialog, "Effect Properties");
        expectTitleInLanguage (*dialog, "Effect Properties");
        pumpFor (50);
        // The window is looked up again after the pump, and the key is sent only if it is still
        // there. Either way the wait below must find it closed.
        if (auto* open = DesktopHelper::findDialog (title))
            AppDriver::pressIn (*open, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&] { return DesktopHelper::findDialog (title) == nullptr; }));
    }

    // Opens the window from the menu bar, not from a page. The device id is checked first, because
    // the item belongs to the emulating unit's menu and a wrong device would otherwise show up
    // only as a dialog that doesn't come.
    void deviceSettingsShot()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        world.plug();
        ASSERT_TRUE (waitForConnected());
        ASSERT_EQ (controller.getDeviceId(), MainWindow::emulatingDeviceId);
        pickMenuItem (0, 1);
        const auto title = juce::translate ("Device Settings");
        ASSERT_TRUE (pumpUntil ([&] { return DesktopHelper::findDialog (title) != nullptr; }))
            << "Device Settings";
        auto* dialog = DesktopHelper::findDialog (title);
        pumpFor (100);
        dialog = DesktopHelper::findDialog (title);
        ASSERT_NE (dialog, nullptr);
        const auto image = AppDriver::snapshot (*dialog, "app-" + languageTag() + "-device-settings");
        expectDrawnDialog (image, *dialog, "Device Settings");
        expectTitleInLanguage (*dialog, "Device Settings");
        AppDriver::pressIn (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&] { return DesktopHelper::findDialog (title) == nullptr; }));
    }

    // Under the same condition as patchPage(): the page must exist, since the cast is dereferenced
    // unchecked. Callers ask again each time and keep no reference across waits.
    EditorPageComponent& editorPage()
    {
        return *dynamic_cast<EditorPageComponent*> (
            AppDriver::content().getPage (NavBarComponent::editorPage));
    }

    /** Checks a shot taken by ShotWhenShown: its picture, its title in the language, and in Japanese
        none of the English texts given. */
    static void expectShot (const ShotWhenShown& shot, const char* englishTitle,
                            std::initializer_list<const char*> englishTexts)
    {
        // Works on the stored copies alone, as the window has been closed by then. It applies the
        // same lower limits of 200 and 60 pixels as expectDrawnDialog but reads no pixels.
        EXPECT_EQ (shot.image.getBounds(), shot.windowBounds) << englishTitle;
        EXPECT_GT (shot.image.getWidth(), 200) << englishTitle;
        EXPECT_GT (shot.image.getHeight(), 60) << englishTitle;
        EXPECT_EQ (shot.windowName, juce::translate (englishTitle));
        if (languageTag() != "ja")
            return;
        // Shows that the table really has an entry: the comparison above would hold for an
        // untranslated title too.
        EXPECT_NE (shot.windowName, juce::String (englishTitle));
        for (auto* text : englishTexts)
        {
            EXPECT_FALSE (shot.texts.contains (text)) << text << " in " << shot.texts.joinIntoString ("|");
        }
    }

    /** The editor page on the device's patch: a pedal's type opens "Effect Type List" (closed by
        Escape), then an edit and SAVE open "Save Changes" (closed by Cancel, nothing saved). */
    void editorDialogShots()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        world.plug();
        ASSERT_TRUE (waitForConnected());
        ASSERT_TRUE (pumpUntil ([] { return AppDriver::content().getNavBar().getEditorTab().isEnabled(); }));
        openPage (NavBarComponent::editorPage);
        // The first pedal is taken with front() below, which is only allowed once the list isn't
        // empty.
        ASSERT_TRUE (pumpUntil ([&] { return !editorPage().getPedals().empty(); }, 10000));
        ASSERT_TRUE (world.device.waitForIdle());
        pumpFor (100);

        auto* type = editorPage().getPedals().front()->getTypeButton();
        ASSERT_NE (type, nullptr);
        {
            // No button text is given, so the dialog is closed with Escape. The inner block
            // destroys this object, and with it its timer, before the one for "Save Changes" is
            // built.
            ShotWhenShown shot (juce::translate ("Effect Type List"),
                                "app-" + languageTag() + "-effect-type-list", {});
            AppDriver::click (*type);
            ASSERT_TRUE (pumpUntil ([&] { return shot.isDone(); }, 10000)) << "Effect Type List opens";
            expectShot (shot, "Effect Type List", { "Effect Type List" });
            EXPECT_TRUE (pumpUntil (
                [] { return DesktopHelper::findDialog (juce::translate ("Effect Type List")) == nullptr; }));
        }

        auto& knob = editorPage().getLevelKnob();
        const auto centre = knob.getLocalBounds().getCentre();
        // Pulls 40 pixels straight up, for example from (30, 30) to (30, -10), which leaves the
        // knob's bounds but stays one drag. The edit it makes is what gives SAVE something to ask
        // about.
        AppDriver::dragFrom (knob, centre, centre - juce::Point<int> (0, 40));
        ASSERT_TRUE (pumpUntil ([&] { return editorPage().getSaveState(); }, 5000)) << "an edit to save";
        {
            ShotWhenShown shot (juce::translate ("Save Changes"), "app-" + languageTag() + "-save-changes",
                                juce::translate ("Cancel"));
            AppDriver::click (editorPage().getSaveButton());
            ASSERT_TRUE (pumpUntil ([&] { return shot.isDone(); }, 10000)) << "Save Changes opens";
            expectShot (shot, "Save Changes", { "Save Changes", "Cancel" });
            EXPECT_TRUE (shot.buttonFound) << "Cancel";
            EXPECT_TRUE (pumpUntil (
                [] { return DesktopHelper::findDialog (juce::translate ("Save Changes")) == nullptr; }));
        }
        ASSERT_TRUE (world.device.waitForIdle());
        // Checked only after the device has gone idle, so that a save still on its way would be
        // seen. The savedSlots list is used rather than writtenSlots because the question here is
        // whether a patch was stored.
        EXPECT_TRUE (world.model.patches().savedSlots().empty()) << "Cancel saves nothing";
    }
};
} // namespace

// The test's name picks its world through AppWorld::setupFor: "Embedded" gives the embedded
// device, and without "Japanese" the language stays "en". Renaming a test can therefore change the
// device and the language it runs with.
TEST_F (DialogShots, EmbeddedEditorDialogsInEnglish)
{
    editorDialogShots();
    endByQuitKey();
}

// The body is the same as the English one. The word "Japanese" in the name changes the language
// setting, and from that follow the picture names and the extra checks.
TEST_F (DialogShots, EmbeddedEditorDialogsInJapanese)
{
    editorDialogShots();
    endByQuitKey();
}

// "IR" in the name gives the embedded device its IR slots, without which the wait for the IR tab
// would fail.
TEST_F (DialogShots, IRPoolAndRenameInEnglish)
{
    irPoolShots();
    endByQuitKey();
}

TEST_F (DialogShots, IRPoolAndRenameInJapanese)
{
    irPoolShots();
    endByQuitKey();
}

// "Effects" in the name selects the effect-page device, whose list supplies the row that is
// double-clicked.
TEST_F (DialogShots, EffectsPropertiesWindowInEnglish)
{
    effectPropertiesShot();
    endByQuitKey();
}

TEST_F (DialogShots, EffectsPropertiesWindowInJapanese)
{
    effectPropertiesShot();
    endByQuitKey();
}

// The emulating unit's Edit menu: Undo (off away from the patch page), "Device Settings...", ...
TEST_F (DialogShots, EmulationDeviceSettingsInEnglish)
{
    deviceSettingsShot();
    endByQuitKey();
}

TEST_F (DialogShots, EmulationDeviceSettingsInJapanese)
{
    deviceSettingsShot();
    endByQuitKey();
}

// One launch covers three windows, because the import and the group's properties both build on the
// backup made at its start.
TEST_F (DialogShots, EmbeddedImportRestoreAndGroupPropertiesInEnglish)
{
    restoringBackupShot();
    endByQuitKey();
}

TEST_F (DialogShots, EmbeddedImportRestoreAndGroupPropertiesInJapanese)
{
    restoringBackupShot();
    endByQuitKey();
}

// "Firmware" in the name makes the server offer the newer version. Without it the updater would
// not open after plugging in.
TEST_F (DialogShots, FirmwareUpdaterWindowInEnglish)
{
    firmwareUpdaterShot();
    endByQuitKey();
}

TEST_F (DialogShots, FirmwareUpdaterWindowInJapanese)
{
    firmwareUpdaterShot();
    endByQuitKey();
}

TEST_F (DialogShots, OfflineNoConnectionInJapanese)
{
    auto& bar = AppDriver::content().getNavBar();
    // Nothing is plugged in or clicked here: the world starts with the device connected, the
    // server refusing and the lists in the cache, so the box comes up by itself.
    ASSERT_TRUE (pumpUntil ([&] { return bar.isNoConnectionOpen(); }, 20000)) << "No Connection";
    const auto title = juce::translate ("No Connection");
    // Makes sure the table is in use before "ja" is written into the picture's name below.
    EXPECT_NE (title, "No Connection");
    // Taken at once: the device's connect closes every modal box, this one too.
    auto* dialog = DesktopHelper::findDialog (title);
    ASSERT_NE (dialog, nullptr);
    const auto image = AppDriver::snapshot (*dialog, "app-ja-no-connection");
    expectDrawnDialog (image, *dialog, "No Connection");
    expectTitleInLanguage (*dialog, "No Connection");
    const auto texts = DesktopHelper::textsOf (*dialog);
    EXPECT_FALSE (texts.contains ("No Connection")) << texts.joinIntoString ("|");

    MouseClickWhenShown answer (title, juce::translate ("OK"));
    // Ends on either outcome, since the box may be closed by the device's connect before the click
    // gets to it. The next wait then requires that it is really gone.
    EXPECT_TRUE (pumpUntil ([&] { return answer.hasClicked() || !bar.isNoConnectionOpen(); }));
    EXPECT_TRUE (pumpUntil ([&] { return !bar.isNoConnectionOpen(); }));
    // The connection has to succeed without the server, from the cached lists alone.
    ASSERT_TRUE (waitForConnected());
    endByCloseButton();
}

TEST_F (DialogShots, EmbeddedPatchPropertiesInEnglish)
{
    patchPropertiesShot();
    endByQuitKey();
}

TEST_F (DialogShots, EmbeddedPatchPropertiesInJapanese)
{
    patchPropertiesShot();
    endByQuitKey();
}
