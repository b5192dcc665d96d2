// The Effect Pool: its tree from the model's catalogue (groups, order, marks), the marks following
// the device's effect list, loading the selection, the Delete key, the information panel, and the
// device states that build and empty it.

#include "GuiTestHelpers.h"
#include "app/MainWindow.h"
#include "app/widgets/AppFont.h"
#include "catalogue/effects/VfxEffect.h"
#include "libraries/effectpool/EffectPoolComponent.h"
#include "libraries/effectpool/EffectPoolItem.h"
#include "support/FakeDeviceController.h"
#include "support/FakeEffectLibrary.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The grey serves both the names of installed effects and the group names, and the yellow marks
// both deleted effects and the "NEW" text beside a closed group, so a pixel count says something
// only within one row's area.
const juce::Colour plainGrey (169, 169, 169);
const juce::Colour deletedYellow (244, 215, 90);
const juce::Colour newWhite (255, 255, 255);
const juce::Colour incompatibleDark (20, 20, 20);

// Plain juce::String construction from a char pointer expects ASCII, so names given as bytes go
// through fromUTF8. Where such a name continues with letters, as in the "\xC3\x9C" "berdrive"
// pair, the literal is split: "b" and "e" are hex digits and would otherwise be read as part of
// the \x9C escape.
juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Fixture for the pool tests. A test fills the library's catalogue, makes the pool, connects the
// device so that the tree is built, and opens the groups if it needs effect rows. The pool works
// on the fixture's own device and library, so these have to outlive it.
class EffectPoolTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        // The root node's name is this id in decimal: 0x6E000800 gives "1845495808".
        device.deviceId = 0x6E000800;
        // The pool reads the model's catalogue through this pointer, so records added through the
        // library are what the tree is built from. Setting it to null stands for a device without
        // a model.
        device.currentModel = &library.catalogue;
    }

    void TearDown() override
    {
        // The pool goes first, while device and library still exist, because it is registered with
        // the device as a delegate. The pump then lets messages it left behind run before the base
        // class tears down.
        pool.reset();
        pumpFor (20);
        MessageThreadTest::TearDown();
    }

    // Creates the pool with an empty tree; nothing is shown before connect(). The size is fixed
    // because the pixel positions in the tests count on it: with a height of 640 the information
    // panel's 188 pixels start at y 452. A second call would destroy the earlier pool and leave
    // references to it dangling.
    EffectPoolComponent& makePool()
    {
        pool = std::make_unique<EffectPoolComponent> (device, library);
        pool->setSize (320, 640);
        return *pool;
    }

    // Repeating this while already connected is allowed and useful: another Connected state
    // rebuilds the tree from the catalogue, with closed groups and no selection. Item pointers
    // from before the call must not be used after it.
    void connect()
    {
        device.changeState (DeviceState::Connected);
        pumpFor (30);
    }

    void effectListChanged()
    {
        // The notice goes to the delegates registered at that moment, as the real list change
        // would, so the tests exercise the pool's own handler and do not call its refresh
        // directly.
        device.broadcast ([] (TonewrightDeviceDelegate* d) { d->effectListChanged(); });
        pumpFor (30);
    }

    /** The root's groups as "name:id" texts, each with its effects' names. */
    std::vector<std::string> shape() const
    {
        // The two spaces before an effect are this function's indent, not part of the name. A
        // trimmed "Blue" in group MOD of category 1 therefore gives "MOD:1" followed by "  Blue".
        // The lines come from the data tree, so effects in closed groups are listed too.
        std::vector<std::string> lines;
        for (const auto& group : pool->getRootNode())
        {
            lines.push_back (group["name"].toString().toStdString() + ":" +
                             group["id"].toString().toStdString());
            for (const auto& effect : group)
                lines.push_back ("  " + effect["name"].toString().toStdString());
        }
        return lines;
    }

    /** The tree row showing the node with the id (a group's is its category), or null. */
    EffectPoolItem* itemFor (int id, bool group = false)
    {
        auto& tree = pool->getTreeView();
        // The search runs over visible rows, so an effect in a closed group gives null even though
        // its node exists. The tree owns the item found, which is lost when its group closes or
        // the tree is rebuilt.
        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
            if (auto* item = dynamic_cast<EffectPoolItem*> (tree.getItemOnRow (i)))
                if ((int) item->getNode()["id"] == id &&
                    EffectPoolItem::isEffectNode (item->getNode()) != group)
                    return item;
        return nullptr;
    }

    void openAllGroups()
    {
        auto& tree = pool->getTreeView();
        // The groups are the subitems of the hidden root, which has no row of its own, so one
        // level is enough to reach them.
        for (int i = 0; i < tree.getRootItem()->getNumSubItems(); ++i)
            tree.getRootItem()->getSubItem (i)->setOpen (true);
        pumpFor (30); // the tree lays its rows out asynchronously
    }

    /** The pool as the screen shows it, and the area of the item's row within it. */
    juce::Rectangle<int> rowArea (EffectPoolItem& item)
    {
        auto& tree = pool->getTreeView();
        // With true, the position is relative to the tree view's visible top left, so scrolling is
        // taken into account. Adding the view's own offset turns it into pool coordinates, the
        // ones a rendered image of the pool uses. The row must have been laid out first.
        const auto inTree = item.getItemPosition (true);
        return inTree.translated (tree.getX(), tree.getY()).withWidth (tree.getWidth());
    }

    FakeDeviceController device;
    FakeEffectLibrary library;
    std::unique_ptr<EffectPoolComponent> pool;
};
} // namespace

