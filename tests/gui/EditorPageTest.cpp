// The editor page against fakes of the controller's concerns: layout, controls, the rebuild, the
// device events, chain edits and clips.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "app/widgets/AppPictures.h"
#include "constants/Timing.h"
#include "pages/editor/ColorTunerComponent.h"
#include "pages/editor/EditorPageComponent.h"
#include "support/ClipBuilder.h"
#include "support/FakeClipOperations.h"
#include "support/FakeDeviceController.h"
#include "support/FakeEditorPageControl.h"
#include "support/FakeEffectEditing.h"
#include "support/FakeEffectTypeChoice.h"
#include "support/FakePatchContext.h"
#include "support/FakePatchSaving.h"
#include "support/FakePatchSelection.h"
#include "support/FakePatchStorage.h"
#include "support/FakeTunerReadings.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The top byte of each id becomes the category in recordOf: 0x01000010 >> 24 gives 1 for the
// drive, and the other two ids give 2 and 3.
constexpr uint32_t driveId = 0x01000010;
constexpr uint32_t wideId = 0x02000010; // a two-slot effect
// Deliberately left out of context->installed in SetUp, so a unit with this id has no installed
// effect behind it.
constexpr uint32_t missingId = 0x03000010;

// The two caption colours of SAVE: accent while the editing patch has unsaved changes,
// captionLight otherwise.
const juce::Colour accent (247, 170, 103);
const juce::Colour captionLight (223, 248, 254);

// A switched-on unit with eight distinct parameter values. setPatches reads a span other than 0 as
// a unit that takes two slots.
DevicePatchUnit unitOf (uint32_t id, uint8_t span = 0)
{
    DevicePatchUnit unit;
    unit.effectId = id;
    unit.span = span;
    unit.enabled = 1;
    unit.params = { 1, 2, 3, 4, 5, 6, 7, 8 };
    return unit;
}

// The record the editing fake hands out for one slot. Both slots of a two-slot unit get a record
// with the same unit index, so unit is a position in the chain of units and not a slot number.
EffectPedalData recordOf (uint32_t id, uint32_t unit)
{
    EffectPedalData record;
    record.effectId = id;
    record.category = id >> 24;
    record.unitIndex = unit;
    record.filled = 1;
    record.name = "FX";
    record.knobs.resize (4);
    return record;
}

/** A button's click, which the button posts, run. */
void click (juce::Button& button)
{
    // triggerClick posts the click to the message queue. The callback posted after it runs later
    // than the click, so once done is set the button's handler has finished and its effects can be
    // checked.
    button.triggerClick();
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    pumpUntil ([&done] { return done; });
}

/** A Clipboard row clicked. */
void clickRow (ClipboardComponent& list, int row)
{
    // Calls the cell handler directly, so no row has to be laid out or on screen. The event
    // carries no position and no drag: one plain click in column 2, with the press and the event
    // at the same time.
    const auto now = juce::Time::getCurrentTime();
    list.cellClicked (row, 2,
                      juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f,
                                        0.0f, 0.0f, 0.0f, &list, &list, now, {}, now, 1, false));
}

/** The saving fake with whole patches set by the test. */
class TestSaving : public FakePatchSaving
{
public:
    // Returns a copy made under the lock, so a caller on another thread keeps a whole list while
    // set replaces it. A test can also take this copy, change it and put it back with set.
    std::vector<DevicePatch> copyDevicePatches() const override
    {
        std::lock_guard<std::mutex> hold (patchLock);
        return patches;
    }
    void set (std::vector<DevicePatch> list)
    {
        std::lock_guard<std::mutex> hold (patchLock);
        patches = std::move (list);
    }

private:
    // Mutable because the const getter has to lock it too.
    mutable std::mutex patchLock;
    std::vector<DevicePatch> patches;
};

/** The picker fake whose editing patch is a whole patch set by the test. */
class TestTypeChoice : public FakeEffectTypeChoice
{
public:
    // Empty until set is called; a test without setPatches therefore has no editing patch here.
    std::optional<DevicePatch> getEditingPatch() const override
    {
        std::lock_guard<std::mutex> hold (patchLock);
        return patch;
    }
    void set (std::optional<DevicePatch> p)
    {
        std::lock_guard<std::mutex> hold (patchLock);
        patch = std::move (p);
    }

private:
    mutable std::mutex patchLock;
    std::optional<DevicePatch> patch;
};
} // namespace

