// The editor page against the real controller and the simulated device: what its controls send, and
// how it follows what the device reports.

#include "GuiTestHelpers.h"
#include "RealControllerFixture.h"
#include "app/MainWindow.h"
#include "app/dialogs/SavePatchDialogComponent.h"
#include "catalogue/effects/VfxEffect.h"
#include "constants/Timing.h"
#include "pages/editor/EditorPageComponent.h"
#include "support/FixtureBytes.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace
{
using ParameterMessage = DevicePatchMemory::ParameterMessage;

/** A button's click, which the button posts, run. */
void click (juce::Button& button)
{
    button.triggerClick();
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    pumpUntil ([&done] { return done; });
}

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

/** Once the save dialog is open, its OK (or Cancel) is clicked; runs inside the dialog's modal loop. */
void answerSaveDialogWhenOpen (bool ok)
{
    struct Answer : juce::Timer
    {
        bool ok = true;
        void timerCallback() override
        {
            if (auto* dialog = openSaveDialog())
            {
                stopTimer();
                (ok ? dialog->getOkButton() : dialog->getCancelButton()).triggerClick();
                delete this;
            }
        }
    };
    auto* answer = new Answer();
    answer->ok = ok;
    answer->startTimer (5);
}

/** Stands in for a component's cached image to count its repaints; paints the component as usual. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    RepaintCounter (juce::Component& owner, std::shared_ptr<std::atomic<int>> counter)
        : component (owner)
        , count (std::move (counter))
    {
    }
    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        ++*count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++*count;
        return true;
    }
    void releaseResources() override {}

private:
    juce::Component& component;
    std::shared_ptr<std::atomic<int>> count;
};

/** A left-button press on the knob, which starts its drag. */
void pressKnob (juce::Slider& knob)
{
    const auto t = juce::Time::getCurrentTime();
    knob.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 20.0f },
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, &knob, &knob, t, { 20.0f, 20.0f }, t, 1, false));
}

const std::string enterTuner = "F0 52 00 6E 64 0B F7";
const std::string leaveTuner = "F0 52 00 6E 64 0C F7";
} // namespace

class EditorPageDeviceTest : public RealControllerTest
{
protected:
    void SetUp() override
    {
        RealControllerTest::SetUp();
        MainWindow::installLookAndFeel();
        Timing::get().saveCheckMs = 20;
        Timing::get().autoSavePauseMs = 100;
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        page.reset();
        pumpFor (10);
        RealControllerTest::TearDown();
        Timing::get().reset();
    }

    /** Connected, with four one-slot units in the edit buffer, the editor page entered and shown on
        the editing patch, and the device's record cleared. */
    EditorPageComponent& open()
    {
        startServer();
        if (beforeConnect)
            beforeConnect();
        connectDevice();
        PatchBuilder patch;
        patch.name ("Four").generationMask (profile.generationMask);
        for (int i = 0; i < 4; ++i)
            patch.slot (DeviceProfiles::moduleEffectId, 1, { 5, 6 });
        model.patches().setEditBuffer (patch.bytes());
        // The edit buffer becomes the editing patch, then the one the edits are compared with.
        controller->Save (PatchSaving::SaveCommand::reloadEditBuffer, 0);
        controller->EnterEditorPage();

        auto& c = *controller;
        page = std::make_unique<EditorPageComponent> (
            EditorPageComponent::Controllers{ c, c, c, c, c, c, c, c, c }, [this] { return now; });
        page->setSize (1280, 700);
        // Built after the connect, it hears of it now.
        page->handleDeviceState();
        page->getPatchList().refreshRows();
        page->selectCurrentPatchInList (true);
        EXPECT_TRUE (pumpUntil ([this] { return page->getPedals().size() == 4; }))
            << page->getPedals().size();
        EXPECT_TRUE (device.waitForIdle());
        model.patches().clearParameterMessages();
        device.clearReceived();
        return *page;
    }

    /** The parameter messages the device received since the last clear, once it is idle. */
    std::vector<ParameterMessage> sent()
    {
        // A waited command goes after everything queued before it.
        CommandRequest identity;
        identity.commandId = 0x6;
        controller->executeCommand (identity);
        EXPECT_TRUE (device.waitForIdle());
        return model.patches().parameterMessages();
    }

