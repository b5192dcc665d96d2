// Launch scenarios of the editor page against the embedded device: the LEVEL knob turned by the mouse
// reaches the device and turns SAVE orange; the edit saved into another slot through the save dialog.

#include "AppPictureChecks.h"
#include "AppScenario.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/dialogs/SavePatchDialogComponent.h"
#include "pages/editor/EditorPageComponent.h"
#include "pages/patch/PatchListComponent.h"

namespace
{
const juce::Colour saveOrange (247, 170, 103);

/** The open save dialog's content; null when none is open. */
SavePatchDialogComponent* openSaveDialog()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (modal->getModalComponent (i)))
            if (auto* content = dynamic_cast<SavePatchDialogComponent*> (window->getContentComponent()))
                return content;
    return nullptr;
}

/** Once the save dialog shows, steps its destination with Next the given times and clicks OK, each
    with the mouse on a tick of its own (the dialog may run a modal loop of its own). */
class SaveDialogAnswer : private juce::Timer
{
public:
    explicit SaveDialogAnswer (int nextClicks)
        : nexts (nextClicks)
    {
        startTimer (20);
    }
    ~SaveDialogAnswer() override { stopTimer(); }

    bool hasAnswered() const { return answered; }
    uint32_t sourceSlot = 0;
    int32_t destinationSlot = -1;

private:
    void timerCallback() override
    {
        auto* dialog = openSaveDialog();
        if (dialog == nullptr || !dialog->isShowing())
            return;
        sourceSlot = dialog->getSourceSlot();
        if (nexts > 0)
        {
            --nexts;
            AppDriver::click (dialog->getNextButton());
            return;
        }
        destinationSlot = dialog->getDestinationSlot();
        answered = true;
        stopTimer();
        AppDriver::click (dialog->getOkButton());
    }

    int nexts;
    bool answered = false;
};

class EditorLaunch : public AppScenario
{
protected:
    EditorPageComponent& editorPage()
    {
        return *dynamic_cast<EditorPageComponent*> (
            AppDriver::content().getPage (NavBarComponent::editorPage));
    }

    /** Connected, the editor page open on the device's patch with its pedal, the device idle and its
        record cleared. */
    void openEditor()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        world.plug();
        ASSERT_TRUE (waitForConnected());
        ASSERT_TRUE (pumpUntil ([] { return AppDriver::content().getNavBar().getEditorTab().isEnabled(); }));
        openPage (NavBarComponent::editorPage);
        ASSERT_TRUE (pumpUntil ([&] { return !editorPage().getPedals().empty(); }, 10000));
        ASSERT_TRUE (world.device.waitForIdle());
        // The patch to edit chosen in the page's list: what the edits are compared with from then on.
        auto& list = editorPage().getPatchList();
        ASSERT_TRUE (pumpUntil ([&] { return list.getRows().size() > (size_t) editedSlot; }));
        AppDriver::clickAt (
            list, list.getCellPosition (PatchListComponent::nameColumn, editedSlot, true).getCentre());
        ASSERT_TRUE (
            pumpUntil ([&] { return world.model.patches().currentPatch() == (uint32_t) editedSlot; }, 10000))
            << "the device plays the chosen patch";
        ASSERT_TRUE (pumpUntil ([&] { return list.getCurrentRow() == editedSlot; }, 10000));
        ASSERT_TRUE (world.device.waitForIdle());
        pumpFor (100);
        world.model.patches().clearParameterMessages();
        world.device.clearReceived();
    }

    /** Turns the LEVEL knob up by the mouse; the value it shows afterwards. */
    uint32_t turnTheLevelKnob()
    {
        auto& knob = editorPage().getLevelKnob();
        EXPECT_TRUE (knob.isShowing()) << "LEVEL shows";
        const auto before = knob.getValue();
        const auto centre = knob.getLocalBounds().getCentre();
        AppDriver::dragFrom (knob, centre, centre - juce::Point<int> (0, 40));
        EXPECT_GT (knob.getValue(), before) << "the knob turned";
        return (uint32_t) knob.getValue();
    }

    /** The patch level values the device received (the patch module's parameter 0), once idle. */
    std::vector<uint32_t> receivedLevels()
    {
        EXPECT_TRUE (world.device.waitForIdle());
        std::vector<uint32_t> values;
        for (const auto& m : world.model.patches().parameterMessages())
            if (m.module == patchModule && m.parameter == 0)
                values.push_back (m.value);
        return values;
    }

    static constexpr int editedSlot = 1;

    // The embedded device's patch module.
    static constexpr uint8_t patchModule = 100;

    /** Whether SAVE shows orange on the screen: its caption colour and pixels of it in its bounds. */
    bool saveShowsOrange (const juce::String& name)
    {
        auto& save = editorPage().getSaveButton();
        if (save.findColour (HSImageButton::normalCaptionColourId) != saveOrange)
            return false;
        auto* window = AppDriver::findMainWindow();
        const auto image = AppDriver::snapshot (*window, name);
        const auto area = window->getLocalArea (&save, save.getLocalBounds());
        int orange = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                orange += AppPictureChecks::coloursNear (image.getPixelAt (x, y), saveOrange, 20) ? 1 : 0;
        return orange > 10;
    }
};
} // namespace