// The editor page wired to one fake for each controller concern, with a clock and a save question
// the test controls. The usual order is setPatches to fill the fakes, makePage to build the page,
// then connect, which uses page and so must come after makePage. Values changed on a fake later
// show up when an event, a timer or a refresh makes the page read them again.
class EditorPageTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        // Short intervals let the save check and the auto-save pause come round within a test's
        // wait. Timing is shared by the whole process, so TearDown has to reset it or later tests
        // would inherit these values.
        Timing::get().saveCheckMs = 20;
        Timing::get().autoSavePauseMs = 60;

        drive.effectId = driveId;
        drive.name = "Drive";
        drive.dspLoad = 10.0f;
        wide.effectId = wideId;
        wide.name = "Wide";
        wide.dspLoad = 20.0f;
        // Id 0 is what tests pass to unitOf for an empty unit, so it resolves to the bypass
        // effect.
        bypass.effectId = 0;
        bypass.name = "Bypass";
        invalid.effectId = 0xFFFFFFFF;
        invalid.name = "Invalid";
        // The context keeps pointers to effects that are members of this fixture, so changing
        // drive or wide in a test changes what the page looks up.
        context->bypass = &bypass;
        context->invalid = &invalid;
        context->installed = { { driveId, &drive }, { wideId, &wide } };
        context->maxUnits = 11;
        // With a capacity of 100 the load in percent equals the sum of the dspLoad values: the
        // drive alone gives 10 %, the drive and the wide effect together 30 %.
        typeChoice.capacity = 100;
        device.generationMask = 1;
    }

    void TearDown() override
    {
        // The page goes first, while the fakes it refers to still exist. Open dialogs are
        // cancelled next, and the pump then delivers what both steps posted before the timing
        // values and the message loop are torn down.
        page.reset();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor (10);
        Timing::get().reset();
        MessageThreadTest::TearDown();
    }

    // Builds a page on the fakes and replaces the previous one. When called in a loop, the new
    // page is constructed before the assignment destroys the old one, and references taken from
    // the old page are invalid from then on. The page starts unconnected and without a selected
    // row.
    EditorPageComponent& makePage (int width = 1280)
    {
        page = std::make_unique<EditorPageComponent> (
            EditorPageComponent::Controllers{ device, editing, storage, saving, selection, clips, typeChoice,
                                              tunerReadings, control },
            [this] { return now; });
        page->setSize (width, 700);
        // Replaces the save dialog: the question is counted and answered from the member at once,
        // so no modal loop runs and a test can tell whether the page asked.
        page->setSaveQuestion (
            [this]
            {
                ++questions;
                return answer;
            });
        return *page;
    }

    /** The device patch list of count patches; slot 0 holds the units, with patch values from the
        test (collapsed: the mask of patch value 0). */
    void setPatches (const std::vector<DevicePatchUnit>& units, size_t count = 3, uint32_t collapsed = 0)
    {
        // The storage fake and the patch list get the same count, so a row number in the list is
        // also an index into patches.
        storage.fill (count);
        std::vector<DevicePatch> patches (count);
        for (size_t i = 0; i < count; ++i)
        {
            patches[i].index = (uint32_t) i;
            patches[i].name = "Name " + std::to_string (i);
        }
        DevicePatch& p = patches[0];
        p.name = "Lead";
        p.units = units;
        // slot counts slots while u counts units, and they part after a two-slot unit. For drive,
        // missing and wide with span 1, the positions are 0, 1, 2, the effect ids have four
        // entries, and records 2 and 3 both carry unit index 2.
        uint8_t slot = 0;
        editing.records.clear();
        std::vector<uint8_t> positions;
        for (size_t u = 0; u < units.size(); ++u)
        {
            // Taken before slot moves on, so it is the unit's first slot; a two-slot unit adds one
            // position but two records.
            positions.push_back (slot);
            p.effectIds.push_back (units[u].effectId);
            editing.records[slot++] = recordOf (units[u].effectId, (uint32_t) u);
            if (units[u].span != 0)
            {
                // The second slot holds 1 in place of an effect id, while its record repeats the
                // unit's real id.
                p.effectIds.push_back (1);
                editing.records[slot++] = recordOf (units[u].effectId, (uint32_t) u);
            }
        }
        p.slotCount = (uint32_t) p.effectIds.size();
        p.params[0] = collapsed;
        // Patch value 7 is the one the level knob shows, so tests expect 64 there after a refresh.
        p.params[7] = 64;
        control.slotPositions = positions;
        saving.set (patches);
        // The patch list and the editing patch are separate copies of the same data. A test that
        // alters one has to alter the other as well. The editing patch is patch 0 whatever row
        // connect selects.
        typeChoice.set (p);
    }

    /** Connected, told, with the patch list's row selected and the page rebuilt. */
    void connect (int row = 0)
    {
        // The pump lets the page hear of the connection before its rows are read. Filling the rows
        // has to come before selectRow, which needs a row to select.
        device.changeState (DeviceState::Connected);
        pumpFor (5);
        page->getPatchList().refreshRows();
        if (row >= 0)
            page->getPatchList().selectRow (row);
        // Rebuilds directly, so pedals and labels can be checked as soon as connect returns. With
        // row -1 nothing is selected and this gives the empty state.
        page->refreshFromEditingPatch();
    }

    ScopedUserFolders folders;
    FakePatchContext context;
    FakeDeviceController device;
    FakeEffectEditing editing;
    FakePatchStorage storage;
    TestSaving saving;
    FakePatchSelection selection;
    FakeClipOperations clips;
    TestTypeChoice typeChoice;
    FakeTunerReadings tunerReadings;
    FakeEditorPageControl control;
    VfxEffect drive, wide, bypass, invalid;
    // The page's clock in milliseconds, read through the lambda in makePage. Time stands still for
    // the page unless a test adds to it.
    juce::int64 now = 1000000;
    int questions = 0;
    bool answer = true;
    // Declared last so that it is destroyed before the fakes it holds references to, even if
    // TearDown did not run to its end.
    std::unique_ptr<EditorPageComponent> page;
};

TEST_F (EditorPageTest, TheHeaderIsLaidOutAroundTheCentre)
{
    auto& p = makePage (1280);
    // Half of the 1280-pixel width. The header's x values are offsets from it: ADD starts at 640 -
    // 573 = 67, and the overview runs from 464 to 464 + 495 = 959.
    const int c = 640;
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &p.getAddButton(), { c - 573, 36, 41, 54 } },   { &p.getDeleteButton(), { c - 524, 36, 34, 54 } },
        { &p.getClipButton(), { c - 477, 36, 34, 54 } },  { &p.getNumberLabel(), { c - 406, 32, 64, 24 } },
        { &p.getNameLabel(), { c - 336, 32, 128, 24 } },  { &p.getProcessorLabel(), { c - 406, 72, 76, 20 } },
        { &p.getOverview(), { c - 176, 34, 495, 56 } },   { &p.getLevelKnob(), { c + 352, 36, 54, 64 } },
        { &p.getSaveButton(), { c + 446, 36, 34, 54 } },  { &p.getBpmLabel(), { c + 487, 38, 44, 14 } },
        { &p.getTapButton(), { c + 492, 56, 34, 34 } },   { &p.getTunerButton(), { c + 536, 36, 34, 54 } },
        { &p.getPedalViewport(), { 0, 120, 1280, 280 } },
    };
    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    // The lower area: list, 4-pixel bar, 430-pixel Clipboard; the toggle above the bar's top.
    EXPECT_EQ (p.getClipboard().getBounds(), juce::Rectangle<int> (850, 400, 430, 300));
    // The list takes what the other two leave: 1280 - 430 - 4 = 846 pixels. The area starts where
    // the pedal viewport ends, at 120 + 280 = 400, and its 300 pixels reach the page's height of
    // 700.
    EXPECT_EQ (p.getPatchList().getBounds(), juce::Rectangle<int> (0, 400, 846, 300));
    EXPECT_EQ (p.getSizeToggle().getBounds(), juce::Rectangle<int> (1248, 364, 18, 18));
}

