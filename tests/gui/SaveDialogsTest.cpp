// The save dialog (stepping through the device's slots, saving into the one shown, never beyond the
// list as it is now) and the patch group dialog (one undoable rename, the file-name filter).

#include "DialogHost.h"
#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "app/dialogs/PatchGroupPropertiesComponent.h"
#include "app/dialogs/SavePatchDialogComponent.h"
#include "support/FakePatchSaving.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using Calls = std::vector<std::string>;

// Installs the application's look before any dialog is built, and clears what a test leaves modal
// before the next one starts.
class DialogTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        // Cancelling a modal component finishes through the message queue, so the loop must run
        // for a moment before the base class tears down.
        pumpFor (20);
        MessageThreadTest::TearDown();
    }
};

using SaveDialogTest = DialogTest;
using GroupDialogTest = DialogTest;

/** Whether Next, Prev and OK are all enabled (true) or all disabled (false). */
::testing::AssertionResult stepsAndOkEnabled (SavePatchDialogComponent& dialog, bool enabled)
{
    // All three are read first, so that a mixed state can be reported in full. A mixed state fails
    // for true and for false alike, so a failure for one value does not mean the other holds.
    const bool states[] = { dialog.getNextButton().isEnabled(), dialog.getPrevButton().isEnabled(),
                            dialog.getOkButton().isEnabled() };
    for (bool state : states)
        if (state != enabled)
            return ::testing::AssertionFailure()
                   << "Next " << states[0] << ", Prev " << states[1] << ", OK " << states[2];
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (SaveDialogTest, StepsWrapRoundThePatchList)
{
    FakePatchSaving saving;
    saving.setPatches (200);

    struct Case
    {
        uint32_t source;
        const char* button;
        int presses;
        int destination;
    };
    // With 200 patches the slots run from 0 to 199. From 198, three times Next goes 199, 0, 1;
    // from 1, three times Prev goes 0, 199, 198.
    const Case cases[] = {
        { 199, "Next", 1, 0 }, { 0, "Prev", 1, 199 }, { 5, "Next", 3, 8 },
        { 5, "Prev", 2, 3 },   { 198, "Next", 3, 1 }, { 1, "Prev", 3, 198 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " from " + juce::String (c.source));
        SavePatchDialogComponent dialog (saving, c.source);
        EXPECT_EQ (dialog.getDestinationSlot(), (int) c.source);
        auto& button = juce::String (c.button) == "Next" ? (juce::Button&) dialog.getNextButton()
                                                         : (juce::Button&) dialog.getPrevButton();
        // Calls the handler directly, so each step takes effect at once without a message loop.
        for (int i = 0; i < c.presses; ++i)
            dialog.buttonClicked (&button);
        EXPECT_EQ (dialog.getDestinationSlot(), c.destination);
        EXPECT_EQ (dialog.getSourceSlot(), c.source);
    }
    // Stepping moves the destination in the dialog only; nothing may go out before OK or Return.
    EXPECT_TRUE (saving.calls().empty());
}

TEST_F (SaveDialogTest, ReturnSavesIntoTheShownSlotEscapeSendsNothing)
{
    FakePatchSaving saving;
    saving.setPatches (200);

    {
        // The braces end this dialog and its host before the second pair is made. Within them the
        // host is declared later and so goes first, while its dialog still exists.
        SavePatchDialogComponent dialog (saving, 5);
        DialogHost host (dialog, "Save Changes", 352, 124);
        // triggerClick posts the click to the message queue, so the wait below lets both arrive, 5
        // to 6 to 7, before Return is pressed.
        dialog.getNextButton().triggerClick();
        dialog.getNextButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&dialog] { return dialog.getDestinationSlot() == 7; }));

        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        // The host's result stays -1 until the dialog closes; after that 1 means accepted and 0
        // cancelled.
        ASSERT_TRUE (pumpUntil ([&host] { return host.getResult() != -1; }));
        EXPECT_EQ (host.getResult(), 1);
        EXPECT_EQ (saving.calls(), (Calls{ "Save 1 7", "Save 2 7" }));
    }

    {
        SavePatchDialogComponent dialog (saving, 5);
        DialogHost host (dialog, "Save Changes", 352, 124);
        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_TRUE (pumpUntil ([&host] { return host.getResult() != -1; }));
        EXPECT_EQ (host.getResult(), 0);
        // The recorder is shared with the first block, so the two calls made there are still
        // counted.
        EXPECT_EQ (saving.calls().size(), 2u) << "Escape sends nothing";
    }
}