TEST_F (EffectPoolTest, GroupsByCategoryNameInCategoryOrderAndEffectsByteWise)
{
    // This record and the next share the category name but not the top byte of the id, 2 against
    // 3. Grouping goes by name, so they land in one group, and "Crunch" decides its number because
    // "C" (0x43) sorts before "d" (0x64). The result is "DRIVE:3", placed between groups 1 and 4.
    library.addToCatalogue ("drive", "DRIVE", 0x02000010);
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020); // first by name: its category names the group
    // An empty category name still gets a group, shown as "<unknown>" with the id's top byte, here
    // 5.
    library.addToCatalogue ("Alpha", "", 0x05000001);
    library.addToCatalogue ("  Blue ", "MOD", 0x01000001);
    library.addToCatalogue ("bright", "MOD", 0x01000002);
    library.addToCatalogue ("Zeta", "MOD", 0x01000003);
    // Names beyond ASCII, read as UTF-8 (one byte taken per character would garble them).
    library.addToCatalogue ("\xC3\x9C"
                            "berdrive",
                            "\xE6\xAD\xAA\xE3\x81\xBF", 0x04000001);

    makePool();
    EXPECT_FALSE (pool->getRootNode().isValid()); // empty until the device connects
    connect();

    // "  Blue " sorts by its untrimmed display name (a space comes first) and shows trimmed; capitals
    // come before small letters, and bytes beyond ASCII after both.
    const std::vector<std::string> expected = {
        "MOD:1",
        "  Blue",
        "  Zeta",
        "  bright",
        "DRIVE:3",
        "  Crunch",
        "  drive",
        fromUtf8 ("\xE6\xAD\xAA\xE3\x81\xBF").toStdString() + ":4",
        "  " + fromUtf8 ("\xC3\x9C"
                         "berdrive")
                   .toStdString(),
        "<unknown>:5",
        "  Alpha",
    };
    EXPECT_EQ (shape(), expected);
    EXPECT_EQ (pool->getRootNode()["name"].toString(), "1845495808");

    // The groups start closed; the root is hidden.
    auto& tree = pool->getTreeView();
    // Four rows for four groups: neither the root nor the effects in closed groups are counted.
    // The assertion stops the test here if the count is off, because the rows below are fetched by
    // index and used unchecked.
    ASSERT_EQ (tree.getNumRowsInTree(), 4);
    EXPECT_EQ (tree.getItemOnRow (2)->getUniqueName(), fromUtf8 ("\xE6\xAD\xAA\xE3\x81\xBF"));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (tree.getItemOnRow (i)->isOpen());
}