TEST_F (EditorPageTest, PedalsFillThePageOrTakeAFixedSizeInAScrollingStrip)
{
    setPatches (std::vector<DevicePatchUnit> (11, unitOf (driveId)));
    auto& p = makePage (1280);
    connect();
    ASSERT_EQ (p.getPedals().size(), 11u);

    struct Case
    {
        bool fixedSize;
        int stripWidth, left, width, height;
    };
    // Eleven pedals have ten gaps of 16 and a margin of 10 at both ends. Fitted to the page, (1280
    // - 160 - 20) / 11 = 100 pixels per pedal. In the 2700-pixel strip, (2700 - 160 - 20) / 11 =
    // 229 in whole pixels.
    const Case cases[] = { { false, 1280, 10, 100, 110 }, { true, 2700, 10, 229, 251 } };
    for (const auto& c : cases)
    {
        p.getSizeToggle().setToggleState (c.fixedSize, juce::sendNotificationSync);
        EXPECT_EQ (p.getPedalStrip().getWidth(), c.stripWidth);
        const auto first = p.getPedals().front()->getBounds();
        EXPECT_EQ (first, juce::Rectangle<int> (c.left, 0, c.width, c.height)) << c.fixedSize;
        EXPECT_EQ (p.getPedals()[1]->getX() - first.getX(), c.width + 16);
    }

    // The scroll position survives a layout, a rebuild and the toggle going off and on again (the
    // strip then fits the page meanwhile, with nothing to scroll).
    const auto toggle = [&p] (bool on) { p.getSizeToggle().setToggleState (on, juce::sendNotificationSync); };
    // Ways to disturb the scroll position, run in turn on the same page. Each one ends with the
    // toggle on, as it began, so the next starts from the same wide strip.
    const std::pair<const char*, std::function<void()>> paths[] = {
        { "layout", [&p] { p.resized(); } },
        { "rebuild", [&p] { p.refreshFromEditingPatch(); } },
        { "toggle off and on",
          [&]
          {
              toggle (false);
              toggle (true);
          } },
        { "toggle off, rebuild, on",
          [&]
          {
              toggle (false);
              // A strip as wide as the page forces the viewport back to 0, so the 700 that returns
              // later has to be remembered outside the viewport, and the rebuild in between must
              // not overwrite it with this 0.
              EXPECT_EQ (p.getPedalViewport().getViewPositionX(), 0);
              p.refreshFromEditingPatch();
              toggle (true);
          } },
    };
    for (const auto& [name, path] : paths)
    {
        // Well inside the range: the strip can scroll by 2700 - 1280 = 1420 pixels, so the
        // viewport does not clamp 700.
        p.getPedalViewport().setViewPosition (700, 0);
        path();
        EXPECT_EQ (p.getPedalStrip().getWidth(), 2700) << name;
        EXPECT_EQ (p.getPedalViewport().getViewPositionX(), 700) << name;
    }
}

// Walks through connection states, with Connected reached once from Loading and once from Error,
// to show that the children come back after being hidden.
TEST_F (EditorPageTest, ChildrenShowOnlyWhileConnected)
{
    auto& p = makePage();
    const std::pair<DeviceState, bool> cases[] = { { DeviceState::Loading, false },
                                                   { DeviceState::Connected, true },
                                                   { DeviceState::Error, false },
                                                   { DeviceState::Connected, true },
                                                   { DeviceState::Disconnected, false } };
    EXPECT_FALSE (p.getOverview().isVisible());
    for (const auto& [state, visible] : cases)
    {
        device.changeState (state);
        // The patch list serves as the sign that the page has heard of the state. The other
        // children are then checked without further waiting, so the page has to change them all in
        // the same pass.
        ASSERT_TRUE (pumpUntil ([&] { return p.getPatchList().isVisible() == visible; }));
        // The casts give the braced list a single element type; the getters return different
        // component classes.
        for (juce::Component* child :
             { (juce::Component*) &p.getClipboard(), (juce::Component*) &p.getOverview(),
               (juce::Component*) &p.getAddButton(), (juce::Component*) &p.getTunerButton(),
               (juce::Component*) &p.getSizeToggle(), (juce::Component*) &p.getPedalViewport(),
               (juce::Component*) &p.getBpmLabel(), (juce::Component*) &p.getLevelKnob() })
            EXPECT_EQ (child->isVisible(), visible) << child->getName() << " " << (int) state;
    }
}

TEST_F (EditorPageTest, TapSetsTheTempoOfTwoTapsInRange)
{
    struct Case
    {
        juce::int64 apart;
        const char* sent; // nullptr: nothing
    };
    // The tempo is 60000 divided by the milliseconds between taps: 240 gives 250 and 1500 gives
    // 40, the two ends of the range. 1501 falls just below 40 and 200 would be 300, so neither is
    // sent.
    const Case cases[] = {
        { 240, "SetGlobalParam 2 250" }, { 1500, "SetGlobalParam 2 40" }, { 1501, nullptr }, { 200, nullptr }
    };
    for (const auto& c : cases)
    {
        // A fresh page for each case has no earlier tap, so the first click is a true first tap.
        auto& p = makePage();
        editing.clearCalls();
        click (p.getTapButton());
        EXPECT_TRUE (editing.calls ("SetGlobalParam").empty()) << "the first tap sets nothing";
        now += c.apart;
        click (p.getTapButton());
        const auto sent = editing.calls ("SetGlobalParam");
        if (c.sent == nullptr)
            EXPECT_TRUE (sent.empty()) << c.apart;
        else
            EXPECT_EQ (sent, std::vector<std::string>{ c.sent }) << c.apart;
        now += 100000;
    }
}

TEST_F (EditorPageTest, TheTempoTypedIsSentWhenInRangeElseTheTempoShowsAgain)
{
    auto& p = makePage();
    editing.tempo = 100;
    struct Case
    {
        const char* typed;
        const char* shown;
        const char* sent;
    };
    // The cases depend on their order. Refused text brings back the current tempo: 100 for the
    // first two, but 120 for "251", because the case before it set that. "120.6" shows rounded as
    // 121 while the value sent is cut to 120.
    const Case cases[] = { { "39", "100 BPM", nullptr },
                           { "abc", "100 BPM", nullptr },
                           { "250", "250 BPM", "SetGlobalParam 2 250" },
                           { "120.6", "121 BPM", "SetGlobalParam 2 120" },
                           { "251", "120 BPM", nullptr } };
    for (const auto& c : cases)
    {
        editing.clearCalls();
        // The synchronous notification runs the page's handler inside setText, so the label
        // already shows the page's answer on the next line.
        p.getBpmLabel().setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (p.getBpmLabel().getText(), c.shown) << c.typed;
        const auto sent = editing.calls ("SetGlobalParam");
        if (c.sent == nullptr)
            EXPECT_TRUE (sent.empty()) << c.typed;
        else
            EXPECT_EQ (sent, std::vector<std::string>{ c.sent }) << c.typed;
    }
}

