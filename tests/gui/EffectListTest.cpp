// The effect page and its list against fakes: the rows' filter and sort, the cells' figures, the
// "Used Memory" meter, the clicks, the menu and the delete question acting on the effect captured
// when the menu opened, drops, the device screen, and pictures of the page.

#include "DesktopHelper.h"
#include "GuiTestHelpers.h"
#include "RealControllerFixture.h"
#include "ScopedLanguage.h"
#include "catalogue/effects/VfxEffect.h"
#include "libraries/effectpool/EffectPoolItem.h"
#include "pages/effect/EffectPageComponent.h"
#include "support/FakeDeviceController.h"
#include "support/FakeEffectLibrary.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace
{
using List = EffectListComponent;

// The three colours are compared with rendered pixels at a tolerance of 2, so a colour change in
// the page's painting has to be repeated here.
const juce::Colour meterUsed (33, 145, 175);
const juce::Colour meterFree (30, 97, 134);
const juce::Colour pageBackground (26, 30, 36);

// Posts a marker to the message queue and pumps until it has run. Messages are delivered in order,
// so whatever was already posted, such as a header's sort notice or a rebuild request, has been
// handled by then. Messages posted while it pumps are not covered.
void drainMessages()
{
    // The flag is shared with the callback rather than kept on the stack, since the callback may
    // still run after pumpUntil has given up and this function has returned.
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    pumpUntil ([done] { return done->load(); });
}

// Keeps the row order, so comparing the result with an expected vector checks the sorting as well
// as which effects are shown.
std::vector<uint32_t> idsOf (const List& list)
{
    std::vector<uint32_t> ids;
    for (const auto& row : list.getRows())
        ids.push_back (row.effectId);
    return ids;
}

// Runs an EffectListComponent on the message thread against a fake controller and a fake library
// that records the calls made on it. Tests fill `effects`, build a list with makeList, then either
// call updateRows themselves or send a state change and pump until the rows arrive. The `english`
// flag is read by the list through a callback, so it can be changed after the list is built.
class EffectListTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        // Menu items, column titles and questions are compared as English text, so the language is
        // fixed before a test builds anything.
        setLanguageSetting ("en");
        // Set directly, without a notification: no list exists yet. A test that needs the list to
        // react uses changeState instead.
        fake.state = DeviceState::Connected;
    }

    void TearDown() override
    {
        // A test that fails halfway can leave a menu or a modal box open. Both are dismissed here,
        // and the pump lets the windows go, because later tests assert that no dialog is open.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); });
        MessageThreadTest::TearDown();
    }

    /** Four effects in two categories, listed out of order, with distinct loads, uses and stars. */
    void addFourEffects()
    {
        // The values are chosen to produce ties: `a` and `c` share a usage count of 2, `b` and `d`
        // share the star, and each category holds two effects. Changing one of them changes the
        // orders expected in the sort test.
        auto& a = effects.add (0x01000003, "beta", "DYNAMICS");
        a.dspLoad = 10.0f;
        a.usageCount = 2;
        auto& b = effects.add (0x01000001, "Alpha", "DYNAMICS");
        b.dspLoad = 30.0f;
        b.favourite = 1;
        auto& c = effects.add (0x02000002, "gamma", "FILTER");
        c.dspLoad = 20.0f;
        c.usageCount = 2;
        auto& d = effects.add (0x02000001, "Delta", "FILTER");
        d.dspLoad = 5.0f;
        d.usageCount = 1;
        d.favourite = 1;
    }

    // Without a pool the list gets a null pointer, which it has to cope with when something is
    // dropped on it. The size matters to the tests that render the list and measure pixels.
    std::unique_ptr<List> makeList (EffectPoolComponent* pool = nullptr)
    {
        auto list = std::make_unique<List> (fake, effects, pool);
        list->setSize (900, 400);
        // Captures the fixture, not the flag's value, so the answer follows a later change of
        // `english`. The list must therefore not outlive the fixture.
        list->setEnglishQuery ([this] { return english; });
        return list;
    }

    FakeDeviceController fake;
    FakeEffectLibrary effects;
    bool english = true;
};

// In addFourEffects the ids starting 0x01 are filed under DYNAMICS and those starting 0x02 under
// FILTER. In rising order they run idB, idA, idD, idC, which is also the order of the default
// category sort.
constexpr uint32_t idA = 0x01000003, idB = 0x01000001, idC = 0x02000002, idD = 0x02000001;
} // namespace

// Eight ids go in and three come out. Id 0 and those whose top byte is 0x1A, 0x1B, 0x1E or 0x1F
// are dropped, while 0x1C, lying between them, has to stay; a plain range check from 0x1A to 0x1F
// would lose it.
TEST_F (EffectListTest, RowsLeaveOutTheEmptyIdIrSlotsAndOnOffUnits)
{
    for (const uint32_t id :
         { 0x01000010u, 0u, 0x1A000001u, 0x1B000010u, 0x1E000001u, 0x1F000001u, 0x02000020u, 0x1C000001u })
        effects.add (id, "fx");
    auto list = makeList();

    // Nothing here calls updateRows: the state notification alone has to fill the rows. It is
    // handled later on the message loop, hence the wait.
    fake.changeState (DeviceState::Connected);
    ASSERT_TRUE (pumpUntil ([&] { return !list->getRows().empty(); }));

    EXPECT_EQ (idsOf (*list), (std::vector<uint32_t>{ 0x01000010u, 0x02000020u, 0x1C000001u }));
}