TEST_F (EffectPoolTest, NoModelGivesAnEmptyPool)
{
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020);
    // The model has to be taken away before connecting, since connecting is what builds the tree.
    // The catalogue still holds a record, so an empty pool here comes from the missing model and
    // not from a missing effect.
    device.currentModel = nullptr;
    makePool();
    connect();
    EXPECT_FALSE (pool->getRootNode().isValid());
    EXPECT_EQ (pool->getTreeView().getNumRowsInTree(), 0);
    effectListChanged(); // nothing to refresh, nothing breaks
}

TEST_F (EffectPoolTest, MarksByInstallStateAndCompatibility)
{
    struct Case
    {
        uint32_t installState;
        bool compatible;
        const char* mark; // the one mark set, or null
        juce::Colour colour;
    };
    // The first four rows give one mark for each install state of a compatible effect. The last
    // four repeat the states with a record for another model: "incompatible" then replaces the
    // mark the state would give, so a deleted one gets no "deleted" property and is dark, not
    // yellow.
    const Case cases[] = {
        { VfxEffect::installed, true, nullptr, plainGrey },
        { VfxEffect::deleted, true, "deleted", deletedYellow },
        { VfxEffect::notOnDevice, true, "new", newWhite },
        { VfxEffect::incompatible, true, "incompatible", incompatibleDark },
        { VfxEffect::installed, false, "incompatible", incompatibleDark },
        { VfxEffect::deleted, false, "incompatible", incompatibleDark },
        { VfxEffect::notOnDevice, false, "incompatible", incompatibleDark },
        { VfxEffect::incompatible, false, "incompatible", incompatibleDark },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // The index makes both name and id unique: case 2 becomes "Effect 2" with id 0x03000012.
        // The check loop finds the row again with the same sum.
        auto& effect = library.addToCatalogue ("Effect " + std::to_string (i), "DRIVE",
                                               0x03000010 + (uint32_t) i, cases[i].installState);
        if (!cases[i].compatible)
            effect.compatibility = FakeEffectLibrary::otherModelRecord();
    }

    makePool();
    connect();
    openAllGroups();
    // One image serves all the cases. It is taken after the groups are open and laid out, so the
    // row areas computed in the loop match what was painted.
    const auto image = renderComponent (*pool);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE ("install state " + std::to_string (c.installState) +
                      (c.compatible ? "" : ", incompatible"));
        auto* item = itemFor (0x03000010 + (int) i);
        ASSERT_NE (item, nullptr);
        const auto& node = item->getNode();
        // Every mark is checked for absence as well as presence, so a node carrying a second mark
        // fails even if its colour is right.
        for (const char* mark : { "deleted", "new", "incompatible" })
            EXPECT_EQ (node.hasProperty (mark), c.mark != nullptr && juce::String (mark) == c.mark) << mark;
        EXPECT_EQ (EffectPoolItem::nameColour (node), c.colour);
        EXPECT_GT (countPixelsNear (image, rowArea (*item), c.colour, 8), 20);
    }
}

TEST_F (EffectPoolTest, ClosedGroupWithANewEffectShowsNew)
{
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020, VfxEffect::installed);
    library.addToCatalogue ("Fresh", "DRIVE", 0x03000021, VfxEffect::notOnDevice);
    library.addToCatalogue ("Hall", "REVERB", 0x08000001, VfxEffect::installed);
    // A deleted effect could also be loaded, yet it must not make its group show "NEW"; that is
    // why REVERB holds one and is expected to have no yellow at all.
    library.addToCatalogue ("Gone", "REVERB", 0x08000002, VfxEffect::deleted);

    makePool();
    connect();
    auto* drive = itemFor (3, true);
    auto* reverb = itemFor (8, true);
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (reverb, nullptr);
    EXPECT_FALSE (drive->isOpen());

    // "NEW" after the name in yellow; the group name itself stays grey.
    const auto image = renderComponent (*pool);
    // The area for "NEW" is found by measuring the name in 18 point bold, the font the group row
    // is expected to use. It starts 4 pixels past the name and is 60 wide, so a change of the
    // group font has to be made here too.
    const auto nameWidth = (int) getAppFont (18.0f, juce::Font::bold).getStringWidthFloat ("DRIVE");
    const auto driveRow = rowArea (*drive);
    const auto newArea = driveRow.withTrimmedLeft (nameWidth + 4).withWidth (60);
    EXPECT_GT (countPixelsNear (image, newArea, deletedYellow, 8), 20);
    EXPECT_GT (countPixelsNear (image, driveRow, plainGrey, 8), 20);
    EXPECT_EQ (countPixelsNear (image, rowArea (*reverb), deletedYellow, 8), 0);
}