TEST_F (EditorPageTest, EachUnitKeepsItsOwnEffectWhenOneIsMissing)
{
    // The missing effect in the middle must not shift the wide unit's effect onto it: the wide unit
    // (slots 2 and 3) is collapsed, so only the drive counts.
    setPatches ({ unitOf (driveId), unitOf (missingId), unitOf (wideId, 1) }, 3, 1u << 2);
    auto& p = makePage();
    connect();

    // Three units make four pedals, because the two-slot unit is drawn as a left and a right
    // pedal.
    ASSERT_EQ (p.getPedals().size(), 4u);
    // Unit index and half for the pedals from left to right. The last two share unit 2, while
    // their slot indices are 2 and 3.
    const std::pair<uint32_t, uint32_t> unitAndHalf[] = { { 0, EffectPedalValues::Whole },
                                                          { 1, EffectPedalValues::Whole },
                                                          { 2, EffectPedalValues::Left },
                                                          { 2, EffectPedalValues::Right } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.getPedals()[i]->getUnitIndex(), unitAndHalf[i].first);
        EXPECT_EQ (p.getPedals()[i]->getHalf(), unitAndHalf[i].second);
        EXPECT_EQ (p.getPedals()[i]->getSlotIndex(), i);
    }
    // The overview counts units, not slots or pedals, and numbers them from 1: the unit at index 2
    // is number 3.
    EXPECT_EQ (p.getOverview().getUnitCount(), 3);
    EXPECT_EQ (p.getOverview().getUnitNumber (2), 3);
    // 10 / 100 from the drive. If the collapsed unit counted too, this would be 30 / 100 = 0.3;
    // the missing effect has no load to add.
    EXPECT_FLOAT_EQ (p.getDspLoad(), 0.1f);
    EXPECT_EQ (p.getProcessorLabel().getText(), "Processor 10%");
    EXPECT_EQ (p.getNameLabel().getText(), "Lead");
    EXPECT_EQ (p.getNumberLabel().getText(), "P1");
    EXPECT_EQ (p.getLevelKnob().getValue(), 64.0);
}

TEST_F (EditorPageTest, AFlaggedEmptyUnitShowsTheCompiledInAmp)
{
    // Units 1 and 2 are empty; patch value 18 flags unit 1 only.
    setPatches ({ unitOf (driveId), unitOf (0), unitOf (0) });
    auto patches = saving.copyDevicePatches();
    // The bits of patch value 18 stand for unit indices, so 1 << 1 marks the first of the two
    // empty units and leaves the second as a comparison.
    patches[0].params[18] = 1u << 1;
    saving.set (patches);
    typeChoice.set (patches[0]);
    auto& p = makePage();
    connect();

    const auto amp = p.getEmptyAmpPicture();
    EXPECT_TRUE (amp == getAppPicture ("efx_bypassAMP5.png"));
    EXPECT_EQ (amp.getBounds(), juce::Rectangle<int> (0, 0, 68, 96));

    // The overview keeps it at half size (34 wide, plus its margin); the unflagged one has none.
    ASSERT_EQ (p.getOverview().getUnitCount(), 3);
    // The picture is 68 wide, so 34 + 12 = 46. That differs from the 48 of the unflagged empty
    // unit below, so the two cases cannot be mistaken for each other.
    EXPECT_EQ (p.getOverview().getUnitWidth (1), 34 + 12);
    EXPECT_EQ (p.getOverview().getUnitWidth (2), 48);
}

TEST_F (EditorPageTest, TheLoadIsWholePercentAndZeroWithoutACapacity)
{
    struct Case
    {
        float sum;
        uint32_t capacity;
        int percent;
    };
    // A half rounds up: 12.5 gives 13 and 12.4 gives 12. A capacity of 0 gives 0 % rather than a
    // division by zero, with or without a load.
    const Case cases[] = {
        { 30.0f, 100, 30 }, { 12.5f, 100, 13 }, { 12.4f, 100, 12 }, { 30.0f, 0, 0 }, { 0.0f, 0, 0 }
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorPageComponent::loadPercent (c.sum, c.capacity), c.percent)
            << c.sum << " " << c.capacity;

    setPatches ({ unitOf (driveId) });
    // Set before connect, whose refresh computes the load shown in the label.
    typeChoice.capacity = 0;
    auto& p = makePage();
    connect();
    EXPECT_EQ (p.getProcessorLabel().getText(), "Processor 0%");
    EXPECT_EQ (p.getDspLoad(), 0.0f);
    saveForPeople (renderComponent (p), "EditorPageNoCapacity");
}

// A connected device is not enough to show a patch: with no row selected the labels, the knob and
// the load all fall back to their empty values, although the editing patch has a unit.
TEST_F (EditorPageTest, WithoutASelectedRowThePageShowsTheEmptyState)
{
    setPatches ({ unitOf (driveId) });
    auto& p = makePage();
    connect (-1);
    EXPECT_TRUE (p.getPedals().empty());
    EXPECT_EQ (p.getNumberLabel().getText(), "");
    EXPECT_EQ (p.getNameLabel().getText(), "---");
    EXPECT_EQ (p.getLevelKnob().getValue(), 0.0);
    EXPECT_EQ (p.getProcessorLabel().getText(), "Processor 0%");

    // Renaming without a row does nothing.
    p.getNameLabel().setText ("NEW", juce::sendNotificationSync);
    EXPECT_TRUE (control.calls ("renamePatch").empty());
}

TEST_F (EditorPageTest, ARenameGoesThroughTheControllerForTheSelectedRow)
{
    setPatches ({ unitOf (driveId) });
    auto& p = makePage();
    // Row 1 is selected while the editing patch is still patch 0, so the expected 1 shows that the
    // rename takes its index from the list's selection.
    connect (1);
    p.getNameLabel().setText ("NEW NAME", juce::sendNotificationSync);
    EXPECT_EQ (control.calls ("renamePatch"), std::vector<std::string>{ "renamePatch 1 NEW NAME" });
}

TEST_F (EditorPageTest, TheModeButtonsAreExclusiveAndSetTheOverviewsMode)
{
    setPatches ({ unitOf (driveId), unitOf (driveId) });
    auto& p = makePage();
    connect();
    click (p.getAddButton());
    EXPECT_TRUE (p.getAddButton().getToggleState());
    EXPECT_EQ (p.getOverview().getMode(), EffectOverviewComponent::Add);
    click (p.getDeleteButton());
    EXPECT_FALSE (p.getAddButton().getToggleState());
    EXPECT_TRUE (p.getDeleteButton().getToggleState());
    EXPECT_EQ (p.getOverview().getMode(), EffectOverviewComponent::Delete);
    // A second click on the active mode button ends the mode instead of starting it again.
    click (p.getDeleteButton());
    EXPECT_EQ (p.getOverview().getMode(), EffectOverviewComponent::Normal);
    EXPECT_FALSE (p.getDeleteButton().getToggleState());
}