TEST_F (EffectListTest, TheStatesEmptyKeepOrRebuildTheRows)
{
    struct Case
    {
        DeviceState state;
        bool rowsAfter;
    };
    // Three states must leave the list empty and four must leave it filled. The fake still holds
    // its effect throughout, so `rowsAfter` being true accepts rows that were kept as well as rows
    // that were rebuilt.
    const Case cases[] = {
        { DeviceState::Disconnected, false },    { DeviceState::Unloading, false },
        { DeviceState::AllInitializing, false }, { DeviceState::Offline, true },
        { DeviceState::UpgradingFx, true },      { DeviceState::Error, true },
        { DeviceState::Loading, true },
    };
    effects.add (0x01000010, "fx");
    auto list = makeList();
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        // Going back to Connected refills the rows before the next state is tried, so a case that
        // emptied them cannot influence the one after it.
        fake.changeState (DeviceState::Connected);
        drainMessages();
        ASSERT_EQ (list->getRows().size(), 1u);
        fake.changeState (c.state);
        drainMessages();
        EXPECT_EQ (!list->getRows().empty(), c.rowsAfter);
    }
}

TEST_F (EffectListTest, TheColumnTitlesInEnglishAndJapaneseWithFavUntranslated)
{
    struct Case
    {
        const char* language;
        std::vector<juce::String> titles;
    };
    const Case cases[] = {
        { "en", { "Category", "Effect", "Power", "Comment", "Use", "Fav" } },
        { "ja",
          { juce::String::fromUTF8 ("カテゴリー"), juce::String::fromUTF8 ("エフェクト"),
            juce::String::fromUTF8 ("パワー"), juce::String::fromUTF8 ("コメント"),
            juce::String::fromUTF8 ("使用"), "Fav" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        // The language is switched before the list is made, so the titles checked are those a list
        // gets when it is created under that language.
        ScopedLanguage language (c.language);
        auto list = makeList();
        auto& header = list->getHeader();
        ASSERT_EQ (header.getNumColumns (true), 6);
        // Column ids start at 1, as JUCE does not allow 0 for one, while the expected titles are
        // indexed from 0.
        for (int id = 1; id <= 6; ++id)
        {
            EXPECT_EQ (header.getColumnName (id), c.titles[(size_t) id - 1]);
        }
        EXPECT_EQ (list->getRowHeight(), 56);
        EXPECT_EQ (header.getHeight(), 35);
    }
}

TEST_F (EffectListTest, EachColumnSortsBothWaysWithItsTieBreaks)
{
    struct Case
    {
        int column;
        bool forwards;
        std::vector<uint32_t> order;
    };
    // Ties keep the lower id first in both directions: with two uses each, idA stands before idC
    // forwards and backwards, so a backward sort is not simply the forward order reversed.
    // Forwards on the star column puts the starred effects on top. A sort by raw character codes
    // would give "Alpha", "Delta", "beta", "gamma" on the name column, which the expected order
    // rules out.
    const Case cases[] = {
        { List::categoryColumn, true, { idB, idA, idD, idC } },
        // Descending categories, low ids still ascending within one.
        { List::categoryColumn, false, { idD, idC, idB, idA } },
        // Letter case ignored: "Alpha", "beta", "Delta", "gamma".
        { List::effectColumn, true, { idB, idA, idD, idC } },
        { List::effectColumn, false, { idC, idD, idA, idB } },
        { List::powerColumn, true, { idD, idA, idC, idB } },
        { List::powerColumn, false, { idB, idC, idA, idD } },
        { List::useColumn, true, { idB, idD, idA, idC } },
        { List::useColumn, false, { idA, idC, idD, idB } },
        { List::favColumn, true, { idB, idD, idA, idC } },
        { List::favColumn, false, { idA, idC, idB, idD } },
    };
    addFourEffects();
    auto list = makeList();
    list->updateRows();
    // Checked before the header is touched, so this is the order a new list starts with.
    EXPECT_EQ (idsOf (*list), cases[0].order) << "the first sort is by category";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.column) + (c.forwards ? " forwards" : " backwards"));
        // The header reports a new sort column asynchronously, so the rows are not re-sorted until
        // the queue has been drained.
        list->getHeader().setSortColumnId (c.column, c.forwards);
        drainMessages();
        EXPECT_EQ (idsOf (*list), c.order);
        // A rebuild keeps the header's order.
        list->updateRows();
        EXPECT_EQ (idsOf (*list), c.order);
    }

    // The comment column does not sort: the rows stay as they are.
    auto rows = list->getRows();
    // sortRows is static and works on the vector it is given, so it can be tried on a copy without
    // disturbing the list.
    const auto before = rows;
    List::sortRows (rows, List::commentColumn, true);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i].effectId, before[i].effectId);
}

TEST_F (EffectListTest, PowerIsTheShareOfTheDspBudgetWithItsBar)
{
    struct Case
    {
        uint32_t capacity;
        const char* text;
        int barWidth;
    };
    // A load of 30 out of 120 is 25%, and the bar takes a quarter of the 96 - 12 = 84 pixels
    // available, which is 21. Out of 60 it is 50% and 42 pixels. A capacity of 0 must give "0%"
    // and no bar rather than a division by zero.
    const Case cases[] = { { 120, "25%", (96 - 12) / 4 }, { 0, "0%", 0 }, { 60, "50%", (96 - 12) / 2 } };
    auto& effect = effects.add (0x01000010, "fx");
    effect.dspLoad = 30.0f;
    effect.red = effect.green = effect.blue = 0; // a black cell shows the bar alone
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (List::powerText (30.0f, c.capacity), c.text);
        effects.dspCapacity = c.capacity;
        // The capacity is set first and a new list made for each case, so nothing drawn for the
        // previous capacity can remain.
        auto list = makeList();
        list->updateRows();
        const auto image = renderComponent (*list);
        // getColumnPosition takes a position counted from 0, not a column id, so 2 is the third
        // column, Power. The bar starts 4 pixels into the cell and is at most 42 wide here, ending
        // at 46, so the 50-pixel strip below holds it whole.
        const auto cell = list->getHeader().getColumnPosition (2);
        // The bar's rows, left of where the right-aligned figure can reach.
        const juce::Rectangle<int> barArea (cell.getX(), List::headerHeight + 16, 50, 20);
        const auto ink = inkBounds (image, barArea, juce::Colours::black, 20);
        EXPECT_EQ (ink.getWidth(), c.barWidth);
        if (c.barWidth > 0)
        {
            EXPECT_EQ (ink.getX(), cell.getX() + 4);
        }
    }
    // 150 / 120 is 1.25, and the text is not capped at 100%.
    EXPECT_EQ (List::powerText (150.0f, 120), "125%") << "a load may pass the budget";
}

