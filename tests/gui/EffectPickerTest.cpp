// The effect picker: the catalogue it builds from the installed modules (Bypass first, categories in
// list order, effects by their lower id bits), the loads, choosing enabled and greyed rows, the keys,
// and closing itself once its slot no longer starts a unit.

#include "GuiTestHelpers.h"
#include "RealControllerFixture.h"
#include "constants/Timing.h"
#include "pages/editor/EffectPickerComponent.h"
#include "support/FakeEffectTypeChoice.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The top byte picks the category and the lower bits order the effects within it: 0x0100000A is
// category 1, effect 10, and 0x01000003 is category 1, effect 3.
constexpr uint32_t driveTen = 0x0100000A;
constexpr uint32_t driveThree = 0x01000003;
constexpr uint32_t chorus = 0x02000001;
constexpr uint32_t removed = 0x03000001;

// Fixture over a fake controller that records each request as a text line, so a test can check
// both what the picker sent and that it sent nothing. Pickers are locals of the test bodies and
// refer to the controller member, which outlives them.
class PickerTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        // Drive Ten goes in before Drive Three although its id is higher, so the id sort is
        // visible. The two also carry different category names: the expected "DRIVE" shows that
        // the first module in list order names the category, not the first after sorting. The
        // padded name exercises the trimming.
        controller.addEffect (driveTen, " Drive Ten ", "DRIVE", 12.5f);
        controller.addEffect (driveThree, "Drive Three", "DRIVE-B", 12.4f);
        // The only module in category 3, so leaving it out must remove the whole category as well.
        controller.addEffect (removed, "Gone", "FILTER", 3.0f, VfxEffect::deleted);
        controller.addEffect (chorus, "Chorus", "MOD", 30.0f);
    }

    void TearDown() override
    {
        // Ends any modal state a test left behind, for instance after a failed ASSERT returned
        // early, while the message thread set-up still exists. The timing values are global, so
        // they are reset too or a shortened interval would leak into later tests.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        Timing::get().reset();
        MessageThreadTest::TearDown();
    }

    // Builds a picker without showing it. The fixed size matters to the painting test, whose pixel
    // positions depend on this layout.
    std::unique_ptr<EffectPickerComponent> open (uint32_t currentEffect, uint32_t slot = 2)
    {
        auto picker = std::make_unique<EffectPickerComponent> (controller, currentEffect, slot);
        picker->setSize (409, 233);
        return picker;
    }

    /** Lets the picker's change messages arrive. */
    static void settle() { pumpFor (30); }

    FakeEffectTypeChoice controller;
};

std::vector<std::string> childNames (const juce::ValueTree& node)
{
    std::vector<std::string> names;
    for (const auto& child : node)
        names.push_back (child["name"].toString().toStdString());
    return names;
}
} // namespace

TEST_F (PickerTest, TheCatalogueListsBypassThenTheInstalledCategoriesInListOrder)
{
    auto picker = open (chorus);
    const auto catalogue = picker->getCatalogue();

    ASSERT_EQ (catalogue.getNumChildren(), 3);
    // The node type is the category number as text, taken from the top byte of the ids; Bypass has
    // id 0 and so sits in category 0.
    EXPECT_EQ (catalogue.getChild (0).getType().toString(), "0");
    EXPECT_EQ (catalogue.getChild (1).getType().toString(), "1");
    EXPECT_EQ (catalogue.getChild (2).getType().toString(), "2");
    // A category is named after its first module; the deleted module's category never appears.
    EXPECT_EQ (childNames (catalogue), (std::vector<std::string>{ "BYPASS", "DRIVE", "MOD" }));

    // BYPASS holds the built-in record that clears a unit.
    const auto bypass = catalogue.getChild (0);
    ASSERT_EQ (bypass.getNumChildren(), 1);
    EXPECT_EQ (bypass.getChild (0)["name"].toString(), "Bypass");
    EXPECT_EQ ((int) bypass.getChild (0)["effectId"], 0);

    // Lower id bits 3 before 10; names trimmed.
    EXPECT_EQ (childNames (catalogue.getChild (1)), (std::vector<std::string>{ "Drive Three", "Drive Ten" }));
    // 12.5 and 12.4 lie on either side of the rounding step: a half goes up to 13, anything below
    // it goes down to 12.
    EXPECT_EQ (catalogue.getChild (1).getChild (1)["load"].toString(), "13%");
    EXPECT_EQ (catalogue.getChild (1).getChild (0)["load"].toString(), "12%");
}