TEST_F (EditorPageTest, ChainClicksAddDeleteAndMoveUnits)
{
    setPatches ({ unitOf (driveId), unitOf (driveId), unitOf (driveId) });
    auto& p = makePage();
    connect();
    struct Case
    {
        HSImageButton* mode;
        int position;
        std::vector<std::string> sent;
    };
    // Deleting takes the unit before the position, so position 1 removes unit 0 and position 0 has
    // nothing to remove. Adding passes the position on unchanged. Without a mode a click sends
    // nothing.
    const Case cases[] = { { &p.getDeleteButton(), 1, { "deleteEffectUnit 0" } },
                           { &p.getDeleteButton(), 0, {} },
                           { &p.getAddButton(), 0, { "addEffectUnit 0" } },
                           { &p.getAddButton(), 2, { "addEffectUnit 2" } },
                           { nullptr, 2, {} } };
    for (const auto& c : cases)
    {
        control.clearCalls();
        if (c.mode != nullptr)
            click (*c.mode);
        p.effectUnitClicked (c.position);
        // Other calls the page makes to the control fake are filtered out; the chain edits are
        // those with "EffectUnit" in the name.
        std::vector<std::string> sent;
        for (const auto& call : control.calls())
            if (call.find ("EffectUnit") != std::string::npos)
                sent.push_back (call);
        EXPECT_EQ (sent, c.sent) << c.position;
        // One click on the chain ends the mode even when it sent nothing, as with Delete at
        // position 0.
        EXPECT_FALSE (p.getAddButton().getToggleState());
        EXPECT_FALSE (p.getDeleteButton().getToggleState());
        EXPECT_EQ (p.getOverview().getMode(), EffectOverviewComponent::Normal);
    }

    control.clearCalls();
    // A move needs no mode button, and both positions go to the controller as given.
    p.effectUnitMoved (&p.getOverview(), 1, 3);
    EXPECT_EQ (control.calls(), std::vector<std::string>{ "moveEffectUnit 1 3" });
}

TEST_F (EditorPageTest, ClipAsksFirstWithUnsavedChangesAndAutoSaveOff)
{
    setPatches ({ unitOf (driveId) });
    auto& p = makePage();
    connect();
    // Stays true for all three cases: the replaced question returns an answer but saves nothing.
    selection.modified = true;

    struct Case
    {
        bool autoSave, answerOk;
        int questionsAsked;
        bool clipOn;
    };
    // With auto-save off the question decides: Cancel keeps CLIP off, OK switches it on. With
    // auto-save on nothing is asked, so the false answer in the last case has no effect.
    const Case cases[] = { { false, false, 1, false }, { false, true, 1, true }, { true, false, 0, true } };
    for (const auto& c : cases)
    {
        questions = 0;
        answer = c.answerOk;
        selection.autoSave = c.autoSave;
        click (p.getClipButton());
        EXPECT_EQ (questions, c.questionsAsked);
        EXPECT_EQ (p.getClipButton().getToggleState(), c.clipOn);
        EXPECT_EQ (p.getOverview().getMode(),
                   c.clipOn ? EffectOverviewComponent::Clip : EffectOverviewComponent::Normal);
        // Switches CLIP off again, so that the next case's click is one that turns it on.
        if (c.clipOn)
            click (p.getClipButton());
    }
}

TEST_F (EditorPageTest, AClipFromUnitsIsNamedAfterTheRowCountWithTheTimeInItsFileName)
{
    setPatches ({ unitOf (driveId), unitOf (driveId), unitOf (driveId) });
    auto& p = makePage();
    connect();
    click (p.getClipButton());
    // The list is still empty, so the clip becomes number 1. The two unit positions reach the
    // controller unchanged as the last two values of the call.
    p.effectUnitsDroppedOnClipboard (1, 3);
    EXPECT_FALSE (p.getClipButton().getToggleState());
    const auto made = clips.calls ("createClipFromEditingPatch");
    ASSERT_EQ (made.size(), 1u);
    // "createClipFromEditingPatch Clip 1_<ms>.vclp Clip 1 1 3"
    EXPECT_EQ (made[0].rfind ("createClipFromEditingPatch Clip 1_", 0), 0u) << made[0];
    // The milliseconds between "Clip 1_" and ".vclp" vary from run to run, so the text is checked
    // from both sides of them.
    EXPECT_NE (made[0].find (".vclp Clip 1 1 3"), std::string::npos) << made[0];

    // Unsaved edits with auto-save on are saved first, without a question.
    selection.modified = true;
    selection.autoSave = true;
    p.effectUnitsDroppedOnClipboard (0, 1);
    // Compared with the whole record of calls, which also shows that the first drop, made without
    // unsaved edits, saved nothing.
    EXPECT_EQ (saving.calls(), std::vector<std::string>{ "Save 1 -1" });
    EXPECT_EQ (questions, 0);
}