// Clicks are fed straight to the list's handler, and the library's call log shows which of them
// reached the device side. Only a plain click on the star, or on the name of a deleted effect,
// should do so.
TEST_F (EffectListTest, TheStarAndAPlainClickOnADeletedNameAct)
{
    addFourEffects();
    // The fake keeps effects in the order they were added, so index 0 is idA. It is marked before
    // updateRows because the rows are filled from the library there.
    effects.getInstalledEffects()[0]->installState = VfxEffect::deleted; // idA
    auto list = makeList();
    list->updateRows();
    // The default category sort puts idB on row 0 and idA on row 1, although idA was added first.
    const int rowA = 1, rowB = 0;
    ASSERT_EQ (list->getRows()[(size_t) rowA].effectId, idA);

    // idB starts out starred. The row has to show 0 straight after the click, with no rebuild in
    // between, so the user sees the change before the library reports back.
    list->cellClickedWith (rowB, List::favColumn, false);
    EXPECT_EQ (list->getRows()[(size_t) rowB].favourite, 0) << "flipped at once";
    EXPECT_EQ (list->getLastClickedRow(), rowB);

    list->cellClickedWith (rowA, List::effectColumn, false);
    list->cellClickedWith (rowB, List::effectColumn, false); // installed: nothing to load
    // The category column triggers nothing, even on a deleted effect, but the click still counts
    // as the last clicked row, which the properties dialog relies on.
    list->cellClickedWith (rowA, List::categoryColumn, false);
    EXPECT_EQ (effects.calls(), (std::vector<std::string>{ "toggleEffectFavorite " + std::to_string (idB),
                                                           "addEffectToDevice " + std::to_string (idA) }));
    EXPECT_EQ (list->getLastClickedRow(), rowA);

    // A popup click on the name only opens the menu.
    effects.clearCalls();
    // The last argument marks a popup click. This row would be loaded by a plain click, so an
    // empty log shows that the flag is what prevents it.
    list->cellClickedWith (rowA, List::effectColumn, true);
    EXPECT_TRUE (effects.calls().empty());
}

TEST_F (EffectListTest, TheMenuOffersLoadOrDeleteByInstallState)
{
    auto& effect = effects.add (0x01000010, "fx");
    auto list = makeList();
    list->updateRows();
    for (const bool deleted : { false, true })
    {
        SCOPED_TRACE (deleted);
        effect.installState = deleted ? VfxEffect::deleted : VfxEffect::installed;
        // The star is switched together with the install state, so the two passes also cover the
        // favourite item both ticked and unticked.
        effect.favourite = deleted ? 1 : 0;
        list->updateRows();
        // The menu is built from a captured row, not from a row number, so updateRows has to run
        // first for the capture to hold the new install state.
        const auto menu = list->buildPopupMenu (*list->captureRow (0));
        std::vector<std::pair<int, juce::String>> items;
        bool favouriteTicked = false;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            items.emplace_back (it.getItem().itemID, it.getItem().text);
            if (it.getItem().itemID == List::favoriteItem)
                favouriteTicked = it.getItem().isTicked;
        }
        // Load and delete have separate ids, 2 and 3, and only one of them is offered at a time.
        // popupMenuFinished acts on these ids, so renumbering them changes what a choice does.
        const std::vector<std::pair<int, juce::String>> expected{
            { 1, "Favorite" },
            deleted ? std::pair<int, juce::String>{ 2, "Load to Device" }
                    : std::pair<int, juce::String>{ 3, "Delete from Device" },
            { 4, "Properties..." }
        };
        EXPECT_EQ (items, expected);
        EXPECT_EQ (favouriteTicked, deleted);
    }
}

TEST_F (EffectListTest, TheMenuActsOnTheEffectCapturedWhenItOpened)
{
    addFourEffects();
    auto list = makeList();
    list->updateRows();
    std::vector<juce::String> asked;
    // Replaces the modal box with an immediate yes and keeps the text, so the test can count the
    // questions and read which effect they named.
    list->setConfirmation (
        [&] (const juce::String&, const juce::String& message)
        {
            asked.push_back (message);
            return true;
        });

    // Row 0 is idB when the menu opens; a rebuild puts another effect there.
    const auto target = *list->captureRow (0);
    // The captured row is copied out of the list, so it still names idB after the rows are rebuilt
    // or emptied.
    ASSERT_EQ (target.effectId, idB);
    // This id is lower than idB's and so sorts to row 0. A menu that remembered only the row
    // number would now delete the wrong effect.
    effects.add (0x01000000, "first");
    list->updateRows();
    ASSERT_NE (list->getRows()[0].effectId, idB);

    // Both choices must reach idB, and only the deletion asks: one question is recorded for the
    // two calls.
    list->popupMenuFinished (List::deleteItem, target);
    list->popupMenuFinished (List::favoriteItem, target);
    EXPECT_EQ (effects.calls(), (std::vector<std::string>{ "deleteEffectFromDevice " + std::to_string (idB),
                                                           "toggleEffectFavorite " + std::to_string (idB) }));
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_TRUE (asked[0].contains ("Alpha"));

    // Emptied rows, or the effect gone from the device: nothing, and no question.
    effects.clearCalls();
    asked.clear();
    effects.clearList();
    list->updateRows();
    // All four choices are tried with the stale target. Each must first look for the effect among
    // the current rows and stop when it is absent; for Properties that means no window either.
    for (const int item : { 1, 2, 3, 4 })
        list->popupMenuFinished (item, target);
    EXPECT_TRUE (effects.calls().empty());
    EXPECT_TRUE (asked.empty());
    EXPECT_TRUE (DesktopHelper::openDialogs().isEmpty());
}