TEST_F (SaveDialogTest, WithoutPatchesNothingIsSavedWhateverIsClicked)
{
    FakePatchSaving saving;
    // Slot 0 does not exist in an empty list, so the dialog opens with no valid slot.
    SavePatchDialogComponent dialog (saving, 0);
    DialogHost host (dialog, "Save Changes", 352, 124);
    EXPECT_TRUE (stepsAndOkEnabled (dialog, false));

    // Straight to the handler too, as a click that slipped past a disabled button would come.
    for (juce::Button* button :
         { (juce::Button*) &dialog.getPrevButton(), (juce::Button*) &dialog.getNextButton(),
           (juce::Button*) &dialog.getOkButton() })
    {
        button->triggerClick();
        dialog.buttonClicked (button);
    }
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // There is no event to wait for when nothing should happen, so a fixed time gives the queued
    // clicks the chance to arrive.
    pumpFor (50);

    EXPECT_EQ (dialog.getDestinationSlot(), 0) << "Prev must not make it -1, the editing index";
    EXPECT_TRUE (saving.calls().empty());
    EXPECT_EQ (host.getResult(), -1) << "the dialog stays open";

    dialog.getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&host] { return host.getResult() != -1; }));
    EXPECT_EQ (host.getResult(), 0);
}

TEST_F (SaveDialogTest, AListShrinkingWhileOpenIsNeverReadBeyond)
{
    FakePatchSaving saving;
    saving.setPatches (10);
    // Slot 9 is the last of ten, so any shrinking puts it out of range.
    SavePatchDialogComponent dialog (saving, 9);
    dialog.setSize (352, 124);
    // The destination and source names share one row of the dialog, at the places LayoutAndLook
    // checks.
    const juce::Rectangle<int> destinationName (195, 43, 105, 15);
    const juce::Rectangle<int> sourceName (32, 43, 105, 15);

    auto image = renderComponent (dialog);
    EXPECT_FALSE (inkBounds (image, destinationName, shellBackground).isEmpty());
    EXPECT_TRUE (stepsAndOkEnabled (dialog, true));

    // Only slots 0 to 2 exist now, while both sides of the dialog still stand at 9. Painting must
    // leave the names out, and the buttons follow through the message loop, hence the wait.
    saving.setPatches (3);
    image = renderComponent (dialog);
    EXPECT_TRUE (inkBounds (image, destinationName, shellBackground).isEmpty()) << "no name beyond the list";
    EXPECT_TRUE (inkBounds (image, sourceName, shellBackground).isEmpty());
    ASSERT_TRUE (pumpUntil ([&dialog] { return stepsAndOkEnabled (dialog, false); }))
        << "the buttons follow the paint";

    // A click checks the list as it is now, whatever the buttons showed.
    saving.setPatches (0);
    for (juce::Button* button :
         { (juce::Button*) &dialog.getOkButton(), (juce::Button*) &dialog.getNextButton(),
           (juce::Button*) &dialog.getPrevButton() })
        dialog.buttonClicked (button);
    EXPECT_TRUE (saving.calls().empty());
    // The slot is neither stepped nor clamped to the shorter list.
    EXPECT_EQ (dialog.getDestinationSlot(), 9);

    // Slot 9 is back in range, so after the next paint OK saves there again with no new step.
    saving.setPatches (10);
    renderComponent (dialog);
    ASSERT_TRUE (pumpUntil ([&dialog] { return stepsAndOkEnabled (dialog, true); }));
    dialog.buttonClicked (&dialog.getOkButton());
    EXPECT_EQ (saving.calls(), (Calls{ "Save 1 9", "Save 2 9" }));
}

TEST_F (SaveDialogTest, NamesThatAreNoUtf8AreShownSafely)
{
    FakePatchSaving saving;
    saving.setPatches (2);
    // Ends after two bytes of a three-byte UTF-8 sequence.
    saving.setName (0, "Cut\xe3\x81");
    // 0xff and 0xfe occur in no UTF-8 text, and 0xc3 opens a two-byte sequence whose second byte
    // never comes.
    saving.setName (1, "\xff\xfe\xc3");
    SavePatchDialogComponent dialog (saving, 0);
    dialog.setSize (352, 124);
    // Moves the destination to slot 1, so one drawing covers both names: slot 0 at the source,
    // slot 1 at the destination.
    dialog.buttonClicked (&dialog.getNextButton());

    const auto image = renderComponent (dialog);
    EXPECT_FALSE (inkBounds (image, { 32, 43, 105, 15 }, shellBackground).isEmpty());
    EXPECT_FALSE (inkBounds (image, { 195, 43, 105, 15 }, shellBackground).isEmpty());
}