TEST_F (EditorPageTest, AClipDroppedOnAnEmbeddedDevicePausesAutoSaveWithoutBlocking)
{
    setPatches ({ unitOf (driveId) });
    ClipboardComponent::getClipboardFolder().createDirectory();
    const auto file = ClipboardComponent::getClipboardFolder().getChildFile ("A_1.vclp");
    ClipBuilder clip;
    clip.name ("A").slotRecord (Bytes (24, 1)).effectId (driveId);
    ASSERT_TRUE (clip.writeTo (file));

    struct Case
    {
        bool embedded, autoSave;
        std::vector<std::string> before, after;
    };
    // The pause takes both conditions, an embedded device and auto-save switched on. If either is
    // missing, parameter 15 is left alone and no pause starts.
    const Case cases[] = {
        { true, true, { "SetGlobalParam 15 0" }, { "SetGlobalParam 15 0", "SetGlobalParam 15 1" } },
        { false, true, {}, {} },
        { true, false, {}, {} },
    };
    for (const auto& c : cases)
    {
        auto& p = makePage();
        connect();
        ASSERT_TRUE (p.getClipboard().addClipboardFile (file));
        clickRow (p.getClipboard(), 0);
        control.embedded = c.embedded;
        selection.autoSave = c.autoSave;
        editing.clearCalls();
        clips.clearCalls();

        p.clipDropped (-1);
        // The import happened at once, with auto-save off meanwhile.
        EXPECT_EQ (clips.calls ("importClipIntoEditingPatch").size(), 1u);
        // Checked straight after clipDropped without running the message loop, so the switch-off
        // and the import both have to happen inside the call, while switching on again is left for
        // later.
        EXPECT_EQ (editing.calls ("SetGlobalParam"), c.before);
        EXPECT_EQ (p.isAutoSavePaused(), !c.before.empty());
        ASSERT_TRUE (pumpUntil ([&] { return !p.isAutoSavePaused(); }));
        // The calls were not cleared after the first check, so this list holds the 0 from the drop
        // and then the 1 sent when the pause ended.
        EXPECT_EQ (editing.calls ("SetGlobalParam"), c.after);
        // Takes the row out again and writes the file anew, so the next page can add the same
        // clip.
        p.getClipboard().deleteItem (0);
        ASSERT_TRUE (clip.writeTo (file));
    }

    // A page that goes during the pause switches auto-save on again at once.
    auto& p = makePage();
    connect();
    ASSERT_TRUE (p.getClipboard().addClipboardFile (file));
    clickRow (p.getClipboard(), 0);
    control.embedded = true;
    selection.autoSave = true;
    // A minute is far longer than the test runs, so the second call below can come only from the
    // page's destruction and not from the pause running out.
    Timing::get().autoSavePauseMs = 60000;
    editing.clearCalls();
    p.clipDropped (0);
    page.reset();
    EXPECT_EQ (editing.calls ("SetGlobalParam"),
               (std::vector<std::string>{ "SetGlobalParam 15 0", "SetGlobalParam 15 1" }));
}

TEST_F (EditorPageTest, AClipDraggedOutIsCopiedIntoTempUnderAPlainName)
{
    const auto folder = ClipboardComponent::getClipboardFolder();
    const auto temp = folder.getChildFile ("Temp");
    struct Case
    {
        const char* clipName;
        const char* firstCopy;
    };
    // A clip name is free text, so it is made into a plain file name: in "../x" the slash becomes
    // "_" and another "_" goes before the leading dots, which keeps the copy inside Temp. An empty
    // name becomes "Clip".
    const Case cases[] = { { "Lead", "Lead.vclp" }, { "../x", "_.._x.vclp" }, { "", "Clip.vclp" } };
    int ms = 1;
    for (const auto& c : cases)
    {
        // An empty Temp folder leaves the plain name free, so the first copy can take it without
        // anything being added.
        temp.deleteRecursively();
        auto& p = makePage();
        connect();
        const auto file = folder.getChildFile ("c_" + juce::String (ms++) + ".vclp");
        ClipBuilder clip;
        clip.name (c.clipName).slotRecord (Bytes (24, 1)).effectId (driveId);
        ASSERT_TRUE (clip.writeTo (file));
        ASSERT_TRUE (p.getClipboard().addClipboardFile (file));
        // The clip just added is in the last row, whatever rows the page may already list.
        const int row = p.getClipboard().getNumRows() - 1;
        clickRow (p.getClipboard(), row);

        juce::StringArray files;
        bool canMove = false;
        juce::DragAndDropTarget::SourceDetails details ("ClipboardItem", &p.getClipboard(), {});
        ASSERT_TRUE (p.shouldDropFilesWhenDraggedExternally (details, files, canMove));
        // The second call uses the same array and adds to it. Its copy must get another name,
        // because the first one still lies in Temp.
        ASSERT_TRUE (p.shouldDropFilesWhenDraggedExternally (details, files, canMove));
        EXPECT_TRUE (canMove);
        ASSERT_EQ (files.size(), 2);
        EXPECT_NE (files[0], files[1]);
        for (const auto& path : files)
        {
            const juce::File copy (path);
            EXPECT_EQ (copy.getParentDirectory(), temp) << path;
            EXPECT_TRUE (copy.existsAsFile()) << path;
        }
        EXPECT_EQ (juce::File (files[0]).getFileName(), c.firstCopy) << c.clipName;
    }
}

TEST_F (EditorPageTest, SaveTurnsOrangeWithinOneCheckOfUnsavedEdits)
{
    setPatches ({ unitOf (driveId) });
    auto& p = makePage();
    connect();
    EXPECT_TRUE (
        coloursNear (p.getSaveButton().findColour (HSImageButton::normalCaptionColourId), captionLight));
    selection.modified = true;
    // Setting the flag sends no event; the page notices it at its next periodic check, which SetUp
    // put at 20 ms.
    ASSERT_TRUE (pumpUntil ([&] { return p.getSaveState(); }));
    EXPECT_TRUE (coloursNear (p.getSaveButton().findColour (HSImageButton::normalCaptionColourId), accent));
    selection.modified = false;
    ASSERT_TRUE (pumpUntil ([&] { return !p.getSaveState(); }));
    EXPECT_TRUE (
        coloursNear (p.getSaveButton().findColour (HSImageButton::normalCaptionColourId), captionLight));

    // SAVE asks, whatever the answer.
    click (p.getSaveButton());
    // By now nothing is unsaved and SAVE has its light caption, yet the click still asks once.
    EXPECT_EQ (questions, 1);
}