    /** The parameter messages to the patch module with that parameter. */
    std::vector<uint32_t> sentValues (uint8_t module, uint8_t parameter)
    {
        std::vector<uint32_t> values;
        for (const auto& m : sent())
            if (m.module == module && m.parameter == parameter)
                values.push_back (m.value);
        return values;
    }

    /** Whether the device received these exact bytes. */
    bool receivedExactly (const std::string& hex)
    {
        EXPECT_TRUE (device.waitForIdle());
        const auto bytes = hexBytes (hex);
        for (const auto& message : device.received())
            if (message.bytes == bytes)
                return true;
        return false;
    }

    /** Run by open once the server is up, before the device connects. */
    std::function<void()> beforeConnect;
    juce::int64 now = 1000000;
    std::unique_ptr<EditorPageComponent> page;
};

TEST_F (EditorPageDeviceTest, TapsSendTheTempoInExactBytes)
{
    auto& p = open();
    click (p.getTapButton());
    now += 240;
    click (p.getTapButton());
    EXPECT_TRUE (receivedExactly ("F0 52 00 6E 64 03 00 0A 02 7A 01 00 00 00 F7"));
    EXPECT_EQ (p.getBpmLabel().getText(), "250 BPM");

    model.patches().clearParameterMessages();
    now += 1501;
    click (p.getTapButton());
    EXPECT_TRUE (sentValues (10, 2).empty());
}

TEST_F (EditorPageDeviceTest, TheTempoTypedIsSentOnlyInRange)
{
    auto& p = open();
    const auto tempo = (int) controller->getGlobalTempo();
    struct Case
    {
        const char* typed;
        juce::String shown;
        std::vector<uint32_t> sent;
    };
    const Case cases[] = { { "39", juce::String (tempo) + " BPM", {} },
                           { "abc", juce::String (tempo) + " BPM", {} },
                           { "120.6", "121 BPM", { 120 } } };
    for (const auto& c : cases)
    {
        model.patches().clearParameterMessages();
        p.getBpmLabel().setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (p.getBpmLabel().getText(), c.shown) << c.typed;
        EXPECT_EQ (sentValues (10, 2), c.sent) << c.typed;
    }
}

TEST_F (EditorPageDeviceTest, AKnobChangeTurnsSaveOrangeAndSaveOkStoresAndReadsBack)
{
    auto& p = open();
    ASSERT_FALSE (p.getSaveState());
    p.getPedals()[1]->getKnob (0).setValue (0.9, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return p.getSaveState(); }));
    EXPECT_EQ (p.getSaveButton().findColour (HSImageButton::normalCaptionColourId),
               juce::Colour (247, 170, 103));

    device.clearReceived();
    answerSaveDialogWhenOpen (true);
    click (p.getSaveButton());
    ASSERT_TRUE (pumpUntil ([] { return openSaveDialog() == nullptr; }));
    EXPECT_EQ (model.patches().savedSlots(), std::vector<uint32_t>{ 0 });

    // "Patch Save" (64 0D ...), then the edit buffer's dump (64 13).
    ASSERT_TRUE (device.waitForIdle());
    int save = -1, dump = -1, i = 0;
    for (const auto& message : device.received())
    {
        if (message.bytes.size() > 5 && message.bytes[4] == 0x64 && message.bytes[5] == 0x0D && save < 0)
            save = i;
        if (message.bytes.size() > 5 && message.bytes[4] == 0x64 && message.bytes[5] == 0x13 && save >= 0)
            dump = i;
        ++i;
    }
    EXPECT_GE (save, 0);
    EXPECT_GT (dump, save);
}

TEST_F (EditorPageDeviceTest, ClipWithUnsavedEditsAsksAndCancelLeavesItOff)
{
    auto& p = open();
    controller->SetGlobalParam (15, 0);
    p.getPedals()[0]->getKnob (0).setValue (0.9, juce::sendNotificationSync);
    ASSERT_TRUE (controller->isEditingPatchModified());

    answerSaveDialogWhenOpen (false);
    click (p.getClipButton());
    EXPECT_FALSE (p.getClipButton().getToggleState());
    EXPECT_EQ (p.getOverview().getMode(), EffectOverviewComponent::Normal);
    EXPECT_TRUE (model.patches().savedSlots().empty());
}