TEST_F (EffectListTest, AModuleGoneWhileTheQuestionIsOpenIsNotDeleted)
{
    addFourEffects();
    auto list = makeList();
    list->updateRows();
    const auto target = *list->captureRow (0);
    list->setConfirmation (
        [&] (const juce::String&, const juce::String&)
        {
            // A device callback served by the box's loop rebuilds the rows without the effect.
            effects.removeFromList (target.effectId);
            list->updateRows();
            return true;
        });

    list->popupMenuFinished (List::deleteItem, target);

    EXPECT_TRUE (effects.calls().empty());
}

TEST_F (EffectListTest, TheDeleteQuestionInEnglishAndJapanese)
{
    auto& effect = effects.add (0x01000010, "  Comp \xc3\xa9  "); // trimmed, read as UTF-8
    effect.usageCount = 3;
    const juce::String name = juce::String::fromUTF8 ("Comp \xc3\xa9");
    auto list = makeList();
    list->updateRows();
    const auto target = *list->captureRow (0);

    struct Case
    {
        const char* language;
        bool english;
        juce::String message;
        const char* button;
        size_t deletes;
    };
    // Cancel comes first and must record no call. The effect remains in the fake after a deletion,
    // since the fake only logs it, so the same captured target serves for all three cases.
    const Case cases[] = {
        { "en", true, "Are you sure you want to delete " + name + "?\n" + name + " Usage: 3 Patches",
          "Cancel", 0 },
        { "en", true, "Are you sure you want to delete " + name + "?\n" + name + " Usage: 3 Patches", "OK",
          1 },
        { "ja", false,
          name + juce::String::fromUTF8 (" を削除してもよろしいですか？\n") + name +
              juce::String::fromUTF8 (" 使用数: 3 パッチ"),
          "OK", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.language) + " " + c.button);
        ScopedLanguage language (c.language);
        // The flag is set along with the language setting because the list takes the wording of
        // the question from its own query callback.
        english = c.english;
        effects.clearCalls();
        // The text is checked on the static function first, so a wrong wording can be told apart
        // from a box that failed to show it.
        EXPECT_EQ (List::deleteQuestion (effect.getName (true), 3, c.english), c.message);

        // The real box: modal, its answer waited for.
        DesktopHelper::ClickWhenShown answer ("VORN Tone Wright", c.button);
        // This call returns only once the box has been answered, so the helper that clicks the
        // button has to be in place before it. Without that the test would hang in the box's loop.
        list->popupMenuFinished (List::deleteItem, target);
        EXPECT_TRUE (answer.hasClicked());
        EXPECT_TRUE (answer.getSeenTexts().contains (c.message))
            << answer.getSeenTexts().joinIntoString ("|");
        EXPECT_EQ (effects.calls().size(), c.deletes);
        // The box's window may outlast the answer for a moment. Waiting until it has gone keeps
        // the next case's helper from finding this one.
        EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); }));
    }
}

TEST_F (EffectListTest, NamesAreReadAsUtf8)
{
    auto& effect = effects.add (0x01000010, "\xe3\x82\xa2", "\xc3\xa9"); // "ア", "é"
    effect.red = effect.green = effect.blue = 0;
    auto list = makeList();
    list->updateRows();
    // Drawn as one character each: the ink of one glyph, not of two or three.
    const auto image = renderComponent (*list);
    const auto cell = list->getHeader().getColumnPosition (0);
    // The strip lies in the first column, so the glyph measured is the category "é", two bytes in
    // UTF-8. Read byte by byte it would be drawn as two characters and take more room. The cell
    // colour was set to black above so that only the text stands out from the background.
    const auto ink =
        inkBounds (image, { cell.getX() + 32, List::headerHeight, 60, 50 }, juce::Colours::black);
    EXPECT_GT (ink.getWidth(), 0);
    EXPECT_LT (ink.getWidth(), 20) << "one glyph, not a byte each";
}

TEST_F (EffectListTest, DropsOfPoolItemsLoadThePoolsSelectionOthersAreRefused)
{
    EffectPoolComponent pool (fake, effects);
    effects.add (0x01000010, "fx");
    auto list = makeList (&pool);
    // A drag needs a source component to point at. Whether the list accepts it depends on the
    // description string alone, as both items below share this source.
    juce::Component source;
    const juce::DragAndDropTarget::SourceDetails poolItem (juce::var ("EffectPoolItem"), &source, {});
    const juce::DragAndDropTarget::SourceDetails patchItem (juce::var ("PatchPoolItem"), &source, {});

    EXPECT_TRUE (list->isInterestedInDragSource (poolItem));
    EXPECT_FALSE (list->isInterestedInDragSource (patchItem));

    list->itemDragEnter (poolItem);
    EXPECT_TRUE (list->isDragHovering());
    list->itemDragExit (poolItem);
    EXPECT_FALSE (list->isDragHovering());

    // Nothing selected in the pool (a group alone selects none): nothing is loaded.
    list->itemDragEnter (poolItem);
    // JUCE does not promise an exit call after a drop, so itemDropped has to clear the hover mark
    // itself or the list would stay highlighted.
    list->itemDropped (poolItem);
    EXPECT_FALSE (list->isDragHovering());
    EXPECT_TRUE (effects.calls().empty());

    // This list has no pool, so a drop has no selection to ask for. It must be ignored without
    // touching the null pointer.
    auto noPool = makeList();
    noPool->itemDropped (poolItem);
    noPool->itemDropped (patchItem);
    EXPECT_TRUE (effects.calls().empty());
}