TEST_F (EffectPoolTest, MarksFollowTheDeviceAtEffectListChanged)
{
    // Lets the fake carry out deletes and adds on the records. Without it they would be recorded
    // as calls, but the install states this test follows would not change.
    library.applyChanges = true;
    auto& crunch = library.addToCatalogue ("Crunch", "DRIVE", 0x03000020, VfxEffect::installed);
    auto& odd = library.addToCatalogue ("Odd", "DRIVE", 0x03000021, VfxEffect::deleted);
    odd.compatibility = FakeEffectLibrary::otherModelRecord();
    library.setInstalled ({ &crunch });

    makePool();
    connect();
    openAllGroups();
    // Gives a transparent colour when the row is missing, so a lost row fails the comparison
    // instead of crashing the test. The colour comes from the node's marks, not from the effect's
    // record, which is how the test can see the marks lag behind the record.
    auto colourOf = [this] (int id)
    {
        auto* item = itemFor (id);
        return item != nullptr ? EffectPoolItem::nameColour (item->getNode())
                               : juce::Colours::transparentBlack;
    };
    ASSERT_EQ (colourOf (0x03000020), plainGrey);

    // Deleted on the device (as the effect list does it): yellow at the next effectListChanged.
    library.deleteEffectFromDevice (0x03000020);
    // The record has changed already, but the node keeps its old marks until the device gives
    // notice.
    EXPECT_EQ (colourOf (0x03000020), plainGrey);
    effectListChanged();
    EXPECT_EQ (colourOf (0x03000020), deletedYellow);
    auto image = renderComponent (*pool);
    EXPECT_GT (countPixelsNear (image, rowArea (*itemFor (0x03000020)), deletedYellow, 8), 20);

    // Loaded again from the pool: grey again, no rebuild (the same rows).
    auto* row = itemFor (0x03000020);
    row->setSelected (true, true);
    pool->loadSelectedToDevice();
    EXPECT_EQ (library.calls ("add"), std::vector<std::string>{ "addEffectsToDevice 50331680" });
    effectListChanged();
    EXPECT_EQ (itemFor (0x03000020), row);
    EXPECT_EQ (colourOf (0x03000020), plainGrey);
    image = renderComponent (*pool);
    EXPECT_EQ (countPixelsNear (image, rowArea (*row), deletedYellow, 8), 0);

    // An incompatible record keeps its mark, and the other marks it had, whatever its state says.
    odd.installState = VfxEffect::installed;
    effectListChanged();
    EXPECT_TRUE (itemFor (0x03000021)->getNode().hasProperty ("incompatible"));
    EXPECT_EQ (colourOf (0x03000021), incompatibleDark);
}