TEST_F (EditorPageDeviceTest, ChainEditsSendThePatchModulesAddDeleteAndMove)
{
    auto& p = open();
    struct Case
    {
        HSImageButton* mode;
        int position;
        uint8_t parameter;
        uint32_t value;
    };
    const Case cases[] = { { &p.getDeleteButton(), 1, 8, 0 }, { &p.getAddButton(), 0, 7, 0 } };
    for (const auto& c : cases)
    {
        model.patches().clearParameterMessages();
        const int before = p.getRebuildCount();
        click (*c.mode);
        p.effectUnitClicked (c.position);
        ASSERT_TRUE (pumpUntil ([&] { return !sentValues (10, c.parameter).empty(); })) << (int) c.parameter;
        EXPECT_EQ (sentValues (10, c.parameter), std::vector<uint32_t>{ c.value });
        // The device answers with its edit buffer: wait for that rebuild, which ends any mode.
        ASSERT_TRUE (pumpUntil ([&] { return p.getRebuildCount() > before; }));
    }

    // Units 1 to 3 of four one-slot units: (3 << 7) + 1.
    model.patches().clearParameterMessages();
    PatchBuilder patch;
    patch.name ("Four").generationMask (profile.generationMask);
    for (int i = 0; i < 4; ++i)
        patch.slot (DeviceProfiles::moduleEffectId, 1, { 5, 6 });
    model.patches().setEditBuffer (patch.bytes());
    controller->Save (PatchSaving::SaveCommand::reloadEditBuffer, 0);
    ASSERT_TRUE (pumpUntil ([&] { return p.getPedals().size() == 4; }));
    model.patches().clearParameterMessages();
    p.effectUnitMoved (&p.getOverview(), 1, 3);
    ASSERT_TRUE (pumpUntil ([&] { return !sentValues (10, 9).empty(); }));
    EXPECT_EQ (sentValues (10, 9), std::vector<uint32_t>{ 385 });
}

TEST_F (EditorPageDeviceTest, AClipMadeFromUnitsReadsBackThroughTheController)
{
    auto& p = open();
    click (p.getClipButton());
    p.effectUnitsDroppedOnClipboard (1, 3);
    ASSERT_EQ (p.getClipboard().getNumRows(), 1);
    const auto fileName = p.getClipboard().getIndex().getChild (0)["filename"].toString();
    EXPECT_TRUE (fileName.startsWith ("Clip 1_")) << fileName;
    ClipData clip;
    ASSERT_TRUE (
        controller->readClipFile (ClipboardComponent::getClipboardFolder().getChildFile (fileName), &clip));
    EXPECT_EQ (clip.name, "Clip 1");
    EXPECT_EQ (clip.effectIds.size(), 2u);
}

TEST_F (EditorPageDeviceTest, ADroppedClipIsSavedFirstWithoutADialogWhenAutoSaveIsOn)
{
    auto& p = open();
    click (p.getClipButton());
    p.effectUnitsDroppedOnClipboard (0, 1);
    ASSERT_EQ (p.getClipboard().getNumRows(), 1);
    const auto now = juce::Time::getCurrentTime();
    p.getClipboard().cellClicked (0, 2,
                                  juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &p.getClipboard(),
                                                    &p.getClipboard(), now, {}, now, 1, false));

    controller->SetGlobalParam (15, 1);
    p.getPedals()[0]->getKnob (0).setValue (0.9, juce::sendNotificationSync);
    ASSERT_TRUE (controller->isEditingPatchModified());
    p.clipDropped (-1);
    EXPECT_EQ (openSaveDialog(), nullptr);
    EXPECT_EQ (model.patches().savedSlots(), std::vector<uint32_t>{ 0 });
}