TEST_F (EffectListTest, ADroppedPoolSelectionIsLoadedAndAGroupAloneIsNot)
{
    auto& wanted = effects.addToCatalogue ("Crunch", "DRIVE", 0x02000020);
    effects.addToCatalogue ("Hall", "REVERB", 0x03000030);
    // The pool's tree is built from the current model, so the catalogue has to be filled and set
    // before rebuildTree runs.
    fake.currentModel = &effects.catalogue;
    EffectPoolComponent pool (fake, effects);
    pool.setSize (320, 640);
    pool.rebuildTree();
    auto& tree = pool.getTreeView();
    // Effects sit below their group, and a closed group's children do not count as rows. Opening
    // the groups is what lets the search further down find the effect with getItemOnRow.
    for (int i = 0; i < tree.getRootItem()->getNumSubItems(); ++i)
        tree.getRootItem()->getSubItem (i)->setOpen (true);
    pumpFor (30);

    auto list = makeList (&pool);
    juce::Component source;
    const juce::DragAndDropTarget::SourceDetails poolItem (juce::var ("EffectPoolItem"), &source, {});

    auto* group = tree.getRootItem()->getSubItem (0);
    ASSERT_NE (group, nullptr);
    // The group is selected, yet getSelectedEffects should yield no effect for it. Dropping it
    // must not load everything the group contains.
    group->setSelected (true, true);
    list->itemDropped (poolItem);
    EXPECT_TRUE (effects.calls ("addEffects").empty());

    // Rows of another item type are skipped by the cast, and groups by isEffectNode before their
    // id is read. The id is stored as a signed int, hence the double cast back to unsigned.
    // Selecting with the second argument true also clears the group's selection, leaving the
    // wanted effect alone.
    for (int i = 0; i < tree.getNumRowsInTree(); ++i)
        if (auto* item = dynamic_cast<EffectPoolItem*> (tree.getItemOnRow (i)))
            if (EffectPoolItem::isEffectNode (item->getNode()) &&
                (uint32_t) (int) item->getNode()["id"] == wanted.effectId)
                item->setSelected (true, true);
    ASSERT_EQ (pool.getSelectedEffects().size(), 1u);
    list->itemDropped (poolItem);
    // "Crunch" is loaded and "Hall", which is in the same catalogue but not selected, is not. The
    // fake is asked only for calls matching "addEffects", so other calls do not matter here.
    EXPECT_EQ (effects.calls ("addEffects"),
               (std::vector<std::string>{ "addEffectsToDevice " + std::to_string (wanted.effectId) }));
}

TEST_F (EffectListTest, TheDeviceScreenCoversTheListUnlessConnected)
{
    const juce::Colour screenText (166, 166, 166);
    effects.add (0x01000010, "fx");
    for (const auto state : { DeviceState::Connected, DeviceState::Offline, DeviceState::Disconnected })
    {
        SCOPED_TRACE ((int) state);
        // The state is set before the list is made, so the list starts in it and no notification
        // has to be pumped through.
        fake.state = state;
        auto list = makeList();
        list->updateRows();
        // The header takes 35 pixels and the single row 56, so the row ends at 91. Looking only
        // from 120 down keeps the row's own text out of the count.
        const auto image = renderComponent (*list);
        // Below the row, where the screen's lines go.
        const int text = countPixelsNear (image, list->getLocalBounds().withTrimmedTop (120), screenText, 6);
        if (state == DeviceState::Connected)
            EXPECT_EQ (text, 0);
        else
            EXPECT_GT (text, 50);
    }
}

TEST_F (EffectListTest, ThePropertiesDialogOpensForTheLastClickedRow)
{
    addFourEffects();
    auto list = makeList();
    list->updateRows();
    uint32_t asked = 0;
    // The factory stands in for the real dialog content and records which effect was asked for, so
    // the test covers the window without building the property page.
    list->setPropertiesFactory (
        [&] (uint32_t id)
        {
            asked = id;
            return std::make_unique<juce::Component>();
        });

    // With no row clicked there is no effect to show, so the call must leave the window null
    // instead of falling back to row 0.
    list->showEffectProperties();
    EXPECT_EQ (list->getPropertiesWindow(), nullptr) << "no row clicked yet";

    // Clicking the category cell does nothing but mark the row, which makes it a convenient way to
    // choose the effect for the dialog.
    list->cellClickedWith (2, List::categoryColumn, false);
    list->showEffectProperties();
    auto* window = list->getPropertiesWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (asked, list->getRows()[2].effectId);
    EXPECT_EQ (window->getName(), "Effect Properties");
    EXPECT_EQ (window->getContentComponent()->getWidth(), 535);
    // Made 337 high; the thinner title bar set afterwards gives it the difference.
    EXPECT_GE (window->getContentComponent()->getHeight(), 337);
    EXPECT_EQ (window->getTitleBarHeight(), 24);
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (28, 32, 38));
}

