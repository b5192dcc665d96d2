// The effect-chain overview: its two hit tests, modes and cursors, reordering by dragging with the
// cancel by a vertical exit, the clip selection's limits, clip drags and their acceptance, the
// coalesced change notice, the listener order and the painting by device generation.

#include "GuiTestHelpers.h"
#include "app/MainWindow.h"
#include "pages/editor/EffectOverviewComponent.h"
#include "support/FakeEffectEditing.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using Overview = EffectOverviewComponent;

// Expected colour of the chain's line, and of icons that are painted as masks: the generation test
// compares both with this one value.
const juce::Colour lineColour (40, 47, 57);

// Turns each callback into one line of text in a log owned by the test, so a single vector
// comparison checks the calls, their arguments and their order together. Two recorders may share a
// log; their tags then tell them apart.
struct Recorder : Overview::Listener
{
    // The name goes in front of each entry with nothing between, so a caller brings its own space:
    // "first " gives "first changed", and the empty default gives plain "changed".
    explicit Recorder (std::vector<std::string>& log, std::string name = "")
        : calls (log)
        , tag (std::move (name))
    {
    }

    void overviewChanged (Overview*) override { calls.push_back (tag + "changed"); }
    // What the position means depends on the mode. In Add mode it is an insertion point, 0 being
    // before the first unit; in Delete and Normal it is the number of the unit hit, and a Delete
    // click beside the chain gives 0.
    void effectUnitClicked (int position) override
    {
        calls.push_back (tag + "clicked " + std::to_string (position));
    }
    // The range is half open: "clip 0 2" stands for the units at indices 0 and 1.
    void effectUnitsDroppedOnClipboard (int first, int end) override
    {
        calls.push_back (tag + "clip " + std::to_string (first) + " " + std::to_string (end));
    }
    // The index is that of the unit in front of the drop, so it is one less than the insertion
    // point; -1 stands both for the left end and for a drop away from any edge.
    void clipDropped (int index) override { calls.push_back (tag + "dropped " + std::to_string (index)); }
    void effectUnitDragStarted (Overview*, int index) override
    {
        calls.push_back (tag + "started " + std::to_string (index));
    }
    // Both values are indices, not unit numbers. Equal values are how a cancelled drag is
    // reported.
    void effectUnitMoved (Overview*, int from, int to) override
    {
        calls.push_back (tag + "moved " + std::to_string (from) + " " + std::to_string (to));
    }

    // A reference, so the log must outlive the recorder and must be constructed before it.
    std::vector<std::string>& calls;
    std::string tag;
};

// A clip list whose answers are plain fields. A test sets them just before it asks the overview,
// so one source serves a whole table of cases.
struct FakeClipSource : ClipDragSource
{
    // Compares addresses: a drag counts as coming from the clip list when its source component is
    // this very object, whatever its type.
    bool isClipDragSource (const juce::Component* c) const override { return c == &rows; }
    int getSelectedUsage() const override { return usage; }
    float getSelectedDspLoad() const override { return load; }
    bool isSelectedCompatible() const override { return compatible; }
    // Holds a default clip at all times, so the source always has a selection and acceptance turns
    // on the other fields.
    std::optional<ClipData> getSelectedClip() const override { return ClipData(); }

    juce::Component rows;
    // Taken together the defaults describe a clip that fits: one slot, a load below 100 and a
    // compatible effect.
    int usage = 1;
    float load = 50.0f;
    bool compatible = true;
};

// The returned image shares its pixels with the one the graphics context paints on, so the fill is
// there after the context is gone.
juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (c);
    return image;
}