TEST_F (PickerTest, LoadsAreRoundedPercentOfTheCapacity)
{
    struct Case
    {
        float load;
        uint32_t capacity;
        const char* text;
    };
    // The text is load / capacity * 100, rounded: 30 of 200 gives 15%. The last rows cover input
    // that cannot be converted to an integer directly: NaN reads as 0%, and 1e30 of 1 is held at
    // 1000000%.
    const Case cases[] = {
        { 12.5f, 100, "13%" },
        { 12.4f, 100, "12%" },
        { 30.0f, 200, "15%" },
        { 0.0f, 100, "0%" },
        // Before the capacity is read nothing is divided by it.
        { 12.5f, 0, "0%" },
        { 0.0f, 0, "0%" },
        { NAN, 100, "0%" },
        { 1.0e30f, 1, "1000000%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EffectPickerComponent::loadText (c.load, c.capacity), c.text)
            << c.load << " / " << c.capacity;

    // Set before the picker is built, so its catalogue never sees a usable capacity.
    controller.capacity = 0;
    auto picker = open (chorus);
    for (const auto& category : picker->getCatalogue())
        for (const auto& effect : category)
            EXPECT_EQ (effect["load"].toString(), "0%") << effect["name"].toString();
}

TEST_F (PickerTest, OpensOnTheCurrentEffectAndSendsNothing)
{
    struct Case
    {
        uint32_t current;
        int categoryRow, effectRow;
    };
    // Rows follow the sorted catalogue: chorus is in the third category, and driveTen is second in
    // its category because 3 sorts before 10. An id that no module has, 0x7F000001, falls back to
    // Bypass.
    const Case cases[] = { { chorus, 2, 0 }, { driveTen, 1, 1 }, { 0, 0, 0 }, { 0x7F000001, 0, 0 } };
    for (const auto& c : cases)
    {
        auto picker = open (c.current);
        settle();
        EXPECT_EQ (picker->getCategoryList().getSelectedRow(), c.categoryRow) << std::hex << c.current;
        EXPECT_EQ (picker->getEffectList().getSelectedRow(), c.effectRow) << std::hex << c.current;
    }
    // Preselecting the current effect also changes list selections, and settle() has let those
    // messages arrive, so an empty log proves that opening is not mistaken for a choice.
    EXPECT_TRUE (controller.calls().empty());
}

TEST_F (PickerTest, AnEnabledRowChangesTheSlotsEffectAndAGreyedOneDoesNot)
{
    controller.notPlaceable = { driveTen };
    auto picker = open (chorus, 4);
    settle();

    picker->getCategoryList().selectRow (1);
    settle();
    // Changing category leaves no effect selected, so browsing alone sends nothing and a later
    // click on row 0 still counts as a change.
    EXPECT_EQ (picker->getEffectList().getSelectedRow(), -1);

    picker->getEffectList().selectRow (1); // Drive Ten, greyed
    settle();
    EXPECT_EQ (picker->getEffectList().getSelectedRow(), 1);
    EXPECT_TRUE (controller.calls().empty());

    picker->getEffectList().selectRow (0);
    settle();
    // 16777219 is 0x01000003, Drive Three, and 4 is the slot the picker was opened for.
    EXPECT_EQ (controller.calls(), (std::vector<std::string>{ "changeEffectType 4 16777219 slot" }));

    // Bypass clears the unit.
    picker->getCategoryList().selectRow (0);
    settle();
    picker->getEffectList().selectRow (0);
    settle();
    ASSERT_EQ (controller.calls().size(), 2u);
    EXPECT_EQ (controller.calls()[1], "changeEffectType 4 0 slot");
}

TEST_F (PickerTest, TheArrowKeysMoveBetweenTheListsAndRightPlacesTheFirstRow)
{
    auto picker = open (chorus, 3);
    settle();
    picker->getCategoryList().selectRow (1);
    settle();

    // No effect row is selected at this point, so the right key selects row 0, and that selection
    // sends the change just as a click would.
    EXPECT_TRUE (picker->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    settle();
    EXPECT_EQ (picker->getEffectList().getSelectedRow(), 0);
    EXPECT_EQ (controller.calls(), (std::vector<std::string>{ "changeEffectType 3 16777219 slot" }));

    EXPECT_TRUE (picker->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_FALSE (picker->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));

    // With the first row greyed the key only moves there.
    controller.notPlaceable = { 0 };
    // Opened on Bypass, which is now greyed. The log still holds the first picker's request, so a
    // count of 1 below means this one added nothing.
    auto second = open (0, 3);
    settle();
    EXPECT_TRUE (second->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    settle();
    EXPECT_EQ (controller.calls().size(), 1u);
}

TEST_F (PickerTest, ClosesOnceItsSlotNoLongerStartsAUnit)
{
    // Shortens the interval of the slot check, so each 50 ms wait below spans several checks.
    Timing::get().pickerCheckMs = 10;

    struct Case
    {
        std::vector<uint32_t> ids;
        bool closes;
    };
    const Case cases[] = {
        { { chorus, driveTen, driveThree }, false },
        { { chorus, driveTen, 1 }, true }, // slot 2 continues the two-slot effect before it
        { { chorus, driveTen }, true },    // slot 2 is gone
    };
    for (const auto& c : cases)
    {
        // Restores the starting units, since the previous case replaced them.
        controller.setEditingIds ({ chorus, driveTen, driveThree });
        auto picker = open (driveThree, 2);
        picker->setVisible (true);
        // Closing shows up as leaving the modal state. The picker is not deleted on dismissal, so
        // the unique_ptr keeps ownership and can still be queried afterwards.
        picker->enterModalState (false);
        ASSERT_TRUE (picker->isCurrentlyModal());
        pumpFor (50);
        // Still open after several checks with a valid slot, so a later close can only come from
        // the new ids.
        ASSERT_TRUE (picker->isCurrentlyModal());

        controller.setEditingIds (c.ids);
        if (c.closes)
            EXPECT_TRUE (pumpUntil ([&] { return !picker->isCurrentlyModal(); })) << c.ids.size();
        else
        {
            // Staying open has no event to wait for, so a fixed time has to pass instead.
            pumpFor (50);
            EXPECT_TRUE (picker->isCurrentlyModal());
        }
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        // Dismissal is completed through the message loop, so it is pumped before the picker is
        // destroyed and the next case opens its own.
        pumpUntil ([&] { return !picker->isCurrentlyModal(); });
    }
}

TEST_F (PickerTest, PaintsBothListsForPeople)
{
    controller.notPlaceable = { driveTen };
    auto picker = open (driveThree);
    settle();
    const auto image = renderComponent (*picker);
    saveForPeople (image, "effect_picker");

    // Rows are 20 pixels high and start at y 10, so y 100 lies below the last row of either list
    // and shows plain background.
    EXPECT_TRUE (coloursNear (image.getPixelAt (5, 100), juce::Colour (41, 47, 57)));
    EXPECT_TRUE (coloursNear (image.getPixelAt (190, 100), juce::Colour (45, 66, 80), 30));
    // Selected rows: the category "DRIVE" (second row) and "Drive Three" (first row).
    EXPECT_TRUE (coloursNear (image.getPixelAt (180, 10 + 20 + 10), juce::Colour (54, 66, 80)));
    // The middle of the first row, 10 + 10; the category check above adds one row height to reach
    // the second.
    EXPECT_TRUE (coloursNear (image.getPixelAt (400, 10 + 10), juce::Colour (54, 66, 80)));
    // The greyed row's name is drawn in dark grey, the enabled one's in white.
    EXPECT_GT (countPixelsNear (image, { 206, 30, 120, 20 }, juce::Colour (0xFF555555), 20), 0);
    // The areas cover one row each: y 10 to 30 is Drive Three, y 30 to 50 the greyed Drive Ten.
    // Counting near matches allows for antialiased text.
    EXPECT_GT (countPixelsNear (image, { 206, 10, 120, 20 }, juce::Colours::white, 20), 0);
}

class PickerDeviceTest : public RealControllerTest
{
};

TEST_F (PickerDeviceTest, ListsTheDevicesInstalledModulesAfterBypass)
{
    startServer();
    connectDevice();
    // Id 0 is left out of this count because the picker lists Bypass by itself; the final
    // comparison adds it back as the + 1.
    size_t installed = 0;
    for (const auto* effect : controller->getInstalledEffects())
        if (effect->installState == VfxEffect::installed && effect->effectId != 0)
            ++installed;

    EffectPickerComponent picker (*controller, 0, 0);
    const auto catalogue = picker.getCatalogue();
    // Requires at least one category besides BYPASS, so the comparison cannot pass on an empty
    // device list.
    ASSERT_GT (catalogue.getNumChildren(), 1);
    EXPECT_EQ (catalogue.getChild (0)["name"].toString(), "BYPASS");
    ASSERT_EQ (catalogue.getChild (0).getNumChildren(), 1);
    EXPECT_EQ (catalogue.getChild (0).getChild (0)["name"].toString(), "Bypass");

    size_t listed = 0;
    for (const auto& category : catalogue)
        for (const auto& effect : category)
        {
            ++listed;
            EXPECT_TRUE (effect["load"].toString().endsWith ("%")) << effect["name"].toString();
        }
    EXPECT_EQ (listed, installed + 1);
    EXPECT_EQ (picker.getCategoryList().getSelectedRow(), 0);
}