// ---------------------------------------------------------------------------------------------------
// The page

namespace
{
// Adds the whole page to the list fixture, with the same fakes serving the list, the pool and the
// memory meter. The size given in makePage is part of the tests: the expected bounds are worked
// out from 1280 by 602.
class EffectPageTest : public EffectListTest
{
protected:
    std::unique_ptr<EffectPageComponent> makePage()
    {
        auto page = std::make_unique<EffectPageComponent> (fake, effects);
        page->setSize (1280, 602);
        // The answer is fixed here, so changing the fixture's `english` flag has no effect on a
        // page's list.
        page->getEffectList().setEnglishQuery ([] { return true; });
        return page;
    }

    /** The meter's used and free parts, as the page lays them out. */
    static juce::Rectangle<int> meterArea (EffectPageComponent& page)
    {
        // The meter is painted by the page and has no component of its own to ask for bounds, so
        // its place is worked out from the label: the same left edge, 4 pixels below it.
        const auto label = page.getUsedMemoryLabel().getBounds();
        return { label.getX(), label.getBottom() + 4, EffectPageComponent::meterWidth,
                 EffectPageComponent::meterHeight };
    }
};
} // namespace

TEST_F (EffectPageTest, TheListDividerAndPoolShareTheWidthAboveTheMeter)
{
    auto page = makePage();
    const auto list = page->getEffectList().getBounds();
    const auto divider = page->getDivider().getBounds();
    const auto pool = page->getEffectPool().getBounds();

    EXPECT_EQ (divider.getWidth(), 4);
    EXPECT_EQ (list.getX(), 0);
    EXPECT_EQ (list.getRight(), divider.getX());
    EXPECT_EQ (pool.getX(), divider.getRight());
    EXPECT_EQ (pool.getRight(), 1280);
    EXPECT_GE (pool.getWidth(), 256);
    EXPECT_LE (pool.getWidth(), 360);
    // The bottom 40 pixels are kept for the caption and the meter. The label starts 32 above the
    // bottom edge and is 13 high, so the meter, 4 lower and 7 high, ends 8 pixels above the edge.
    EXPECT_EQ (list.getHeight(), 602 - 40);
    EXPECT_EQ (page->getUsedMemoryLabel().getBounds(), juce::Rectangle<int> (1280 - 150, 602 - 32, 120, 13));
}

TEST_F (EffectPageTest, UsedMemoryShowsTheStorageInUse)
{
    auto page = makePage();
    auto image = renderComponent (*page);
    const auto meter = meterArea (*page);
    // The caption is refreshed while the page is painted: between the changes below and their
    // checks there is nothing but a render. Read the label only after rendering.
    EXPECT_EQ (page->getUsedMemoryLabel().getText(), "Used Memory 75%");
    // At 75% the used part covers 90 of the meter's 120 pixels and the free part the remaining 30.
    // With a height of 7 that is 630 and 210 pixels, and exact counts mean neither colour may
    // stray by a column.
    EXPECT_EQ (countPixelsNear (image, meter.withWidth (90), meterUsed, 2), 90 * 7);
    EXPECT_EQ (countPixelsNear (image, meter.withTrimmedLeft (90), meterFree, 2), 30 * 7);

    // Nothing reported: no figure, no meter, the caption as it was.
    effects.storageTotal = 0;
    // With a total of 0 there is no share to work out. The meter's area must show plain
    // background, while the caption keeps the text of the earlier render.
    effects.storageFree = 0;
    image = renderComponent (*page);
    EXPECT_EQ (page->getUsedMemoryLabel().getText(), "Used Memory 75%");
    EXPECT_EQ (countPixelsNear (image, meter, pageBackground, 2), 120 * 7);

    // No device: 0 %, all free.
    fake.state = DeviceState::Offline;
    // The storage figures are still 0 here, so the 0% and the meter drawn as free come from the
    // missing device and not from the numbers.
    image = renderComponent (*page);
    EXPECT_EQ (page->getUsedMemoryLabel().getText(), "Used Memory 0%");
    EXPECT_EQ (countPixelsNear (image, meter, meterFree, 2), 120 * 7);
}

// Mostly produces images for people to look at. The assertions at the end cover only the offline
// screen's text and the caption.
TEST_F (EffectPageTest, PicturesOfThePage)
{
    addFourEffects();
    auto& more = effects.add (0x03000005, "Hall Reverb", "REVERB");
    // Mixes both kinds of line break with a last line too long for the cell, so the picture shows
    // how the comment column wraps and cuts text.
    more.description = "A large hall.\r\nLong tails,\nsoft early reflections and a dark top end that "
                       "goes on and on for a while";
    more.usageCount = 12;
    more.installState = VfxEffect::deleted;
    int shade = 0;
    for (auto* e : effects.getInstalledEffects())
    {
        e->red = (uint8_t) (80 + 40 * shade);
        e->green = (uint8_t) (200 - 30 * shade);
        // The shade is raised in this last assignment, after all three channels have used it. With
        // five effects it runs from 0 to 4, taking red from 80 to 240; a sixth would reach 280 and
        // wrap round in the byte.
        e->blue = (uint8_t) (120 + 20 * shade++);
    }
    auto page = makePage();
    page->getEffectList().updateRows();
    page->getEffectList().selectRow (1);

    // The sort reaches the rows through the message queue, so each picture is taken only after
    // draining it; otherwise it would show the previous order.
    page->getEffectList().getHeader().setSortColumnId (List::categoryColumn, false);
    drainMessages();
    saveForPeople (renderComponent (*page), "EffectPage-connected-by-category");
    page->getEffectList().getHeader().setSortColumnId (List::useColumn, true);
    drainMessages();
    saveForPeople (renderComponent (*page), "EffectPage-connected-by-use");

    fake.changeState (DeviceState::Offline);
    drainMessages();
    const auto offline = renderComponent (*page);
    saveForPeople (offline, "EffectPage-offline");
    EXPECT_GT (countPixelsNear (offline, page->getEffectList().getBounds(), juce::Colour (166, 166, 166), 6),
               50);
    EXPECT_EQ (page->getUsedMemoryLabel().getText(), "Used Memory 0%");
}