// Drives one overview of 600 by 60 by calling its mouse and drag handlers directly with built
// events. Results are read from the recorder's log and the overview's getters. Units are centred
// in the 600 pixels, so every x in the tests follows from the sum of the unit widths: three of 48
// start at (600 - 144) / 2 = 228.
class OverviewTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the overview is a component and its notices need the
        // message loop. The fake is handed over here once; tests change its fields later and
        // expect the overview to follow.
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        overview = std::make_unique<Overview> (fake);
        overview->setSize (600, 60);
        overview->addListener (&recorder);
    }

    void TearDown() override
    {
        // Destroyed before the base class ends its part, and while the fake and the recorder still
        // exist. Left to the member destructors, it would go only after the base teardown had run.
        overview.reset();
        MessageThreadTest::TearDown();
    }

    /** Units numbered 1.. without pictures (48 pixels each); spans and collapsed marks by index. */
    void addUnits (int count, std::vector<int> twoSlot = {}, std::vector<int> collapsed = {},
                   std::vector<int> empty = {})
    {
        // The lists hold indices from 0, while the numbers given to the units start at 1: index 0
        // is unit 1.
        const auto in = [] (const std::vector<int>& v, int i)
        { return std::find (v.begin(), v.end(), i) != v.end(); };
        // The third argument is 1 for a unit of two slots and 0 for one slot. The final -1
        // appends; any other position inserts there.
        for (int i = 0; i < count; ++i)
            overview->addUnit (i + 1, {}, in (twoSlot, i) ? 1 : 0, in (collapsed, i), false, in (empty, i),
                               -1);
        // Adding units queues a change notice. It is delivered here and then wiped, otherwise a
        // late "changed" would break the exact comparisons of the test that follows.
        pumpFor (5);
        calls.clear();
    }

    // The current position and the press position are separate arguments, so a drag event can be
    // far from where its gesture began. Both are in the overview's own coordinates.
    juce::MouseEvent event (juce::Point<int> at, juce::Point<int> downAt, bool dragged)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (
            source, at.toFloat(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, overview.get(), overview.get(), t, downAt.toFloat(), t, 1,
            dragged);
    }

    /** Moves to from, presses, drags through the points and releases at the last. */
    void gesture (juce::Point<int> from, std::vector<juce::Point<int>> through)
    {
        // A real pointer arrives before it presses, and it is this move that brings the hover to
        // the spot.
        overview->mouseMove (event (from, from, false));
        overview->mouseDown (event (from, from, false));
        // Each drag event keeps the original press position, so distances are measured from the
        // start and not from the previous point.
        for (const auto& p : through)
            overview->mouseDrag (event (p, from, true));
        // Without any points the release falls on the press position with the dragged flag false,
        // which makes the gesture a click.
        const auto end = through.empty() ? from : through.back();
        overview->mouseUp (event (end, from, !through.empty()));
    }

    // 30 is half the height of 60, so a click never comes near the vertical exit limits.
    void click (int x) { gesture ({ x, 30 }, {}); }

    // A unit keeps its number when it moves, so this list shows where each one went.
    std::vector<int> order() const
    {
        std::vector<int> numbers;
        for (int i = 0; i < overview->getUnitCount(); ++i)
            numbers.push_back (overview->getUnitNumber (i));
        return numbers;
    }

    // The order matters: the recorder binds to the log above it, and the overview, which uses both
    // the fake and the recorder, comes last and so would be destroyed first.
    FakeEffectEditing fake;
    std::vector<std::string> calls;
    Recorder recorder{ calls };
    std::unique_ptr<Overview> overview;
};
} // namespace

