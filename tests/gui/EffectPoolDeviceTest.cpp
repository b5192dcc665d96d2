// The Effect Pool against the real controller and the simulated device: the catalogue shares the
// device's module record, and the pool's marks follow what happens to the module on the device.

#include "RealControllerFixture.h"
#include "app/MainWindow.h"
#include "catalogue/effects/VfxEffect.h"
#include "libraries/effectpool/EffectPoolComponent.h"
#include "libraries/effectpool/EffectPoolItem.h"

namespace
{
constexpr uint32_t profileModuleId = 0x01000010;

class EffectPoolDeviceTest : public RealControllerTest
{
};

juce::ValueTree findEffect (const juce::ValueTree& root, int id)
{
    for (const auto& group : root)
        for (const auto& effect : group)
            if ((int) effect["id"] == id)
                return effect;
    return {};
}
} // namespace

TEST_F (EffectPoolDeviceTest, MarksFollowADeleteOnTheDevice)
{
    MainWindow::installLookAndFeel();
    startServer();
    auto* model = server.findModelById (profile.deviceId);
    ASSERT_NE (model, nullptr);
    // The catalogue lists the device's module (the same record) and one the device does not have.
    auto* shared = model->effects.getOrCreate ("PROFILE.VF2", 100);
    auto* fresh = model->effects.getOrCreate ("FRESHFX.VF2", 100);
    fresh->name = "Fresh";
    fresh->secondName = "DRIVE";
    fresh->effectId = 0x02000010;

    EffectPoolComponent pool (*controller, *controller);
    pool.setSize (320, 640);
    connectDevice();
    // Built at Connected; the hand-over may still be on its way.
    ASSERT_TRUE (pumpUntil ([&] { return pool.getRootNode().isValid(); }));
    pumpFor (50);
    auto root = pool.getRootNode();
    auto onDevice = findEffect (root, (int) profileModuleId);
    auto notOnDevice = findEffect (root, (int) fresh->effectId);
    ASSERT_TRUE (onDevice.isValid());
    ASSERT_TRUE (notOnDevice.isValid());

    // The served catalogue carries no requirements: give both what the device offers, and let the
    // controller count again (its effectListChanged refreshes the marks).
    for (auto* record : { shared, fresh })
        record->compatibility = controller->getDeviceEffectCompatibility();
    shared->installState = VfxEffect::installed;
    fresh->installState = VfxEffect::notOnDevice;
    controller->countFxUsage (true);
    ASSERT_TRUE (pumpUntil (
        [&] { return !onDevice.hasProperty ("incompatible") && notOnDevice.hasProperty ("new"); }));
    EXPECT_EQ (EffectPoolItem::nameColour (onDevice), juce::Colour (169, 169, 169));
    EXPECT_EQ (EffectPoolItem::nameColour (notOnDevice), juce::Colours::white);

    // Deleted on the device: yellow at the effectListChanged that follows, without a rebuild.
    controller->deleteEffectFromDevice (profileModuleId);
    EXPECT_TRUE (pumpUntil ([&] { return onDevice.hasProperty ("deleted"); }));
    EXPECT_EQ (pool.getRootNode(), root);
    EXPECT_EQ (EffectPoolItem::nameColour (onDevice), juce::Colour (244, 215, 90));
    EXPECT_EQ (EffectPoolItem::nameColour (notOnDevice), juce::Colours::white);

    // Loaded again from the pool (the controller writes it before returning): grey again.
    auto& groupRow = *pool.getTreeView().getRootItem()->getSubItem (0);
    groupRow.setOpen (true);
    auto* row = dynamic_cast<EffectPoolItem*> (groupRow.getSubItem (0));
    ASSERT_NE (row, nullptr);
    ASSERT_EQ ((int) row->getNode()["id"], (int) profileModuleId);
    row->setSelected (true, true);
    pool.loadSelectedToDevice();
    EXPECT_TRUE (pumpUntil ([&] { return !onDevice.hasProperty ("deleted"); }));
    EXPECT_EQ (shared->installState, (uint32_t) VfxEffect::installed);
    EXPECT_EQ (EffectPoolItem::nameColour (onDevice), juce::Colour (169, 169, 169));
}