// ---------------------------------------------------------------------------------------------------
// Against the simulated device

namespace
{
// Runs the same page over a real controller talking to a simulated device. A click here travels
// through the controller to the device, which rewrites its list file, and the change comes back as
// a rebuilt list. Tests therefore check both ends: the file through listEntry and the rows through
// the page.
class EffectListDeviceTest : public RealControllerTest
{
protected:
    void SetUp() override
    {
        RealControllerTest::SetUp();
        setLanguageSetting ("en");
        // The profile decides which modules and figures the device reports, so it is chosen before
        // connectPage starts the server.
        useProfile (DeviceProfiles::effectPage());
    }

    void TearDown() override
    {
        // Boxes left open are closed while the controller still exists, and only then does the
        // base class take the connection down.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); });
        RealControllerTest::TearDown();
    }

    /** The page over the real controller, connected, with its rows in. */
    std::unique_ptr<EffectPageComponent> connectPage()
    {
        // The real controller plays both parts, device controller and effect library, where the
        // other tests use two separate fakes.
        auto page = std::make_unique<EffectPageComponent> (*controller, *controller);
        page->setSize (1280, 602);
        page->getEffectList().setEnglishQuery ([] { return true; });
        // The page exists before the device connects, so its rows have to arrive through the
        // controller's notifications, as they do in use.
        startServer();
        connectDevice();
        // An EXPECT rather than an ASSERT, because the fatal kind returns without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE (pumpUntil ([&] { return page->getEffectList().getRows().size() == 4; }));
        return page;
    }

    /** The favourite and installed bytes of a module's entry in the device's list file. */
    std::optional<std::pair<uint8_t, uint8_t>> listEntry (const std::string& fileName)
    {
        const auto file = model.flash().file ("FLST_SEQ.VN2");
        if (!file)
            return std::nullopt;
        // The name is padded with zeros to 13 bytes and the padding is searched for as well, so a
        // short name does not match the start of a longer one.
        std::vector<uint8_t> name (fileName.begin(), fileName.end());
        name.resize (13, 0);
        const auto at = std::search (file->begin(), file->end(), name.begin(), name.end());
        // An entry needs 26 bytes from its name onwards. Checking that here keeps the reads at
        // offsets 17 and 18 inside the file. A missing file or name gives nullopt too, which
        // compares unequal to any expected pair.
        if (at == file->end() || file->end() - at < 26)
            return std::nullopt;
        return std::make_pair (at[17], at[18]);
    }

    // Looks the row up afresh, since a rebuild or a sort can move an effect. It gives -1 for an
    // effect that is not listed, and callers use the result directly as an index, so ask only for
    // effects expected in the list.
    static int rowOf (const List& list, uint32_t effectId)
    {
        for (size_t i = 0; i < list.getRows().size(); ++i)
            if (list.getRows()[i].effectId == effectId)
                return (int) i;
        return -1;
    }

    struct ListChanges : TonewrightDeviceDelegate
    {
        void effectListChanged() override { ++count; }
        // Atomic so that the count can be raised on one thread while the test's wait reads it on
        // another.
        std::atomic<int> count{ 0 };
    };
};

constexpr uint32_t comp = 0x01000011, drive = 0x02000012, fuzz = 0x02000013;
} // namespace

TEST_F (EffectListDeviceTest, TheDevicesModulesAreListedWithItsFigures)
{
    auto page = connectPage();
    auto& list = page->getEffectList();

    EXPECT_EQ (idsOf (list), (std::vector<uint32_t>{ DeviceProfiles::moduleEffectId, comp, drive, fuzz }));
    const auto& compRow = list.getRows()[(size_t) rowOf (list, comp)];
    EXPECT_EQ (compRow.favourite, 1);
    EXPECT_EQ (compRow.name, "EpComp");
    EXPECT_EQ (List::powerText (compRow.dspLoad, controller->getDspCapacity()), "25%");
    EXPECT_EQ (list.getRows()[(size_t) rowOf (list, fuzz)].installState, (int32_t) VfxEffect::deleted);

    // Rendering comes first because painting the page is what brings the caption up to date.
    renderComponent (*page);
    EXPECT_EQ (page->getUsedMemoryLabel().getText(), "Used Memory 75%");
    saveForPeople (renderComponent (*page), "EffectPage-simulated-device");
}

TEST_F (EffectListDeviceTest, TheStarRewritesTheDevicesListAndStays)
{
    auto page = connectPage();
    auto& list = page->getEffectList();
    ListChanges changes;
    controller->addDelegate (&changes);
    // The pair is favourite, then installed: this module starts without a star and is present on
    // the device.
    ASSERT_EQ (listEntry ("EPDRIVE.VF2"), std::make_pair ((uint8_t) 0, (uint8_t) 1));

    list.cellClickedWith (rowOf (list, drive), List::favColumn, false);
    EXPECT_EQ (list.getRows()[(size_t) rowOf (list, drive)].favourite, 1) << "at once";

    // Waits until the device's own file shows the star, with the installed byte unchanged by the
    // rewrite.
    EXPECT_TRUE (pumpUntil (
        [&] { return listEntry ("EPDRIVE.VF2") == std::make_pair ((uint8_t) 1, (uint8_t) 1); }, 10000));
    // The row already shows 1 from the click itself, so checking it again means something only
    // after the device's change has come back. The notification is awaited first and the queue
    // drained next, so the rebuild has replaced that row.
    EXPECT_TRUE (pumpUntil ([&] { return changes.count.load() > 0; }, 10000));
    drainMessages();
    EXPECT_EQ (list.getRows()[(size_t) rowOf (list, drive)].favourite, 1) << "after the rebuild";
    // `changes` lives on this function's stack, so the controller has to let go of it before it
    // disappears.
    controller->removeDelegate (&changes);
}