TEST_F (EffectPoolTest, LoadsTheSelectedEffectsOnly)
{
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020);
    library.addToCatalogue ("Fuzz", "DRIVE", 0x03000021);
    library.addToCatalogue ("Hall", "REVERB", 0x08000001);

    struct Case
    {
        const char* what;
        std::vector<std::pair<int, bool>> selected; // id, is a group
        const char* call;                           // null: nothing asked of the controller
    };
    // A selected group adds nothing of its own, and it does not stand for its effects either:
    // alone it causes no call. The ids go out in one call, in the reverse of row order. Crunch
    // (50331680) stands above Fuzz (50331681), so Fuzz comes first, and Hall in the lower REVERB
    // group comes before Fuzz.
    const Case cases[] = {
        { "a group alone", { { 3, true } }, nullptr },
        { "a group and its effects",
          { { 3, true }, { 0x03000020, false }, { 0x03000021, false } },
          "addEffectsToDevice 50331681 50331680" },
        { "effects of two groups",
          { { 0x03000021, false }, { 0x08000001, false } },
          "addEffectsToDevice 134217729 50331681" },
        { "nothing", {}, nullptr },
    };

    makePool();
    connect();
    openAllGroups();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        library.clearCalls();
        pool->getTreeView().clearSelectedItems();
        // False leaves the rows selected so far as they are, which builds up a multiple selection.
        // The clearing above is what separates one case from the next.
        for (const auto& [id, group] : c.selected)
            itemFor (id, group)->setSelected (true, false);

        pool->loadSelectedToDevice();
        if (c.call == nullptr)
            EXPECT_TRUE (library.calls().empty());
        else
            EXPECT_EQ (library.calls(), std::vector<std::string>{ c.call });
    }

    // An id the catalogue no longer lists is skipped.
    library.clearCalls();
    pool->getTreeView().clearSelectedItems();
    auto* crunch = itemFor (0x03000020);
    crunch->setSelected (true, false);
    itemFor (0x03000021)->setSelected (true, false);
    // The record leaves the catalogue but the tree is not told, so Crunch's row remains and stays
    // selected. Loading has to look each id up again: of the two selected rows, only 50331681 is
    // sent.
    library.catalogue.effects.remove (findEffectById (library.catalogue.effects.snapshot(), 0x03000020));
    pool->loadSelectedToDevice();
    EXPECT_EQ (library.calls(), std::vector<std::string>{ "addEffectsToDevice 50331681" });
}

TEST_F (EffectPoolTest, ForwardDeleteRemovesFromTheTreeOnlyUntilReconnected)
{
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020);
    library.addToCatalogue ("Fuzz", "DRIVE", 0x03000021);
    library.addToCatalogue ("Hall", "REVERB", 0x08000001);

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool removes;
    };
    // The removing case stands last because the code after the loop checks the state it leaves
    // behind. keyPressed returns true just for that case, so other keys can pass on to other
    // handlers.
    const Case cases[] = {
        { "Backspace", juce::KeyPress (juce::KeyPress::backspaceKey), false },
        { "Shift and forward delete",
          juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0), false },
        { "forward delete", juce::KeyPress (juce::KeyPress::deleteKey), true },
    };

    makePool();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        connect();
        openAllGroups();
        // A group and an effect of another group are selected together. Forward delete takes
        // REVERB with Hall in it, and Fuzz out of DRIVE, which leaves two of the five lines. The
        // effect is selected second, so the panel shows it.
        itemFor (8, true)->setSelected (true, true);
        itemFor (0x03000021)->setSelected (true, false);
        EXPECT_EQ (pool->getInfoPanel().getShownEffectId(), 0x03000021);

        EXPECT_EQ (pool->keyPressed (c.key), c.removes);
        const auto lines = shape();
        if (c.removes)
            EXPECT_EQ (lines, (std::vector<std::string>{ "DRIVE:3", "  Crunch" }));
        else
            EXPECT_EQ (lines.size(), 5u);
        EXPECT_EQ (itemFor (0x03000021) == nullptr, c.removes);
        // The key changes the tree alone: no request reaches the controller and the catalogue
        // keeps its three records, which is what lets a reconnect restore the rows.
        EXPECT_TRUE (library.calls().empty());
        EXPECT_EQ (library.catalogue.effects.snapshot().size(), 3u);
    }

    // The panel let go of the removed effect; reconnecting brings everything back.
    EXPECT_EQ (pool->getInfoPanel().getShownEffectId(), -1);
    device.changeState (DeviceState::Disconnected);
    pumpFor (30);
    connect();
    EXPECT_EQ (shape().size(), 5u);
}