TEST_F (EditorLaunch, EmbeddedLevelKnobTurnedByTheMouseReachesTheDeviceAndTurnsSaveOrange)
{
    openEditor();
    ASSERT_FALSE (editorPage().getSaveState());
    EXPECT_FALSE (saveShowsOrange ("app-en-editor-before-edit"));

    const auto value = turnTheLevelKnob();
    // The knob's last value is the last the device heard.
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto values = receivedLevels();
            return !values.empty() && values.back() == value;
        },
        5000))
        << "the device heard the knob";

    EXPECT_TRUE (pumpUntil ([&] { return editorPage().getSaveState(); }, 5000));
    EXPECT_TRUE (saveShowsOrange ("app-en-editor-edited"));
    EXPECT_TRUE (world.model.patches().savedSlots().empty()) << "nothing saved by itself";
    endByQuitKey();
}

TEST_F (EditorLaunch, EmbeddedEditSavedIntoAnotherSlotThroughTheSaveDialog)
{
    openEditor();
    const uint32_t source = editedSlot;
    turnTheLevelKnob();
    ASSERT_TRUE (pumpUntil ([&] { return editorPage().getSaveState(); }, 5000));

    {
        SaveDialogAnswer answer (1);
        AppDriver::click (editorPage().getSaveButton());
        ASSERT_TRUE (pumpUntil ([&] { return answer.hasAnswered(); }, 10000)) << "the save dialog";
        EXPECT_EQ (answer.sourceSlot, source);
        EXPECT_EQ (answer.destinationSlot, (int32_t) source + 1);
        EXPECT_TRUE (pumpUntil ([] { return openSaveDialog() == nullptr; }));
    }
    EXPECT_TRUE (pumpUntil ([&] { return !world.model.patches().savedSlots().empty(); }, 10000));
    EXPECT_EQ (world.model.patches().savedSlots(), std::vector<uint32_t>{ source + 1 });
    ASSERT_TRUE (world.device.waitForIdle());
    // The slot holds the device's edit buffer, which it now plays, and the list reads it back.
    EXPECT_EQ (world.model.patches().patchAt (source + 1),
               std::optional (world.model.patches().editBuffer()));
    EXPECT_EQ (world.model.patches().currentPatch(), source + 1);
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto patch = controller.getDevicePatch (source + 1);
            return patch.has_value() && juce::String (patch->name).trim() == "Patch 1";
        },
        10000))
        << "the list reads the saved slot back";
    EXPECT_TRUE (pumpUntil ([&] { return !editorPage().getSaveState(); }, 5000)) << "SAVE back to normal";
    AppDriver::snapshot (*AppDriver::findMainWindow(), "app-en-editor-saved");
    endByQuitItem();
}