TEST_F (EditorPageTest, TheTunerReplacesTheOverviewAndAnyHeaderButtonOnlyAsksToLeaveIt)
{
    setPatches ({ unitOf (driveId), unitOf (driveId) });
    auto& p = makePage();
    connect();
    click (p.getAddButton());
    click (p.getTunerButton());
    // TUNER sends a request and does not show the tuner by itself. The page waits for the device's
    // mode event, broadcast below, so the tuner also appears when it is switched on at the device.
    EXPECT_EQ (control.calls ("setTunerMode"), std::vector<std::string>{ "setTunerMode 0" });

    struct Case
    {
        bool colour;
        bool isColourLook;
    };
    // The colour setting is read when the tuner is created, so one page can show both looks in
    // turn. ADD is still on from above in the first round, and the arriving tuner has to end it.
    for (const auto& c : { Case{ true, true }, Case{ false, false } })
    {
        tunerReadings.colourTuner = c.colour;
        device.broadcast ([] (TonewrightDeviceDelegate* d) { d->deviceModeChanged (2); });
        ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() != nullptr; }));
        EXPECT_EQ (dynamic_cast<ColorTunerComponent*> (p.getTuner()) != nullptr, c.isColourLook);
        EXPECT_FALSE (p.getOverview().isVisible());
        EXPECT_FALSE (p.getAddButton().getToggleState());
        EXPECT_TRUE (p.getTunerButton().getToggleState());
        // The tuner takes the overview's place with a margin: from 495 by 56 pixels, 477 by 52
        // remain.
        EXPECT_EQ (p.getTuner()->getBounds(), p.getOverview().getBounds().reduced (9, 2));
        saveForPeople (renderComponent (p), c.colour ? "EditorPageColourTuner" : "EditorPageMonochromeTuner");

        control.clearCalls();
        for (auto* b : { &p.getAddButton(), &p.getDeleteButton(), &p.getClipButton(), &p.getSaveButton(),
                         &p.getTapButton(), &p.getTunerButton() })
            click (*b);
        // The fake sends no mode event in reply, so the tuner stays up and all six clicks meet it.
        // Each becomes the same request to leave, and the button's usual action does not happen:
        // no mode, no tempo, no question.
        EXPECT_EQ (control.calls(), std::vector<std::string> (6, "setTunerMode 1"));
        EXPECT_EQ (questions, 0);
        EXPECT_EQ (p.getOverview().getMode(), EffectOverviewComponent::Normal);

        // A reading reaches the look; leaving removes it.
        device.broadcast ([] (TonewrightDeviceDelegate* d) { d->deviceModeChanged (0); });
        pumpFor (5);
        // Mode event 3 is what takes the tuner away, just as 2 brought it; the requests to leave
        // did not do so by themselves.
        device.broadcast ([] (TonewrightDeviceDelegate* d) { d->deviceModeChanged (3); });
        ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() == nullptr; }));
        EXPECT_TRUE (p.getOverview().isVisible());
        EXPECT_FALSE (p.getTunerButton().getToggleState());
    }

    // An unplug while it shows removes it and turns TUNER off.
    device.broadcast ([] (TonewrightDeviceDelegate* d) { d->deviceModeChanged (2); });
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() != nullptr; }));
    device.changeState (DeviceState::Disconnected);
    ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() == nullptr; }));
    EXPECT_FALSE (p.getTunerButton().getToggleState());
    EXPECT_FALSE (p.getOverview().isVisible());
    saveForPeople (renderComponent (p), "EditorPageOffline");
}

TEST_F (EditorPageTest, EveryStateButConnectedRemovesTheTuner)
{
    setPatches ({ unitOf (driveId) });
    auto& p = makePage();
    connect();
    // Disconnected is covered at the end of the test above.
    const DeviceState states[] = { DeviceState::Offline,         DeviceState::Loading,
                                   DeviceState::UpgradingFx,     DeviceState::Unloading,
                                   DeviceState::Error,           DeviceState::AllInitializing,
                                   DeviceState::UpdatingFirmware };
    for (const auto state : states)
    {
        // Each round has to start connected with the overview in place, since the previous state
        // hid it. The pump lets the page take this in before the tuner event arrives.
        device.changeState (DeviceState::Connected);
        pumpFor (5);
        device.broadcast ([] (TonewrightDeviceDelegate* d) { d->deviceModeChanged (2); });
        ASSERT_TRUE (pumpUntil ([&] { return p.getTuner() != nullptr; })) << (int) state;

        device.changeState (state);
        EXPECT_TRUE (pumpUntil ([&] { return p.getTuner() == nullptr; })) << (int) state;
        EXPECT_FALSE (p.getTunerButton().getToggleState()) << (int) state;
        EXPECT_FALSE (p.getOverview().isVisible()) << (int) state;
        // Connected again, the overview is back in its place.
        device.changeState (DeviceState::Connected);
        ASSERT_TRUE (pumpUntil ([&] { return p.getOverview().isVisible(); })) << (int) state;
        EXPECT_EQ (p.getTuner(), nullptr);
    }
}

TEST_F (EditorPageTest, PatchEventsByCode)
{
    setPatches ({ unitOf (driveId), unitOf (driveId) });
    auto& p = makePage();
    connect();
    // Changed after connect, so 133 reaches the label only through an event that makes the page
    // read the tempo again.
    editing.tempo = 133;

    struct Case
    {
        int code;
        bool endsClipMode;
        bool reloads;
        const char* bpm;  // nullptr: unchanged
        const char* name; // nullptr: unchanged
        double level;     // < 0: unchanged
    };
    // Of these codes only 9 leaves clip mode on. Codes 1, 3, 4 and 16 read the effects again, 4
    // also the tempo; 2 refreshes just the level and 8 just the name.
    const Case cases[] = {
        { 1, true, true, nullptr, nullptr, -1 },   { 2, true, false, nullptr, nullptr, 64 },
        { 3, true, true, nullptr, nullptr, -1 },   { 4, true, true, "133 BPM", nullptr, -1 },
        { 5, true, false, nullptr, nullptr, -1 },  { 8, true, false, nullptr, "Lead", -1 },
        { 9, false, false, nullptr, nullptr, -1 }, { 12, true, false, nullptr, nullptr, -1 },
        { 16, true, true, nullptr, nullptr, -1 },
    };
    for (const auto& c : cases)
    {
        click (p.getClipButton());
        ASSERT_EQ (p.getOverview().getMode(), EffectOverviewComponent::Clip);
        // The marker values "x" and 5 differ from anything the fakes would supply, so a control
        // that still shows its marker was not touched by the event.
        p.getBpmLabel().setText ("x", juce::dontSendNotification);
        p.getNameLabel().setText ("x", juce::dontSendNotification);
        p.getLevelKnob().setValue (5, juce::dontSendNotification);
        editing.clearCalls();

        device.broadcast ([&c] (TonewrightDeviceDelegate* d) { d->patchEvent (c.code); });
        // Waits a set time rather than for a condition, because for some codes the expected
        // outcome is that nothing changes.
        pumpFor (20);

        EXPECT_EQ (p.getOverview().getMode() == EffectOverviewComponent::Normal, c.endsClipMode) << c.code;
        EXPECT_EQ (p.getClipButton().getToggleState(), !c.endsClipMode) << c.code;
        // The page fetches effect records through GetEffect, so a recorded call means the pedals'
        // values were read again.
        EXPECT_EQ (!editing.calls ("GetEffect").empty(), c.reloads) << c.code;
        EXPECT_EQ (p.getBpmLabel().getText(), c.bpm != nullptr ? c.bpm : "x") << c.code;
        EXPECT_EQ (p.getNameLabel().getText(), c.name != nullptr ? c.name : "x") << c.code;
        EXPECT_EQ (p.getLevelKnob().getValue(), c.level >= 0 ? c.level : 5.0) << c.code;
        // Code 9 leaves CLIP on; it is switched off here so that the next case's click turns it
        // on.
        if (p.getClipButton().getToggleState())
            click (p.getClipButton());
    }
}