TEST_F (SaveDialogTest, LayoutAndLook)
{
    FakePatchSaving saving;
    saving.setPatches (200);
    SavePatchDialogComponent dialog (saving, 12);
    dialog.setSize (352, 124);
    dialog.buttonClicked (&dialog.getNextButton());

    EXPECT_EQ (dialog.getNextButton().getBounds(), juce::Rectangle<int> (310, 48, 10, 6));
    EXPECT_EQ (dialog.getPrevButton().getBounds(), juce::Rectangle<int> (310, 32, 10, 6));
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (108, 82, 44, 26));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (198, 82, 80, 26));
    EXPECT_EQ (dialog.getNextButton().getButtonText(), "Next");
    EXPECT_EQ (dialog.getPrevButton().getButtonText(), "Prev");

    // The magenta ground shows through wherever the dialog does not paint itself, so the corner
    // check below tells whether it fills its background.
    const auto image = renderComponent (dialog, juce::Colours::magenta);
    saveForPeople (image, "save_changes_dialog");
    EXPECT_TRUE (coloursNear (image.getPixelAt (4, 4), shellBackground));
    for (const auto& box :
         { juce::Rectangle<int> (32, 28, 105, 15), juce::Rectangle<int> (32, 43, 105, 15),
           juce::Rectangle<int> (195, 28, 105, 15), juce::Rectangle<int> (195, 43, 105, 15) })
    {
        SCOPED_TRACE (box.toString());
        // The boxes are 105 wide: trimming 85 keeps the right 20 pixels, which must hold ink, and
        // the first 12 must not.
        EXPECT_GT (countPixelsNear (image, box, juce::Colours::white, 40), 0);
        // Right-aligned: the box's far right holds text, its left end none (the texts are short).
        EXPECT_FALSE (inkBounds (image, box.withTrimmedLeft (85), shellBackground).isEmpty());
        EXPECT_TRUE (inkBounds (image, box.withWidth (12), shellBackground).isEmpty());
    }
    EXPECT_GT (countPixelsNear (image, { 155, 32, 35, 25 }, juce::Colour (213, 225, 228), 30), 20)
        << "the arrow";
    // The strip, 22 high, runs from Prev's top at 32 to Next's bottom at 54, so it takes in both
    // buttons.
    EXPECT_GT (countPixelsNear (image, { 310, 32, 10, 22 }, juce::Colour (225, 248, 255), 40), 4)
        << "Next and Prev";
}

TEST_F (GroupDialogTest, OkRenamesAsOneUndoStepOnlyWhenChanged)
{
    struct Case
    {
        const char* what;
        const char* typed; // null: left as it was
        bool renamed;
    };
    // Only a result that differs from the old name, letter case included, counts as a rename. An
    // empty name is accepted as one too.
    const Case cases[] = {
        { "unchanged", nullptr, false },
        { "the same name typed again", "Live Set", false },
        { "another case", "live set", true },
        { "a new name", "Studio", true },
        { "emptied", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree group ("Group");
        group.setProperty ("name", "Live Set", nullptr);
        // createCopy is deep; plain assignment would share the node, and the comparisons below
        // could never fail.
        const auto before = group.createCopy();
        juce::UndoManager undo;

        PatchGroupPropertiesComponent dialog (&group, &undo);
        DialogHost host (dialog, "Patch Group Properties", 352, 176);
        if (c.typed != nullptr)
            dialog.getNameEditor().setText (c.typed);
        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        ASSERT_TRUE (pumpUntil ([&host] { return host.getResult() != -1; }));
        // OK closes with 1 whether or not anything was renamed.
        EXPECT_EQ (host.getResult(), 1);

        EXPECT_EQ (undo.canUndo(), c.renamed);
        if (!c.renamed)
        {
            EXPECT_TRUE (group.isEquivalentTo (before));
            continue;
        }
        EXPECT_EQ (group["name"].toString(), c.typed);
        // One undo must restore the whole tree and leave nothing more to undo, which shows that
        // the dialog made a single transaction.
        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (group.isEquivalentTo (before));
        EXPECT_FALSE (undo.canUndo()) << "one step";
    }
}

TEST_F (GroupDialogTest, CancelAndEscapeChangeNothing)
{
    for (bool escape : { false, true })
    {
        juce::ValueTree group ("Group");
        group.setProperty ("name", "Live Set", nullptr);
        juce::UndoManager undo;
        PatchGroupPropertiesComponent dialog (&group, &undo);
        DialogHost host (dialog, "Patch Group Properties", 352, 176);
        // The new text stays in the editor until OK; the tree must not see it.
        dialog.getNameEditor().setText ("Studio");
        if (escape)
            EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            dialog.getCancelButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&host] { return host.getResult() != -1; }));
        EXPECT_EQ (host.getResult(), 0);
        EXPECT_EQ (group["name"].toString(), "Live Set");
        EXPECT_FALSE (undo.canUndo());
    }
}

