// The "Effect Properties" dialog (icon, name, description, parameter rows and their height) and the
// Effect Pool's information panel (title, texts and the load button by install state).

#include "DialogHost.h"
#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "catalogue/effects/VfxEffect.h"
#include "libraries/effectpool/EffectPoolComponent.h"
#include "libraries/effectpool/EffectPoolInfoComponent.h"
#include "libraries/effectpool/EffectPropertiesComponent.h"
#include "support/FakeDeviceController.h"
#include "support/FakeEffectLibrary.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t driveId = 0x03000010;
// The light colour fills the name boxes of marked parameters; the dark one is the dialog's
// background, against which painted pixels are detected.
const juce::Colour light (212, 236, 243);
const juce::Colour dark (28, 32, 38);

// The values are given by position, and the last two are both bool, so swapping them would compile
// and quietly test the wrong mark.
VfxEffectParameter parameter (const std::string& name, const std::string& explanation, bool blackback = false,
                              bool pedal = false)
{
    return { name, explanation, blackback, pedal };
}

// Fixture with one installed effect. The library is given the address of drive, so a test can
// change its fields after SetUp and a dialog created later shows the new values.
class EffectPropertiesTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        drive.name = "  Crunch Box ";
        drive.effectId = driveId;
        drive.description = "A warm drive.";
        drive.installState = VfxEffect::installed;
        library.setInstalled ({ &drive });
    }

    void TearDown() override
    {
        // A test that stops before its dialog is closed would leave it modal for the next one.
        // Cancelling takes effect through messages, hence the pump.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor (20);
        MessageThreadTest::TearDown();
    }

    /** One row painted alone, on the dialog's background. */
    static juce::Image paintRow (EffectPropertiesComponent& properties, int row, int width = 428,
                                 int height = 42)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // The opaque fill gives inkBounds a known background: a row that paints nothing leaves the
        // whole image dark and the bounds empty.
        g.fillAll (dark);
        properties.paintListBoxItem (row, g, width, height, false);
        return image;
    }

    VfxEffect drive;
    FakeEffectLibrary library;
};
} // namespace