TEST_F (OverviewTest, HitTests)
{
    // A unit of 0 means no unit hit, since numbers start at 1. For insertion 0 is a real place,
    // before the first unit, so a miss there is -1.
    struct Case
    {
        int x;
        int unit;
        int insertion;
    };
    // An empty chain, 600 wide: its left offset is half the width.
    ASSERT_EQ (overview->getLeftOffset(), 300);
    // The insertion point reaches 8 pixels to each side, both ends included: 292 and 308 hit, 291
    // and 309 miss.
    const Case empty[] = { { 300, 0, 0 },  { 292, 0, 0 }, { 291, 0, -1 }, { 308, 0, 0 },
                           { 309, 0, -1 }, { -1, 0, -1 }, { 600, 0, -1 }, { 0, 0, -1 } };
    for (const auto& c : empty)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (overview->unitNumberAt (c.x), c.unit);
        EXPECT_EQ (overview->insertionPointAt (c.x), c.insertion);
    }

    // Three units of 48: from 228, right edges at 276, 324 and 372.
    addUnits (3);
    ASSERT_EQ (overview->getLeftOffset(), 228);
    // A right edge belongs to the next unit: 275 is unit 1, 276 unit 2. Around the edge at 276
    // insertion point 1 spans 268 to 284. Space left of the chain still counts as unit 1, down to
    // x 0, while space right of it is no unit.
    const Case three[] = {
        { 0, 1, -1 },   { 227, 1, 0 },  { 275, 1, 1 },  { 276, 2, 1 },  { 284, 2, 1 },
        { 285, 2, -1 }, { 267, 1, -1 }, { 268, 1, 1 },  { 371, 3, 3 },  { 372, 0, 3 },
        { 380, 0, 3 },  { 381, 0, -1 }, { 599, 0, -1 }, { 600, 0, -1 }, { -5, 0, -1 },
    };
    for (const auto& c : three)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (overview->unitNumberAt (c.x), c.unit);
        EXPECT_EQ (overview->insertionPointAt (c.x), c.insertion);
    }

    // Widths: collapsed 36, a picture's half width + 12, none 48.
    overview->addUnit (9, solid (80, 60, juce::Colours::red), 0, false, false, false, 0);
    // Inserted at index 1, behind the unit just put in front, hence the order 9, 8, 1, 2, 3.
    overview->addUnit (8, {}, 0, true, false, false, 1);
    EXPECT_EQ (order(), (std::vector<int>{ 9, 8, 1, 2, 3 }));
    // The picture is 80 wide, so 80 / 2 + 12 = 52; its height plays no part.
    EXPECT_EQ (overview->getUnitWidth (0), 52);
    EXPECT_EQ (overview->getUnitWidth (1), 36);
    // The three plain units take 144, so the chain is 232 wide and starts at 184.
    EXPECT_EQ (overview->getLeftOffset(), (600 - 52 - 36 - 144) / 2);
}

TEST_F (OverviewTest, AddModeOnAFullChainStaysNormalWithTheFullCursor)
{
    struct Case
    {
        const char* what;
        int units;
        std::vector<int> twoSlot;
        std::vector<int> empty;
        Overview::Mode mode;
        Overview::Cursor cursor;
    };
    // With a limit of 4, three single units leave room. Making the first one a two-slot unit gives
    // 2 + 1 + 1 = 4, which is full. In the last case the empty unit is the fourth slot, although a
    // clip drag does not count it.
    const Case cases[] = {
        { "room left", 3, {}, {}, Overview::Add, Overview::Cursor::add },
        { "full", 3, { 0 }, {}, Overview::Normal, Overview::Cursor::addFull },
        { "an empty unit counts", 4, {}, { 3 }, Overview::Normal, Overview::Cursor::addFull },
    };
    // Set after the overview was built, so the limit has to be read from the fake when the mode is
    // asked for.
    fake.maxEffectUnits = 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        overview->clearUnits();
        addUnits (c.units, c.twoSlot, {}, c.empty);
        // Asking for Add on a full chain is not refused silently: the mode falls back to Normal,
        // but the cursor differs from Normal's own, which shows the user why.
        overview->setMode (Overview::Add);
        EXPECT_EQ (overview->getMode(), c.mode);
        EXPECT_EQ (overview->getCursor(), c.cursor);
    }

    // The modes are held as int because 7 is none of them; an unknown mode must give the normal
    // cursor.
    const std::pair<int, Overview::Cursor> others[] = { { Overview::Delete, Overview::Cursor::remove },
                                                        { Overview::Clip, Overview::Cursor::clip },
                                                        { Overview::Normal, Overview::Cursor::normal },
                                                        { 7, Overview::Cursor::normal } };
    for (const auto& [mode, cursor] : others)
    {
        overview->setMode (mode);
        EXPECT_EQ (overview->getCursor(), cursor);
    }
}