TEST_F (EditorPageTest, AKnobTurnedOnTheDeviceEndsADragBeforeTheValuesReload)
{
    setPatches ({ unitOf (driveId) });
    auto& p = makePage();
    connect();
    // The pointer is used again after the event, which relies on event 1 loading values into the
    // existing pedals instead of building new ones.
    auto* pedal = p.getPedals().front();
    auto& knob = pedal->getKnob (0);
    const auto t = juce::Time::getCurrentTime();
    // A left-button press given straight to the knob starts a drag. No release follows, so the
    // drag can end only through the page's handling of the event.
    knob.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 20.0f },
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, &knob, &knob, t, { 20.0f, 20.0f }, t, 1, false));
    ASSERT_TRUE (pedal->isDragging());
    device.broadcast ([] (TonewrightDeviceDelegate* d) { d->patchEvent (1); });
    ASSERT_TRUE (pumpUntil ([&] { return !pedal->isDragging(); }));
}

TEST_F (EditorPageTest, TheLevelKnobSendsEveryStepAndOnceMoreAtTheEnd)
{
    setPatches ({ unitOf (driveId) });
    auto& p = makePage();
    connect();
    control.clearCalls();
    p.getLevelKnob().setValue (70, juce::sendNotificationSync);
    // Ending the drag sends the value once more although it has not changed since the last step,
    // hence two equal calls.
    p.sliderDragEnded (&p.getLevelKnob());
    EXPECT_EQ (control.calls ("applyPatchChange"),
               (std::vector<std::string>{ "applyPatchChange 0 70", "applyPatchChange 0 70" }));
}

TEST_F (EditorPageTest, ItsTextsHaveTheirJapanese)
{
    // juce::translate returns its argument when the current language has no entry for it, so a
    // result equal to the text means a missing translation.
    ScopedLanguage japanese ("ja");
    for (const char* text : { "ADD", "DELETE", "CLIP", "SAVE", "TAP", "TUNER", "LEVEL", "Processor",
                              "Effect Type List", "Save Changes" })
        EXPECT_NE (juce::translate (text), juce::String (text)) << text;
}

TEST_F (EditorPageTest, ConnectedWithATwoSlotUnitAndAMissingEffectForPeople)
{
    setPatches ({ unitOf (driveId), unitOf (wideId, 1), unitOf (missingId), unitOf (0) });
    auto& p = makePage();
    connect();
    const auto image = renderComponent (p);
    saveForPeople (image, "EditorPageConnected");
    // The meter is lit for 30 % of its 82 pixels.
    const int meterX = p.getProcessorLabel().getRight() + 8;
    // The drive and the expanded wide unit load 10 + 20 of 100, and 30 % of 82 pixels is 24.6, cut
    // to 24 columns. The meter is 7 pixels high, so 24 * 7 = 168 pixels are lit.
    EXPECT_EQ (countPixelsNear (image, { meterX, 75, 82, 7 }, juce::Colour (33, 145, 175), 4), 24 * 7);
    EXPECT_EQ (p.getPedals().size(), 5u);
}

TEST_F (EditorPageTest, ThePickerOpensForThePedalAndItsSelectionFollowsTheIndex)
{
    setPatches ({ unitOf (driveId), unitOf (wideId, 1) });
    typeChoice.addEffect (driveId, "Drive", "OD", 10.0f);
    typeChoice.addEffect (wideId, "Wide", "CH", 20.0f);
    auto& p = makePage();
    connect();

    bool shown = false, selectedMeanwhile = false;
    // showEffectTypeList does not return until the picker closes. It is therefore started from a
    // posted callback, which leaves the test free to wait for shown.
    juce::MessageManager::callAsync (
        [&]
        {
            // Has to be scheduled before the call below, since it fires inside the picker's modal
            // loop: it looks at the page while the picker is open and then closes it, without
            // which the call would not return.
            juce::Timer::callAfterDelay (
                20,
                [&]
                {
                    auto* modal = juce::ModalComponentManager::getInstance();
                    if (modal->getNumModalComponents() > 0)
                    {
                        auto* window = modal->getModalComponent (0);
                        saveForPeople (window->createComponentSnapshot (window->getLocalBounds()),
                                       "EditorPagePicker");
                        // Pedal 1 is the left half of the two-slot unit. The selection has to be
                        // read here, because it is taken back once the picker has closed.
                        selectedMeanwhile = p.getPedals()[1]->isSelected();
                    }
                    modal->cancelAllModalComponents();
                });
            p.showEffectTypeList (1);
            shown = true;
        });
    ASSERT_TRUE (pumpUntil ([&] { return shown; }));
    EXPECT_TRUE (selectedMeanwhile);
    EXPECT_FALSE (p.getPedals()[1]->isSelected());
}

TEST_F (EditorPageTest, TheHeaderFollowsTheDevicesGenerationAndOfflineShowsTheDeviceScreen)
{
    // A 30 by 8 patch of the header's display, between the name row, which ends at y 56, and the
    // processor row, which starts at 72. No text crosses it, so all 240 pixels have the
    // background's colour.
    const auto window = [] (int c) { return juce::Rectangle<int> (c - 250, 60, 30, 8); };
    struct Case
    {
        uint32_t generationMask;
        juce::Colour displayWindow;
    };
    // Generations 1 and 2 share one display colour; 4 has a much darker one, well outside the
    // tolerance of 16.
    const Case cases[] = { { 1, juce::Colour (64, 92, 104) },
                           { 2, juce::Colour (64, 92, 104) },
                           { 4, juce::Colour (8, 10, 12) } };
    for (const auto& c : cases)
    {
        // Set before the page is built and connected, so the header is drawn for this generation.
        device.generationMask = c.generationMask;
        auto& p = makePage();
        connect (-1);
        const auto image = renderComponent (p);
        EXPECT_EQ (countPixelsNear (image, window (640), c.displayWindow, 16), 30 * 8) << c.generationMask;
    }

    // Not connected: the device screen and no header.
    device.changeState (DeviceState::Offline);
    ASSERT_TRUE (pumpUntil ([&] { return !page->getOverview().isVisible(); }));
    const auto offline = renderComponent (*page);
    // Neither display colour may appear where the display was, which shows that the header is
    // really gone and not just drawn for another generation.
    EXPECT_EQ (countPixelsNear (offline, window (640), juce::Colour (64, 92, 104), 16), 0);
    EXPECT_EQ (countPixelsNear (offline, window (640), juce::Colour (8, 10, 12), 16), 0);
}