TEST_F (EffectPropertiesTest, RowHeightFollowsTheLongestExplanationInBytes)
{
    // "あ" is three bytes in UTF-8: the rule counts bytes, not characters.
    std::string fiftyOneKana;
    for (int i = 0; i < 51; ++i)
        fiftyOneKana += "\xE3\x81\x82";

    struct Case
    {
        const char* what;
        std::vector<size_t> lengths; // explanation lengths in bytes; SIZE_MAX stands for the kana text
        int rowHeight;
    };
    // The height is 21 pixels for every started 75 bytes of the longest explanation. 151 bytes
    // need three lines, so 63; 150 fit in two, so 42; 76 just start a second one. 51 kana are 153
    // bytes and give 63, where counting characters would give 21.
    const Case cases[] = {
        { "the longest of 151 bytes", { 20, 151, 3 }, 63 },
        { "exactly two lines' worth", { 150 }, 42 },
        { "one byte", { 1 }, 21 },
        { "75 bytes", { 75, 0 }, 21 },
        { "76 bytes", { 76 }, 42 },
        { "51 kana of 153 bytes", { SIZE_MAX }, 63 },
        { "no explanations", { 0, 0 }, 1 },
        { "no parameters", {}, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        drive.parameters.clear();
        for (auto length : c.lengths)
            drive.parameters.push_back (
                parameter ("Gain", length == SIZE_MAX ? fiftyOneKana : std::string (length, 'x')));

        EffectPropertiesComponent properties (library, driveId);
        // 0 is raised to the smallest height the list box allows.
        EXPECT_EQ (properties.getParameterList().getRowHeight(), c.rowHeight);
        EXPECT_EQ (properties.getNumRows(), (int) c.lengths.size());
    }
}

TEST_F (EffectPropertiesTest, TitleDescriptionAndIconOfTheInstalledModule)
{
    drive.name = "  \xE6\xAD\xAA\xE3\x81\xBF Box ";
    drive.description = "\xE6\xB8\xA9\xE3\x81\x8B\xE3\x81\x84 drive";
    juce::Image picture (juce::Image::ARGB, 96, 80, true);
    juce::Graphics (picture).fillAll (juce::Colours::orange);
    drive.icon.image = std::make_shared<juce::Image> (picture);

    EffectPropertiesComponent properties (library, driveId);
    EXPECT_EQ (properties.getTitleLabel().getText(), juce::String::fromUTF8 ("\xE6\xAD\xAA\xE3\x81\xBF Box"));
    EXPECT_EQ (properties.getDescriptionLabel().getText(),
               juce::String::fromUTF8 ("\xE6\xB8\xA9\xE3\x81\x8B\xE3\x81\x84 drive"));
    // Half size, ending at x 124.
    EXPECT_EQ (properties.getIcon().getBounds(), juce::Rectangle<int> (76, 40, 48, 40));
    EXPECT_EQ (properties.getParameterList().getBounds(), juce::Rectangle<int> (73, 116, 428, 168));
    // Centred in the 535 wide dialog: 535 / 2 is 267 in integers, less half the button's 44 gives
    // x 245, and y is 337 - 42 = 295.
    EXPECT_EQ (properties.getOkButton().getBounds(), juce::Rectangle<int> (535 / 2 - 22, 337 - 42, 44, 26));

    // An id not on the device: empty, no rows, nothing painted in a row.
    EffectPropertiesComponent missing (library, 0x03000099);
    EXPECT_TRUE (missing.getTitleLabel().getText().isEmpty());
    EXPECT_TRUE (missing.getDescriptionLabel().getText().isEmpty());
    EXPECT_FALSE (missing.getIcon().getImage().isValid());
    EXPECT_EQ (missing.getNumRows(), 0);
    EXPECT_TRUE (inkBounds (paintRow (missing, 0), { 0, 0, 428, 42 }, dark).isEmpty());
}

TEST_F (EffectPropertiesTest, ModuleRemovedWhileOpenShowsNoRows)
{
    drive.parameters = { parameter ("Gain", "How hard"), parameter ("Tone", "How bright") };
    EffectPropertiesComponent properties (library, driveId);
    EXPECT_EQ (properties.getNumRows(), 2);
    // The dialog gets no notice of the removal. The row count therefore has to come from a fresh
    // lookup, and painting a row that the list box still believes in, such as row 1, must draw
    // nothing.
    library.setInstalled ({});
    EXPECT_EQ (properties.getNumRows(), 0);
    EXPECT_TRUE (inkBounds (paintRow (properties, 1), { 0, 0, 428, 42 }, dark).isEmpty());
}

TEST_F (EffectPropertiesTest, NameMarksOfBlackbackAndPedalParameters)
{
    struct Case
    {
        const char* what;
        bool blackback;
        bool pedal;
        bool lightBox;  // the inverted name's box (2, 2, 54, 14)
        bool pedalMark; // the "P" box (0, 2, 10, 14)
    };
    // Blackback wins over pedal: with both set, the inverted name is drawn and the "P" box is left
    // out.
    const Case cases[] = {
        { "plain", false, false, false, false },
        { "pedal", false, true, false, true },
        { "blackback", true, false, true, false },
        { "blackback and pedal", true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        drive.parameters = { parameter ("Gain", "How hard it drives", c.blackback, c.pedal) };
        EffectPropertiesComponent properties (library, driveId);
        const auto row = paintRow (properties, 0);

        // The "P" box's left columns lie outside the inverted name's box.
        EXPECT_EQ (countPixelsNear (row, { 0, 2, 1, 14 }, light, 4) == 14, c.pedalMark);
        // Inside the inverted box, right of the name text, the box colour shows.
        EXPECT_EQ (countPixelsNear (row, { 50, 2, 6, 14 }, light, 4) == 84, c.lightBox);
        // The explanation is always drawn, in white, from x 90.
        EXPECT_GT (countPixelsNear (row, { 90, 0, 338, 20 }, juce::Colours::white, 40), 10);
        // The separator at the bottom.
        EXPECT_EQ (row.getPixelAt (200, 41), juce::Colour (54, 66, 80));
    }
}

TEST_F (EffectPropertiesTest, OkEndsTheDialogWithOne)
{
    drive.parameters = { parameter ("Gain", "How hard the drive pushes the amplifier", false, true),
                         parameter ("Tone", "Brightness of the sound; turn it up for more bite", true),
                         parameter ("Level", "Output level of the effect") };
    EffectPropertiesComponent properties (library, driveId);
    DialogHost host (properties, "Effect Properties", 535, 337);
    pumpFor (30);

    const auto image = renderComponent (properties);
    saveForPeople (image, "effect_properties");
    EXPECT_EQ (image.getPixelAt (300, 116), juce::Colour (54, 66, 80)); // the line over the rows
    EXPECT_EQ (image.getPixelAt (144, 60), juce::Colour (54, 66, 80));  // the line beside the icon
    EXPECT_FALSE (inkBounds (image, { 162, 36, 340, 32 }, dark).isEmpty());

    properties.getOkButton().triggerClick();
    // The click is delivered as a message, so the result is awaited. It stays -1 while the dialog
    // is open, and OK ends it with 1.
    EXPECT_TRUE (pumpUntil ([&host] { return host.getResult() != -1; }));
    EXPECT_EQ (host.getResult(), 1);
}

TEST_F (EffectPropertiesTest, InfoPanelLoadButtonByInstallState)
{
    FakeDeviceController device;
    // The panel looks effects up in the device's current model, so the local device is pointed at
    // the same catalogue the cases are added to.
    device.currentModel = &library.catalogue;

    struct Case
    {
        uint32_t installState;
        bool enabled;
    };
    const Case cases[] = {
        { VfxEffect::installed, false },
        { VfxEffect::deleted, true },
        { VfxEffect::notOnDevice, true },
        { VfxEffect::incompatible, false },
    };

    // The null owner means there is no pool behind the panel, so it is tested on its own through
    // showEffect and refresh.
    EffectPoolInfoComponent panel (device, nullptr);
    panel.setSize (320, 188);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.installState);
        auto& effect =
            library.addToCatalogue ("Crunch", "DRIVE", 0x03000010 + c.installState, c.installState);
        effect.versionText = "1.0" + std::to_string (c.installState);
        effect.description = "A warm drive.";
        panel.showEffect ((int) effect.effectId);

        EXPECT_EQ (panel.getTitle(), "Crunch [DRIVE]");
        EXPECT_EQ (panel.getVersionLabel().getText(), juce::String (effect.versionText));
        EXPECT_EQ (panel.getDescriptionLabel().getText(), "A warm drive.");
        EXPECT_TRUE (panel.getLoadButton().isVisible());
        EXPECT_EQ (panel.getLoadButton().isEnabled(), c.enabled);
        EXPECT_EQ (panel.getLoadButton().getBounds(), juce::Rectangle<int> (16, 144, 127, 23));
    }

    // Not in the catalogue: only the id changes. Without an owner, the button loads nothing and
    // refresh clears.
    panel.showEffect (0x03999999);
    EXPECT_EQ (panel.getShownEffectId(), 0x03999999);
    EXPECT_EQ (panel.getTitle(), "Crunch [DRIVE]");
    EXPECT_TRUE (panel.getLoadButton().isVisible());
    // refresh takes the shown effect from the owner's selection; with no owner there is none, so
    // the panel returns to its empty look even though an id was set.
    panel.refresh();
    EXPECT_EQ (panel.getTitle(), "Effect Info");
    EXPECT_FALSE (panel.getVersionLabel().isVisible());
    EXPECT_FALSE (panel.getLoadButton().isVisible());
    EXPECT_TRUE (library.calls().empty());
}

TEST_F (EffectPropertiesTest, InfoPanelTextsInJapanese)
{
    // Declared before the panel so that Japanese is in force when the panel creates its button
    // text.
    ScopedLanguage japanese ("ja");
    FakeDeviceController device;
    device.currentModel = &library.catalogue;
    library.addToCatalogue ("\xE6\xAD\xAA\xE3\x81\xBF", "\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96",
                            0x03000010);

    EffectPoolInfoComponent panel (device, nullptr);
    EXPECT_EQ (panel.getLoadButton().getButtonText(),
               juce::String::fromUTF8 ("\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9\xE3\x81\xB8\xE3\x83"
                                       "\xAD\xE3\x83\xBC\xE3\x83\x89"));
    EXPECT_EQ (panel.getTitle(), "Effect Info"); // stays English
    // The effect's name and category are data, not translated texts: both are decoded as UTF-8 and
    // joined in the same "name [category]" form as in English.
    panel.showEffect (0x03000010);
    EXPECT_EQ (panel.getTitle(),
               juce::String::fromUTF8 (
                   "\xE6\xAD\xAA\xE3\x81\xBF [\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96]"));
}