TEST_F (EffectPoolTest, SelectionDrivesTheInformationPanel)
{
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020, VfxEffect::deleted).versionText = "1.02";
    library.addToCatalogue ("Hall", "REVERB", 0x08000001, VfxEffect::installed);

    makePool();
    connect();
    openAllGroups();
    auto& panel = pool->getInfoPanel();
    EXPECT_EQ (panel.getTitle(), "Effect Info");
    EXPECT_FALSE (panel.getLoadButton().isVisible());

    itemFor (0x03000020)->setSelected (true, true);
    EXPECT_EQ (panel.getShownEffectId(), 0x03000020);
    EXPECT_EQ (panel.getTitle(), "Crunch [DRIVE]");
    EXPECT_EQ (panel.getVersionLabel().getText(), "1.02");
    EXPECT_TRUE (panel.getLoadButton().isVisible());
    EXPECT_TRUE (panel.getLoadButton().isEnabled());

    // The panel's button loads the pool's selection.
    panel.getLoadButton().triggerClick();
    pumpFor (20);
    EXPECT_EQ (library.calls(), std::vector<std::string>{ "addEffectsToDevice 50331680" });

    // A row deselected while another stays selected is not shown as chosen.
    itemFor (0x08000001)->setSelected (true, false);
    EXPECT_EQ (panel.getShownEffectId(), 0x08000001);
    itemFor (0x08000001)->setSelected (false, false);
    EXPECT_NE (panel.getShownEffectId(), 0x08000001);
    EXPECT_FALSE (panel.getTitle().startsWith ("Hall"));

    // Selecting a group clears the panel.
    itemFor (8, true)->setSelected (true, true);
    EXPECT_EQ (panel.getShownEffectId(), -1);
    EXPECT_EQ (panel.getTitle(), "Effect Info");
    EXPECT_FALSE (panel.getLoadButton().isVisible());
    EXPECT_FALSE (panel.getDescriptionLabel().isVisible());

    // Closing the group of the shown effect forgets its rows, and the panel lets go of it.
    itemFor (0x03000020)->setSelected (true, true);
    EXPECT_EQ (panel.getShownEffectId(), 0x03000020);
    itemFor (3, true)->setOpen (false);
    EXPECT_EQ (itemFor (0x03000020), nullptr);
    EXPECT_EQ (panel.getShownEffectId(), -1);
}

TEST_F (EffectPoolTest, DeviceStatesBuildAndEmptyTheTree)
{
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020);
    makePool();
    EXPECT_EQ (device.delegateCount(), 1u);

    struct Step
    {
        DeviceState state;
        int rows;
    };
    // The expected row is the closed DRIVE group. Unloading and Error keep the tree that Connected
    // built, while Disconnected empties it, and the last step checks that it can be built again.
    const Step steps[] = {
        { DeviceState::Loading, 0 }, { DeviceState::Connected, 1 },    { DeviceState::Unloading, 1 },
        { DeviceState::Error, 1 },   { DeviceState::Disconnected, 0 }, { DeviceState::Connected, 1 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE ((int) step.state);
        device.changeState (step.state);
        pumpFor (30);
        EXPECT_EQ (pool->getTreeView().getNumRowsInTree(), step.rows);
    }

    // Connected again without a Disconnected between: the rebuilt rows are unselected, and so is
    // the panel. Disconnected clears it too.
    for (auto state : { DeviceState::Connected, DeviceState::Disconnected })
    {
        SCOPED_TRACE ((int) state);
        device.changeState (DeviceState::Connected);
        pumpFor (30);
        itemFor (3, true)->setOpen (true);
        itemFor (0x03000020)->setSelected (true, true);
        ASSERT_EQ (pool->getInfoPanel().getShownEffectId(), 0x03000020);
        device.changeState (state);
        pumpFor (30);
        EXPECT_EQ (pool->getInfoPanel().getShownEffectId(), -1);
        EXPECT_FALSE (pool->getInfoPanel().getLoadButton().isVisible());
    }

    // The pool must take itself off the device's delegate list when destroyed, or the next
    // broadcast would reach a dead object.
    pool.reset();
    EXPECT_EQ (device.delegateCount(), 0u);
}