TEST_F (OverviewTest, ClicksInEachMode)
{
    addUnits (3); // 228 .. 372
    struct Case
    {
        Overview::Mode mode;
        int x;
        const char* call;
    };
    // Add takes the nearest edge within 8 pixels: 276 is the edge after unit 1, 230 lies 2 from
    // the left end, 373 lies 1 past the right end. Delete and Normal take the unit under the
    // pointer: 300 is in unit 2 (276 to 324). Delete at 500 hits nothing and still reports 0.
    const Case cases[] = {
        { Overview::Add, 276, "clicked 1" },    { Overview::Add, 230, "clicked 0" },
        { Overview::Add, 373, "clicked 3" },    { Overview::Delete, 300, "clicked 2" },
        { Overview::Delete, 500, "clicked 0" }, { Overview::Normal, 350, "clicked 3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        overview->setMode (c.mode);
        // Cleared after the mode change, so what is compared comes from the click alone.
        calls.clear();
        click (c.x);
        EXPECT_EQ (calls, (std::vector<std::string>{ c.call }));
    }

    // Away from any insertion point an Add click reports nothing.
    overview->setMode (Overview::Add);
    calls.clear();
    // 250 lies 22 pixels from the edge at 228 and 26 from the one at 276, both beyond the reach of
    // 8.
    click (250);
    EXPECT_TRUE (calls.empty());

    // After the pointer leaves, the marker stands before the first unit.
    overview->mouseExit (event ({ 700, 30 }, { 700, 30 }, false));
    // 0 is a place, not a miss: a pointer inside the chain but far from any edge gives -1 instead.
    EXPECT_EQ (overview->getHover(), 0);
}

TEST_F (OverviewTest, DraggingReordersAndAVerticalExitCancels)
{
    addUnits (4); // 204, 252, 300, 348 .. 396
    // Pressed on index 0 (204 to 252). At 250 the pointer is still over that unit, at 310 it is
    // over index 2 (300 to 348), so unit 1 ends up there.
    gesture ({ 210, 30 }, { { 250, 30 }, { 310, 30 } });
    EXPECT_EQ (order(), (std::vector<int>{ 2, 3, 1, 4 }));
    // Two drag events give one start and one move. The change notice is not in the list, because
    // it waits for the message loop, which has not run since the press.
    EXPECT_EQ (calls, (std::vector<std::string>{ "started 0", "moved 0 2" }));
    EXPECT_EQ (overview->getDraggedUnit(), 0);
    EXPECT_EQ (overview->getDragOverlay(), nullptr);
    // Lets a notice still in the queue arrive before the next chain is built.
    pumpFor (5);

    struct Case
    {
        int y;
        bool cancelled;
    };
    // The drag may leave the height of 60 by up to 50 pixels: y from -50 to 109 keeps it, 110 and
    // -51 cancel it.
    const Case cases[] = { { 60 + 49, false }, { 60 + 50, true }, { -50, false }, { -51, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        overview->clearUnits();
        addUnits (4);
        // The first point already carries the unit to index 2; the second then leaves vertically.
        // A cancel therefore has to undo a reordering that has taken place.
        gesture ({ 210, 30 }, { { 310, 30 }, { 310, c.y } });
        if (c.cancelled)
        {
            // Back at its start, reported as a move onto itself; each later event out there starts
            // the drag anew and cancels it again.
            EXPECT_EQ (order(), (std::vector<int>{ 1, 2, 3, 4 }));
            // An ASSERT, because the next lines index the log; the exact number of entries is left
            // open.
            ASSERT_GE (calls.size(), 2u);
            EXPECT_EQ (calls[0], "started 0");
            EXPECT_EQ (calls[1], "moved 0 0");
            for (const auto& call : calls)
                EXPECT_TRUE (call == "started 0" || call == "moved 0 0") << call;
        }
        else
        {
            EXPECT_EQ (order(), (std::vector<int>{ 2, 3, 1, 4 }));
            EXPECT_EQ (calls, (std::vector<std::string>{ "started 0", "moved 0 2" }));
        }
    }

    // A unit dragged is not drawn in the row while its ghost is.
    overview->clearUnits();
    overview->addUnit (1, solid (72, 80, juce::Colours::red), 0, false, false, false, -1);
    overview->addUnit (2, {}, 0, false, false, false, -1);
    // With this mask pictures are painted in their own colours, so a red icon left in the row
    // would be found. As a mask it would be in the line's colour and the count would be 0 for the
    // wrong reason.
    fake.generationMask = 4;
    const int left = overview->getUnitLeft (0);
    overview->mouseMove (event ({ left + 10, 30 }, { left + 10, 30 }, false));
    overview->mouseDown (event ({ left + 10, 30 }, { left + 10, 30 }, false));
    // One pixel of movement is enough to start the drag and create the ghost.
    overview->mouseDrag (event ({ left + 10, 31 }, { left + 10, 30 }, true));
    ASSERT_NE (overview->getDragOverlay(), nullptr);
    auto image = overview->createComponentSnapshot (overview->getLocalBounds(), false);
    overview->getDragOverlay()->setVisible (false);
    // The picture of 72 by 80 is drawn at half size, 36 by 40, at 6 pixels across and 2 + 3 down
    // from the unit's origin.
    const juce::Rectangle<int> icon (left + 6, 5, 36, 40);
    EXPECT_EQ (countPixelsNear (image, icon, juce::Colours::red, 40), 0);
    // Releases the unit, so the overview is not destroyed in the middle of a drag.
    overview->mouseUp (event ({ left + 10, 31 }, { left + 10, 30 }, true));
}

TEST_F (OverviewTest, ClipSelectionHoldsAtMostFourSlotsAndNoCollapsedUnit)
{
    // Slots 2, 2, 1, 1: units from 204 with right edges 252, 300, 348, 396.
    addUnits (4, { 0, 1 });
    // The mode comes before any click, since a press selects units only in Clip mode.
    overview->setMode (Overview::Clip);
    // Within 8 pixels of the chain's left end a press takes an edge, selecting nothing yet.
    click (210);
    EXPECT_EQ (overview->getSelectionStart(), -1);
    // 220 is 16 pixels from the left end and 32 from the edge at 252, so it is a plain hit on the
    // first unit.
    click (220);
    EXPECT_EQ (overview->getSelectionStart(), 0);
    EXPECT_EQ (overview->getSelectionCount(), 1);
    EXPECT_EQ (overview->getSelectionArea(), juce::Rectangle<int> (204, 0, 48, 60));

    // From its right edge: to unit 2 (4 slots) it widens, to unit 3 (5 slots) it does not.
    gesture ({ 251, 30 }, { { 280, 30 }, { 320, 30 } });
    EXPECT_EQ (overview->getSelectionStart(), 0);
    // At 280 the range is units 0 and 1, 2 + 2 = 4 slots, which is the limit. At 320 it would be
    // 5, so the last valid range stays instead of the selection being dropped.
    EXPECT_EQ (overview->getSelectionCount(), 2);
    EXPECT_EQ (overview->getSelectionArea(), juce::Rectangle<int> (204, 0, 96, 60));

    // A click inside stores it.
    calls.clear();
    click (260);
    EXPECT_EQ (calls, (std::vector<std::string>{ "clip 0 2" }));

    // Dragged from inside it moves (units 1 and 2: 3 slots) and widens to unit 3 (4 slots).
    gesture ({ 230, 30 }, { { 280, 30 } });
    // Pressed over index 0 and dragged to index 1, a shift of one: the start moves from 0 to 1 and
    // the count stays.
    EXPECT_EQ (overview->getSelectionStart(), 1);
    EXPECT_EQ (overview->getSelectionCount(), 2);
    // The selection now ends at 348, so 347 grips its right edge; 370 is over index 3 and the
    // slots are 2 + 1 + 1 = 4.
    gesture ({ 347, 30 }, { { 370, 30 } });
    EXPECT_EQ (overview->getSelectionCount(), 3);
    EXPECT_EQ (overview->getSelectionArea(), juce::Rectangle<int> (252, 0, 144, 60));
    // Moved back onto unit 0 it would hold 5 slots: it stays.
    gesture ({ 320, 30 }, { { 280, 30 } });
    // From index 2 to index 1 is a shift of -1, giving units 0 to 2 with 2 + 2 + 1 slots. The move
    // is refused as a whole; the selection is not shortened to fit.
    EXPECT_EQ (overview->getSelectionStart(), 1);
    EXPECT_EQ (overview->getSelectionCount(), 3);

    // setMode clears the selection.
    overview->setMode (Overview::Clip);
    EXPECT_EQ (overview->getSelectionStart(), -1);
    EXPECT_EQ (overview->getSelectionCount(), 0);

    // One slot each with a collapsed unit in the middle (36 wide): 234, right edges 282, 318, 366.
    overview->clearUnits();
    addUnits (3, {}, { 1 });
    overview->setMode (Overview::Clip);
    // 300 is inside the collapsed unit, which covers 282 to 318.
    click (300);
    EXPECT_EQ (overview->getSelectionStart(), -1); // neither the collapsed unit nor another
    EXPECT_EQ (overview->getSelectionCount(), 0);
    click (255);
    EXPECT_EQ (overview->getSelectionStart(), 0);
    // Gripped at the right edge of unit 0 (282). Both points would bring the collapsed unit into
    // the range, the second by passing over it, so the count stays 1.
    gesture ({ 281, 30 }, { { 300, 30 }, { 340, 30 } });
    EXPECT_EQ (overview->getSelectionCount(), 1);
    // From the left edge of unit 2 leftwards over the collapsed one: no.
    click (340);
    EXPECT_EQ (overview->getSelectionStart(), 2);
    // The same from the other side: unit 2 begins at 318, so 319 grips its left edge.
    gesture ({ 319, 30 }, { { 300, 30 }, { 255, 30 } });
    EXPECT_EQ (overview->getSelectionStart(), 2);
    EXPECT_EQ (overview->getSelectionCount(), 1);
}

TEST_F (OverviewTest, ChangesAreToldOncePerTurnLastListenerFirst)
{
    std::vector<std::string> log;
    // Both write to the same log, which makes the order between the listeners visible.
    Recorder first (log, "first "), second (log, "second ");
    // Takes another listener away from inside its own callback. Listeners are told from the last
    // added to the first, so the victim, added earlier, has not been reached yet and must be
    // skipped in the running round.
    struct Remover : Overview::Listener
    {
        void overviewChanged (Overview* o) override
        {
            log->push_back ("remover changed");
            o->removeListener (victim);
        }
        std::vector<std::string>* log = nullptr;
        Overview::Listener* victim = nullptr;
    } remover;
    remover.log = &log;
    remover.victim = &first;

    overview->removeListener (&recorder);
    overview->addListener (&first);
    overview->addListener (&second);
    overview->addListener (&second); // once only
    overview->addUnit (1, {}, 0, false, false, false, -1);
    overview->addUnit (2, {}, 0, false, false, false, -1);
    overview->addUnit (3, {}, 0, false, false, false, -1);
    // Nothing is told inside addUnit itself; the notice waits for the message loop.
    EXPECT_TRUE (log.empty());
    EXPECT_TRUE (pumpUntil ([&] { return !log.empty(); }));
    // pumpUntil stops at the first entry; the further pumping would bring up a second round if the
    // three additions were not merged.
    pumpFor (20);
    EXPECT_EQ (log, (std::vector<std::string>{ "second changed", "first changed" }));

    // A listener may remove another while it is told.
    log.clear();
    overview->addListener (&remover);
    // The first argument is a unit number, the second an index. 9 is past the end and puts the
    // unit last.
    overview->moveUnit (1, 9);
    EXPECT_EQ (order(), (std::vector<int>{ 2, 3, 1 }));
    EXPECT_TRUE (pumpUntil ([&] { return log.size() >= 2; }));
    pumpFor (20);
    EXPECT_EQ (log, (std::vector<std::string>{ "remover changed", "second changed" }));

    // Nothing changed, nothing told.
    log.clear();
    // Unit 1 already stands at index 2, and there is no unit 7, so neither call changes the order.
    overview->moveUnit (1, 2);
    overview->moveUnit (7, 0);
    pumpFor (20);
    EXPECT_TRUE (log.empty());
}

TEST_F (OverviewTest, ClipDragsAreAcceptedWhenTheClipFits)
{
    FakeClipSource source;
    juce::Component stranger;
    overview->setClipSource (&source);
    // Five slots with three in use leave two, which decides the first two cases below.
    fake.maxEffectUnits = 5;
    addUnits (4, {}, {}, { 3 }); // 3 slots in use; the empty unit counts nothing here

    struct Case
    {
        const char* what;
        const char* description;
        bool fromRows;
        int usage;
        float load;
        bool compatible;
        bool accepted;
    };
    // Each refused case breaks a single condition, so a failure names the check at fault. The load
    // limit includes 100 itself.
    const Case cases[] = {
        { "fits", "ClipboardItem", true, 2, 50.0f, true, true },
        { "too many slots", "ClipboardItem", true, 3, 50.0f, true, false },
        { "load 100", "ClipboardItem", true, 1, 100.0f, true, true },
        { "load 100.1", "ClipboardItem", true, 1, 100.1f, true, false },
        { "incompatible", "ClipboardItem", true, 1, 50.0f, false, false },
        { "another description", "PatchPoolItem", true, 1, 50.0f, true, false },
        { "another source", "ClipboardItem", false, 1, 50.0f, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        source.usage = c.usage;
        source.load = c.load;
        source.compatible = c.compatible;
        // The source component is either the list's own or an unrelated one; the description alone
        // is not enough to be accepted.
        const juce::DragAndDropTarget::SourceDetails details (
            c.description, c.fromRows ? &source.rows : &stranger, { 0, 0 });
        EXPECT_EQ (overview->isInterestedInDragSource (details), c.accepted);
    }
    // Without a clip source no drag is accepted. The drops below call the handlers directly, so
    // they do not depend on this answer.
    overview->setClipSource (nullptr);
    EXPECT_FALSE (overview->isInterestedInDragSource ({ "ClipboardItem", &source.rows, { 0, 0 } }));

    // Dropped after unit 2 (right edge 204 + 96): the index of unit 2; at the left end -1; away from
    // any insertion point -1.
    const std::pair<int, const char*> drops[] = { { 300, "dropped 1" },
                                                  { 205, "dropped -1" },
                                                  { 230, "dropped -1" } };
    // 300 is the edge after index 1, insertion point 2, reported as 2 - 1. 205 is insertion point
    // 0, reported as -1. 230 is 26 and 22 pixels from its nearest edges, so it has none.
    for (const auto& [x, call] : drops)
    {
        SCOPED_TRACE (call);
        calls.clear();
        const juce::DragAndDropTarget::SourceDetails details ("ClipboardItem", &source.rows, { x, 30 });
        // Enter, move and drop come in the order a drag container sends them. Enter sets the
        // drag-over mark and the drop must take it away again.
        overview->itemDragEnter (details);
        EXPECT_TRUE (overview->isDragOver());
        overview->itemDragMove (details);
        overview->itemDropped (details);
        EXPECT_EQ (calls, (std::vector<std::string>{ call }));
        EXPECT_FALSE (overview->isDragOver());
        // A drop leaves the hover where a pointer leaving the overview does, before the first
        // unit.
        EXPECT_EQ (overview->getHover(), 0);
    }
}

TEST_F (OverviewTest, IconsAreMasksBeforeTheSecondGeneration)
{
    struct Case
    {
        uint32_t generationMask;
        juce::Colour expected;
    };
    // Masks 1 and 3 lack bit 2 and paint the icon in the line's colour; 4 has it and shows the red
    // picture.
    const Case cases[] = { { 0x1, lineColour }, { 0x3, lineColour }, { 0x4, juce::Colours::red } };
    overview->addUnit (1, solid (72, 80, juce::Colours::red), 0, false, false, false, -1);
    overview->addUnit (2, solid (72, 80, juce::Colours::red), 0, false, true, false, -1);
    overview->addUnit (3, {}, 0, true, false, false, -1);
    overview->addUnit (4, {}, 0, false, false, false, -1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.generationMask);
        // The same overview is rendered for each mask, so the mask must be read at painting and
        // not kept from when the units were added.
        fake.generationMask = c.generationMask;
        const auto image = renderComponent (*overview);
        saveForPeople (image, "overview-generation-" + juce::String ((int) c.generationMask));
        const int left = overview->getUnitLeft (0);
        // The icon at (6, 3) within the unit, the unit's origin 2 pixels down.
        EXPECT_TRUE (coloursNear (image.getPixelAt (left + 6 + 18, 5 + 30), c.expected, 4));
    }
    // The line runs from the left edge to the chain and from its end to the right edge.
    const auto image = renderComponent (*overview);
    // 27 centres a band of 6 pixels in the height of 60, and 3 more lands in its middle, at y 30.
    const int m = (60 - 6) / 2;
    EXPECT_TRUE (coloursNear (image.getPixelAt (2, m + 3), lineColour, 4));
    EXPECT_TRUE (coloursNear (image.getPixelAt (597, m + 3), lineColour, 4));

    // Modes and marks for people to look at.
    overview->setMode (Overview::Add);
    overview->mouseMove (event ({ overview->getUnitLeft (1), 30 }, { 0, 0 }, false));
    saveForPeople (renderComponent (*overview), "overview-add");
    overview->setMode (Overview::Delete);
    overview->mouseMove (event ({ overview->getUnitLeft (1) + 10, 30 }, { 0, 0 }, false));
    const auto deleting = renderComponent (*overview);
    saveForPeople (deleting, "overview-delete");
    // The mask is still 4, so the unit's picture is red too; but it begins 6 pixels in. The strip
    // at 2 and 3 pixels therefore sees the delete mark alone.
    EXPECT_GT (
        countPixelsNear (deleting, { overview->getUnitLeft (1) + 2, 0, 2, 56 }, juce::Colours::red, 60), 10);
    overview->setMode (Overview::Clip);
    // 10 pixels in, beyond the 8 where a press would take an edge and select nothing.
    click (overview->getUnitLeft (0) + 10);
    const auto clip = renderComponent (*overview);
    saveForPeople (clip, "overview-clip");
    EXPECT_GT (countPixelsNear (clip, overview->getSelectionArea(), juce::Colour (30, 97, 134), 60), 100);
}

TEST_F (OverviewTest, TheInsertionMarkerStandsAtTheHoveredEdge)
{
    const juce::Colour marker (247, 170, 103);
    // True when enough marker pixels stand within 6 of x and none lie further left than 8 before
    // it. The right side is not checked. It renders anew on each call, so it sees the state at
    // that moment.
    const auto markerAt = [&] (int x)
    {
        const auto image = renderComponent (*overview);
        return countPixelsNear (image, { x - 6, 0, 13, 57 }, marker, 30) > 50 &&
               countPixelsNear (image, { 0, 0, std::max (0, x - 8), 60 }, marker, 30) == 0;
    };

    // An empty chain: before the first unit, at the left offset.
    overview->setMode (Overview::Add);
    overview->mouseMove (event ({ 300, 30 }, { 300, 30 }, false));
    EXPECT_EQ (overview->getHover(), 0);
    EXPECT_TRUE (markerAt (300));
    saveForPeople (renderComponent (*overview), "overview-add-empty");

    // After unit 2 of three (228, 276, 324); once the pointer has left, before the first.
    addUnits (3);
    overview->setMode (Overview::Add);
    // 320 is 4 pixels before the edge at 324, so the marker has to jump to the edge rather than
    // stand under the pointer.
    overview->mouseMove (event ({ 320, 30 }, { 320, 30 }, false));
    EXPECT_EQ (overview->getHover(), 2);
    EXPECT_TRUE (markerAt (324));
    overview->mouseExit (event ({ 700, 30 }, { 700, 30 }, false));
    EXPECT_TRUE (markerAt (228));

    // Away from any edge there is no marker; in Normal mode neither.
    overview->mouseMove (event ({ 250, 30 }, { 250, 30 }, false));
    EXPECT_EQ (overview->getHover(), -1);
    EXPECT_EQ (countPixelsNear (renderComponent (*overview), overview->getLocalBounds(), marker, 30), 0);
    overview->setMode (Overview::Normal);
    // 276 is exactly an edge and would show the marker in Add mode, so its absence comes from the
    // mode.
    overview->mouseMove (event ({ 276, 30 }, { 276, 30 }, false));
    EXPECT_EQ (countPixelsNear (renderComponent (*overview), overview->getLocalBounds(), marker, 30), 0);
}