TEST_F (EditorPageDeviceTest, OnAnEmbeddedDeviceAutoSaveIsOffDuringTheImportAndBackAfterThePause)
{
    useProfile (DeviceProfiles::embedded());
    auto& p = open();
    click (p.getClipButton());
    p.effectUnitsDroppedOnClipboard (0, 1);
    ASSERT_EQ (p.getClipboard().getNumRows(), 1);
    const auto now = juce::Time::getCurrentTime();
    p.getClipboard().cellClicked (0, 2,
                                  juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &p.getClipboard(),
                                                    &p.getClipboard(), now, {}, now, 1, false));
    controller->SetGlobalParam (15, 1);
    ASSERT_TRUE (pumpUntil ([&] { return sentValues (100, 15) == std::vector<uint32_t>{ 1 }; }));
    model.patches().clearParameterMessages();

    p.clipDropped (-1);
    EXPECT_TRUE (p.isAutoSavePaused());
    EXPECT_TRUE (pumpUntil ([&] { return !sentValues (100, 15).empty(); }));
    EXPECT_EQ (sentValues (100, 15), std::vector<uint32_t>{ 0 });
    ASSERT_TRUE (pumpUntil ([&] { return !p.isAutoSavePaused(); }));
    EXPECT_EQ (sentValues (100, 15), (std::vector<uint32_t>{ 0, 1 }));
    EXPECT_TRUE (controller->getGlobalParams().autoSave);
}

TEST_F (EditorPageDeviceTest, WhileTheTunerShowsAHeaderButtonOnlyAsksToLeaveIt)
{
    auto& p = open();
    click (p.getTunerButton());
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() != nullptr; }));
    EXPECT_TRUE (p.getTunerButton().getToggleState());

    // A reading reaches the look.
    model.sendTunerReading (3, 64);
    pumpFor (20);
    saveForPeople (renderComponent (p), "EditorPageDeviceTuner");

    device.clearReceived();
    model.patches().clearParameterMessages();
    click (p.getAddButton());
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() == nullptr; }));
    EXPECT_FALSE (p.getAddButton().getToggleState());
    EXPECT_TRUE (sent().empty());
    EXPECT_TRUE (p.getOverview().isVisible());

    // An unplug while it shows removes it and turns TUNER off.
    click (p.getTunerButton());
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() != nullptr; }));
    unplugDevice();
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() == nullptr; }, 20000));
    EXPECT_FALSE (p.getTunerButton().getToggleState());
}

TEST_F (EditorPageDeviceTest, APatchSelectedOnTheDeviceClosesThePickerAndTheListFollows)
{
    auto& p = open();
    // With auto-save off the list may ask the save question as it follows; that is the list's affair.
    controller->SetGlobalParam (15, 1);
    // Shared with the timers, which may outlive a failed test.
    struct Flags
    {
        bool closed = false;
        bool pickerWasOpen = false;
        bool timedOut = false;
    };
    auto flags = std::make_shared<Flags>();
    DevicePatchMemory* memory = &model.patches();

    // Never a hang: the picker is closed from here when the page did not close it. Stopped when
    // the test ends.
    struct Safety : juce::Timer
    {
        std::shared_ptr<Flags> flags;
        void timerCallback() override
        {
            stopTimer();
            if (flags->closed)
                return;
            flags->timedOut = true;
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        }
    } safety;
    safety.flags = flags;
    safety.startTimer (10000);

    juce::MessageManager::callAsync (
        [flags, memory, pagePointer = juce::Component::SafePointer<EditorPageComponent> (page.get())]
        {
            // Inside the picker's modal loop: the device selects patch 2.
            juce::Timer::callAfterDelay (
                20,
                [flags, memory]
                {
                    flags->pickerWasOpen =
                        juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
                    memory->choosePatch (2);
                });
            if (pagePointer != nullptr)
                pagePointer->showEffectTypeList (0);
            flags->closed = true;
        });
    ASSERT_TRUE (pumpUntil ([&] { return flags->closed; }, 20000));
    EXPECT_TRUE (flags->pickerWasOpen);
    EXPECT_FALSE (flags->timedOut);
    ASSERT_TRUE (pumpUntil ([&] { return p.getPatchList().getCurrentRow() == 2; }, 20000))
        << p.getPatchList().getCurrentRow();
}