TEST_F (EffectPoolTest, EveryRowDragsAsEffectPoolItemAndNoneTakesADrop)
{
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020);
    makePool();
    connect();
    openAllGroups();
    // The details carry the same description the rows give when dragged, so this checks that rows
    // refuse even their own kind. The pool itself is the container that runs the drags, found by
    // walking up from the tree.
    juce::DragAndDropTarget::SourceDetails details ("EffectPoolItem", nullptr, {});
    for (auto* item : { itemFor (3, true), itemFor (0x03000020) })
    {
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getDragSourceDescription().toString(), "EffectPoolItem");
        EXPECT_FALSE (item->isInterestedInDragSource (details));
    }
    EXPECT_EQ (juce::DragAndDropContainer::findParentDragContainerFor (&pool->getTreeView()),
               static_cast<juce::DragAndDropContainer*> (pool.get()));
}

TEST_F (EffectPoolTest, BuildsFromACopyWhileTheCatalogueGrows)
{
    // The controller's threads add records to the model's list while the pool reads it.
    for (int i = 0; i < 50; ++i)
        library.addToCatalogue ("Effect " + std::to_string (i), "DRIVE", 0x03000100 + (uint32_t) i);
    makePool();

    // Ends the growing early once the rebuilds are done. It is atomic because both threads use it,
    // and the thread holds a reference to it, so the join has to come before it goes out of scope.
    std::atomic<bool> stop{ false };
    std::thread grower (
        [this, &stop]
        {
            for (int i = 0; i < 2000 && !stop; ++i)
                library.catalogue.effects.getOrCreate ("GROWN" + std::to_string (i) + ".VF2", 1);
        });
    for (int i = 0; i < 20; ++i)
    {
        // Called directly, without a connection or pumping, so that reading overlaps with the
        // other thread's additions as much as possible. Both calls matter: one walks the list to
        // build nodes, the other looks up records for nodes that exist.
        pool->rebuildTree();
        pool->updateEffectStates (pool->getRootNode());
    }
    stop = true;
    grower.join();
    EXPECT_TRUE (pool->getRootNode().isValid());
}

TEST_F (EffectPoolTest, Snapshot)
{
    library.addToCatalogue ("Crunch", "DRIVE", 0x03000020, VfxEffect::installed);
    auto& fuzz = library.addToCatalogue ("Fresh Fuzz", "DRIVE", 0x03000021, VfxEffect::notOnDevice);
    fuzz.description = "A fuzz with a gated, sputtering edge for vintage lead sounds.";
    fuzz.versionText = "1.02";
    library.addToCatalogue ("Old Drive", "DRIVE", 0x03000022, VfxEffect::deleted);
    library.addToCatalogue ("Other Model", "DRIVE", 0x03000023).compatibility =
        FakeEffectLibrary::otherModelRecord();
    library.addToCatalogue ("Hall", "REVERB", 0x08000001, VfxEffect::notOnDevice);
    library.addToCatalogue ("Plate", "REVERB", 0x08000002, VfxEffect::installed);
    library.addToCatalogue ("Chorus", "MOD", 0x04000001, VfxEffect::installed);

    makePool();
    connect();
    // Opening DRIVE alone puts the four effect colours on screen in one group, while REVERB stays
    // closed and shows "NEW" for Hall.
    itemFor (3, true)->setOpen (true);
    itemFor (0x03000021)->setSelected (true, true);
    pumpFor (30);
    const auto image = renderComponent (*pool);
    saveForPeople (image, "effect_pool_marks");

    // Title band, tree pane and panel header in their colours.
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (54, 66, 79));
    EXPECT_EQ (image.getPixelAt (2, 100), juce::Colour (41, 47, 57));
    EXPECT_FALSE (inkBounds (image, { 0, 0, 320, 30 }, juce::Colour (54, 66, 79)).isEmpty());
    // Two pixels below the panel's top edge at 640 - 188 = 452. The colour counts that follow use
    // an area from y 48 to 448, which ends above the panel, so its texts cannot supply the
    // colours.
    EXPECT_EQ (image.getPixelAt (300, 640 - 188 + 2), juce::Colour (54, 66, 79));
    for (const auto& colour : { plainGrey, deletedYellow, newWhite, incompatibleDark })
        EXPECT_GT (countPixelsNear (image, { 8, 48, 312, 640 - 240 }, colour, 8), 20);
}