TEST_F (EffectListDeviceTest, APlainClickOnADeletedNameLoadsItAgain)
{
    auto page = connectPage();
    auto& list = page->getEffectList();
    // A deleted module keeps its entry in the list file with the installed byte at 0, which is why
    // it still has a row to click.
    ASSERT_EQ (listEntry ("EPFUZZ.VF2"), std::make_pair ((uint8_t) 0, (uint8_t) 0));

    list.cellClickedWith (rowOf (list, fuzz), List::effectColumn, false);

    EXPECT_TRUE (pumpUntil (
        [&] { return listEntry ("EPFUZZ.VF2") == std::make_pair ((uint8_t) 0, (uint8_t) 1); }, 10000));
    // The file changes before the page hears of it, so the row is waited for separately. It is
    // looked up on every try because the rebuild may happen between two of them.
    EXPECT_TRUE (pumpUntil (
        [&] {
            return list.getRows()[(size_t) rowOf (list, fuzz)].installState == (int32_t) VfxEffect::installed;
        },
        10000));
}

TEST_F (EffectListDeviceTest, DeletingAsksAndOkDeletesCancelSendsNothing)
{
    auto page = connectPage();
    auto& list = page->getEffectList();
    const auto target = *list.captureRow (rowOf (list, drive));
    // Connecting may still be causing traffic. The file is copied only once the device is idle, so
    // a later difference can come only from the delete command.
    ASSERT_TRUE (device.waitForIdle());
    const auto before = model.flash().file ("FLST_SEQ.VN2");

    {
        // The braces end this helper's life before the second question, so the Cancel clicker
        // cannot answer the box meant for OK.
        DesktopHelper::ClickWhenShown answer ("VORN Tone Wright", "Cancel");
        list.popupMenuFinished (List::deleteItem, target);
        EXPECT_TRUE (answer.hasClicked());
        EXPECT_TRUE (answer.getSeenTexts().contains (
            "Are you sure you want to delete EpDrive?\nEpDrive Usage: 0 Patches"))
            << answer.getSeenTexts().joinIntoString ("|");
    }
    // An idle device has dealt with whatever was sent, so an unchanged file shows that cancelling
    // sent no deletion rather than that it had not arrived yet.
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (model.flash().file ("FLST_SEQ.VN2"), before);
    EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); }));

    {
        DesktopHelper::ClickWhenShown answer ("VORN Tone Wright", "OK");
        list.popupMenuFinished (List::deleteItem, target);
        EXPECT_TRUE (answer.hasClicked());
    }
    // Deleting clears the installed byte and leaves the entry in place, so the module stays listed
    // as one that can be loaded again.
    EXPECT_TRUE (pumpUntil (
        [&] { return listEntry ("EPDRIVE.VF2") == std::make_pair ((uint8_t) 0, (uint8_t) 0); }, 10000));
    EXPECT_TRUE (pumpUntil (
        [&]
        { return list.getRows()[(size_t) rowOf (list, drive)].installState == (int32_t) VfxEffect::deleted; },
        10000));
}

TEST_F (EffectListDeviceTest, TheMenuActsOnItsCapturedEffectAfterARebuildAndOnNothingOnceGone)
{
    auto page = connectPage();
    auto& list = page->getEffectList();
    // The rows start in category order, with the profile's own module on row 0 and `comp` on row
    // 1.
    const auto target = *list.captureRow (1);
    ASSERT_EQ (target.effectId, comp);

    // Rebuilt in another order: row 1 now shows another module, the menu still means the first.
    list.getHeader().setSortColumnId (List::categoryColumn, false);
    drainMessages();
    list.updateRows();
    // A guard for the test itself: had the new order left `comp` on row 1, acting on the row
    // number would pass unnoticed.
    ASSERT_NE (list.getRows()[1].effectId, target.effectId);
    list.popupMenuFinished (List::favoriteItem, target);
    // `comp` starts with its star set, so toggling it gives 0, while the installed byte stays 1.
    // The entry for `fuzz` is checked next to show that the choice did not land on another module.
    EXPECT_TRUE (pumpUntil (
        [&] { return listEntry ("EPCOMP.VF2") == std::make_pair ((uint8_t) 0, (uint8_t) 1); }, 10000));
    EXPECT_EQ (listEntry ("EPFUZZ.VF2"), std::make_pair ((uint8_t) 0, (uint8_t) 0));
    // The star's write is finished before the device is unplugged, so the second half does not
    // start with a change still on its way.
    EXPECT_TRUE (pumpUntil ([&] { return controller->getPendingEffectListWrites() == 0; }, 10000));

    // The device gone: the rows are emptied and the choice does nothing, no question asked.
    unplugDevice();
    // The controller has to notice the loss by itself before the rows are emptied, hence the
    // longer limit.
    ASSERT_TRUE (pumpUntil ([&] { return list.getRows().empty(); }, 20000));
    list.popupMenuFinished (List::deleteItem, target);
    EXPECT_TRUE (DesktopHelper::openDialogs().isEmpty());
}