TEST_F (GroupDialogTest, NameFilterKeepsLettersAndSpacesDropsTheNine)
{
    juce::ValueTree group ("Group");
    // The group has no name, so the editor starts empty and the result below is the inserted text
    // alone.
    PatchGroupPropertiesComponent dialog (&group, nullptr);
    const auto eAcute = juce::String::fromUTF8 ("\xc3\xa9");

    // insertTextAtCaret passes through the editor's input filter, as typing does; setText would
    // bypass it. The nine forbidden characters go and the spaces on either side of them stay,
    // hence two spaces before Set.
    dialog.getNameEditor().insertTextAtCaret ("Caf" + eAcute + " \\/:*?\"<>| Set");
    EXPECT_EQ (dialog.getNameEditor().getText(), "Caf" + eAcute + "  Set");
}

TEST_F (GroupDialogTest, RowsByTheDeviceProperty)
{
    for (bool withDevice : { false, true })
    {
        SCOPED_TRACE (withDevice ? "with a device" : "without a device");
        juce::ValueTree group ("Group");
        group.setProperty ("name", "Backup 2026-12-26", nullptr);
        if (withDevice)
            group.setProperty ("device", "RKV-9", nullptr);
        for (int i = 0; i < 3; ++i)
            group.appendChild (juce::ValueTree ("Patch"), nullptr);

        PatchGroupPropertiesComponent dialog (&group, nullptr);
        dialog.setSize (352, 176);
        EXPECT_EQ (dialog.getCountValue().getText(), "3");
        EXPECT_EQ (dialog.getNameEditor().getText(), "Backup 2026-12-26");
        // The device value exists in both cases but becomes a child of the dialog only when the
        // group has a device property.
        EXPECT_EQ (dialog.getDeviceValue().getParentComponent() == &dialog, withDevice);
        EXPECT_EQ (dialog.getNameEditor().getBounds(), juce::Rectangle<int> (108, 21, 208, 26));
        EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (108, 134, 44, 26));
        EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (198, 134, 80, 26));

        const auto image = renderComponent (dialog, juce::Colours::magenta);
        saveForPeople (image, withDevice ? "patch_group_properties_device" : "patch_group_properties");
        const juce::Rectangle<int> deviceRow (6, 106, 310, 14);
        EXPECT_EQ (inkBounds (image, deviceRow, shellBackground).isEmpty(), !withDevice);
        EXPECT_GT (countPixelsNear (image, { 108, 66, 208, 14 }, juce::Colours::white, 40), 0) << "the count";
        EXPECT_GT (countPixelsNear (image, { 6, 26, 90, 14 }, juce::Colour (212, 236, 243), 50), 0)
            << "a caption";
    }
}

TEST_F (SaveDialogTest, JapaneseTextsButNextAndPrevStayEnglish)
{
    // Set before the dialog is built, so that its button texts are made in Japanese.
    ScopedLanguage language ("ja");
    // juce::translate returns its argument when there is no translation, so without this check the
    // Cancel comparison below would pass on an untranslated text.
    for (const char* text : { "Patch Properties", "Patch Name", "Comment", "Effect", "Save Changes", "PATCH",
                              "Patch Group Properties", "Group Name", "# Patches", "Device", "Cancel" })
        EXPECT_NE (juce::translate (text), juce::String (text)) << text;

    FakePatchSaving saving;
    saving.setPatches (3);
    SavePatchDialogComponent dialog (saving, 1);
    dialog.setSize (352, 124);
    EXPECT_EQ (dialog.getNextButton().getButtonText(), "Next");
    EXPECT_EQ (dialog.getPrevButton().getButtonText(), "Prev");
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), juce::translate ("Cancel"));
    saveForPeople (renderComponent (dialog), "save_changes_dialog_ja");
}