TEST_F (EditorPageDeviceTest, ARenameReachesTheListedPatchAndTheDevicesEditBuffer)
{
    auto& p = open();
    p.getNameLabel().setText ("Renamed", juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto patch = controller->getDevicePatch (0);
            return patch && patch->name == "Renamed";
        }));
    // The ten name characters, space-padded, went to the edit buffer.
    ASSERT_TRUE (pumpUntil ([&] { return sent().size() >= 10; }));
    EXPECT_EQ (sent().size(), 10u);
}

TEST_F (EditorPageDeviceTest, TheDevicesOwnTunerMessagesShowRepaintAndRemoveTheTuner)
{
    auto& p = open();
    click (p.getAddButton());
    ASSERT_TRUE (p.getAddButton().getToggleState());

    // The tuner switched on at the device.
    device.sendUnsolicited (hexBytes (enterTuner));
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() != nullptr; }));
    EXPECT_TRUE (p.getTunerButton().getToggleState());
    EXPECT_FALSE (p.getAddButton().getToggleState());
    EXPECT_FALSE (p.getOverview().isVisible());

    // Each reading repaints it.
    auto repaints = std::make_shared<std::atomic<int>> (0);
    p.getTuner()->setCachedComponentImage (new RepaintCounter (*p.getTuner(), repaints));
    pumpFor (20);
    for (const auto& [note, offset] : { std::pair<uint8_t, uint8_t>{ 3, 64 }, { 5, 30 } })
    {
        const int before = repaints->load();
        model.sendTunerReading (note, offset);
        EXPECT_TRUE (pumpUntil ([&] { return repaints->load() > before; })) << (int) note;
    }
    EXPECT_EQ (controller->getGlobalParams().tunerDataLsb, 5);
    saveForPeople (renderComponent (p), "EditorPageDeviceOwnTuner");

    // Switched off at the device.
    device.sendUnsolicited (hexBytes (leaveTuner));
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() == nullptr; }));
    EXPECT_FALSE (p.getTunerButton().getToggleState());
    EXPECT_TRUE (p.getOverview().isVisible());
}

TEST_F (EditorPageDeviceTest, WhileTheDevicesTunerShowsEachHeaderButtonSendsOnlyLeaveTuner)
{
    auto& p = open();
    controller->SetGlobalParam (15, 0);
    p.getPedals()[0]->getKnob (0).setValue (0.9, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return controller->isEditingPatchModified(); }));

    for (auto* b : { &p.getAddButton(), &p.getDeleteButton(), &p.getClipButton(), &p.getSaveButton(),
                     &p.getTapButton(), &p.getTunerButton() })
    {
        SCOPED_TRACE (b->getName());
        device.sendUnsolicited (hexBytes (enterTuner));
        ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() != nullptr; }));
        ASSERT_TRUE (device.waitForIdle());
        device.clearReceived();

        click (*b);
        // The device echoes "Leave Tuner"; the page removes the tuner once it hears it.
        ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() == nullptr; }));
        ASSERT_TRUE (device.waitForIdle());
        // The display-value reads (64 02) are the controller's own follow-up of the knob edit.
        std::vector<SimulatedDevice::Bytes> received;
        for (const auto& message : device.received())
            if (!(message.bytes.size() > 5 && message.bytes[4] == 0x64 && message.bytes[5] == 0x02))
                received.push_back (message.bytes);
        EXPECT_EQ (received, std::vector<SimulatedDevice::Bytes>{ hexBytes (leaveTuner) });
        EXPECT_EQ (openSaveDialog(), nullptr);
        for (auto* mode :
             { &p.getAddButton(), &p.getDeleteButton(), &p.getClipButton(), &p.getTunerButton() })
            EXPECT_FALSE (mode->getToggleState()) << mode->getName();
        EXPECT_EQ (p.getOverview().getMode(), EffectOverviewComponent::Normal);
    }
}

