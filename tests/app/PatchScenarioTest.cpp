// Launch scenarios of the patch page against the embedded device: a patch renamed in place in the
// patch list and written to the device.

#include "AppScenario.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "pages/patch/PatchListComponent.h"
#include "pages/patch/PatchPageComponent.h"

#include <algorithm>

namespace
{
class PatchLaunch : public AppScenario
{
protected:
    PatchPageComponent& patchPage()
    {
        return *dynamic_cast<PatchPageComponent*> (AppDriver::content().getPage (NavBarComponent::patchPage));
    }

    /** Connected, the patch page open with the device's rows, the device idle. */
    void openPatchPage()
    {
        ASSERT_TRUE (waitForServer (ServerStatus::Ready));
        world.plug();
        ASSERT_TRUE (waitForConnected());
        ASSERT_TRUE (pumpUntil ([] { return AppDriver::content().getNavBar().getPatchTab().isEnabled(); }));
        openPage (NavBarComponent::patchPage);
        const auto count = (size_t) world.getSetup().profile.patchCount;
        ASSERT_TRUE (pumpUntil ([&] { return patchPage().getPatchList().getRows().size() == count; }, 10000))
            << patchPage().getPatchList().getRows().size();
        ASSERT_TRUE (world.device.waitForIdle());
        pumpFor (100);
    }

    /** Renames the row in place: a double click on its name, the new name typed, then Return. */
    void renameRow (int row, const juce::String& name)
    {
        auto& list = patchPage().getPatchList();
        AppDriver::doubleClickAt (
            list, list.getCellPosition (PatchListComponent::nameColumn, row, true).getCentre());
        ASSERT_TRUE (pumpUntil (
            []
            {
                auto* focused = juce::Component::getCurrentlyFocusedComponent();
                return dynamic_cast<juce::TextEditor*> (focused) != nullptr && focused->isShowing();
            }))
            << "a double click opens the name's editor";
        auto* editor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        AppDriver::pressIn (*editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        AppDriver::type (name);
        AppDriver::pressIn (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    }

    /** Whether the slot's bytes on the device hold the text. */
    bool deviceSlotHolds (uint32_t slot, const std::string& text)
    {
        const auto held = world.model.patches().patchAt (slot);
        return held.has_value() &&
               std::search (held->begin(), held->end(), text.begin(), text.end()) != held->end();
    }
};
} // namespace

TEST_F (PatchLaunch, EmbeddedPatchRenamedInTheListIsWrittenToTheDevice)
{
    openPatchPage();
    auto& list = patchPage().getPatchList();
    const int row = 1;
    ASSERT_TRUE (world.model.patches().writtenSlots().empty());

    renameRow (row, "Renamed");

    EXPECT_TRUE (pumpUntil ([&] { return deviceSlotHolds ((uint32_t) row, "Renamed"); }, 10000))
        << "the device holds the new name";
    ASSERT_TRUE (world.device.waitForIdle());
    EXPECT_EQ (world.model.patches().writtenSlots(), std::vector<uint32_t>{ (uint32_t) row });
    EXPECT_TRUE (pumpUntil ([&] { return list.getRows()[(size_t) row].name == "Renamed"; }));
    const auto patch = controller.getDevicePatch ((uint32_t) row);
    ASSERT_TRUE (patch.has_value());
    EXPECT_EQ (juce::String (patch->name).trimEnd(), "Renamed");
    EXPECT_TRUE (world.model.protocolErrors().empty());
    AppDriver::snapshot (*AppDriver::findMainWindow(), "app-en-patch-renamed");
    endByQuitKey();
}