TEST_F (EditorPageDeviceTest, AnUnplugWhileTheDevicesTunerShowsRemovesItAndTurnsTunerOff)
{
    auto& p = open();
    device.sendUnsolicited (hexBytes (enterTuner));
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() != nullptr; }));
    ASSERT_TRUE (p.getTunerButton().getToggleState());

    unplugDevice();
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() == nullptr; }, 20000));
    EXPECT_FALSE (p.getTunerButton().getToggleState());
    EXPECT_FALSE (p.getOverview().isVisible());
    EXPECT_FALSE (p.getTunerButton().isVisible());
}

TEST_F (EditorPageDeviceTest, AKnobTurnedOnTheDeviceDuringADragReleasesTheKnobs)
{
    auto& p = open();
    juce::Component::SafePointer<EffectPedalComponent> pedal (p.getPedals()[1]);
    pressKnob (pedal->getKnob (0));
    ASSERT_TRUE (pedal->isDragging());

    // The second unit's first knob turned at the device: module 1, parameter 2.
    model.patches().sendParameter (false, 0, 1, 2, 3);
    ASSERT_TRUE (pumpUntil ([&] { return pedal == nullptr || !pedal->isDragging(); }));
    // The same pedal, released in place: the turn reloads the values, it does not rebuild.
    ASSERT_NE (pedal, nullptr);
    EXPECT_EQ (p.getPedals()[1], pedal.getComponent());
}

TEST_F (EditorPageDeviceTest, ADroppedClipReachesTheDevicesEditBuffer)
{
    // Room for the clip's two slots beside the four: the device's patch record gives the chain's limit.
    afterProfile = [this]
    {
        DeviceIdentityBlock::Support support;
        support.generationMask = profile.generationMask;
        support.version = 10;
        model.identity().setSupportPatch (support);
    };
    // The catalogue lists the device's module, the clip's effect, so that the clip names it.
    VfxEffect* module = nullptr;
    beforeConnect = [&]
    {
        auto* listed = server.findModelById (profile.deviceId);
        ASSERT_NE (listed, nullptr);
        module = listed->effects.getOrCreate (DeviceProfiles::moduleFileName, 100);
    };
    auto& p = open();
    ASSERT_NE (module, nullptr);
    ASSERT_EQ (module->effectId, DeviceProfiles::moduleEffectId);
    // The served catalogue carries no requirements: the record asks for what the device offers.
    module->compatibility = controller->getDeviceEffectCompatibility();
    controller->SetGlobalParam (15, 1);
    // Units 1 and 2 become a clip, which is dropped after unit 4.
    click (p.getClipButton());
    p.effectUnitsDroppedOnClipboard (1, 3);
    ASSERT_EQ (p.getClipboard().getNumRows(), 1);
    const auto now = juce::Time::getCurrentTime();
    p.getClipboard().cellClicked (0, 2,
                                  juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &p.getClipboard(),
                                                    &p.getClipboard(), now, {}, now, 1, false));
    ASSERT_TRUE (device.waitForIdle());
    const auto before = model.patches().imports().size();

    ClipData clip;
    ASSERT_TRUE (controller->readClipFile (
        ClipboardComponent::getClipboardFolder().getChildFile (p.getClipboard().getSelectedFileName()),
        &clip));
    EXPECT_EQ (clip.effects, (std::vector<VfxEffect*>{ module, module }));
    // The overview takes the drop only for a clip that suits the device and the chain.
    EXPECT_TRUE (p.getClipboard().isSelectedCompatible());

    p.clipDropped (3);
    ASSERT_TRUE (pumpUntil ([&] { return model.patches().imports().size() > before; }));
    const auto imports = model.patches().imports();
    ASSERT_EQ (imports.size(), before + 1);
    // The spliced patch: six slots, the clip's two after the four.
    const auto& spliced = imports.back();
    ASSERT_GT (spliced.size(), (size_t) 0x24 + 6 * 4);
    EXPECT_EQ (spliced[0x0C], 6);
    for (size_t k = 0; k < 6; ++k)
    {
        uint32_t id = 0;
        for (size_t i = 0; i < 4; ++i)
            id |= (uint32_t) spliced[0x24 + 4 * k + i] << (8 * i);
        EXPECT_EQ (id, DeviceProfiles::moduleEffectId) << k;
    }
}
