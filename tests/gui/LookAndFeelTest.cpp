// The look and feel: its colour table, its typeface mapping, the drawing of its widgets, and the
// device screens of every state, checked by sampled pixels and by where the ink lies.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "app/TonewrightLookAndFeel.h"
#include "app/widgets/DeviceScreen.h"
#include "platform/HostFonts.h"

#include <gtest/gtest.h>

namespace
{
// The same colour as 0xFF1C2026 in the colour table below. The helper fills its image with it, so
// inkBounds can treat it as blank and count everything else as ink.
const juce::Colour windowBackground (28, 32, 38);
const juce::Colour screenText (166, 166, 166);

// Each test starts by installing the program's look and feel as JUCE's process-wide default, and
// lookAndFeel() reads that default back. The tests therefore draw with the object that components
// find by themselves, not with one built for the occasion.
class LookAndFeelTest : public ::testing::Test
{
protected:
    void SetUp() override { MainWindow::installLookAndFeel(); }

    static juce::LookAndFeel& lookAndFeel() { return juce::LookAndFeel::getDefaultLookAndFeel(); }
};

// Draws one state's screen straight into an image, with no component or window. The fill comes
// first because the ink checks compare against it; without it the blank parts would be transparent
// and count as ink.
juce::Image deviceScreen (int width, int height, DeviceState state)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (windowBackground);
    drawDeviceScreen (g, width, height, state);
    return image;
}
} // namespace

TEST_F (LookAndFeelTest, IsTheDefaultWithDrawnAlertWindows)
{
    EXPECT_NE (dynamic_cast<TonewrightLookAndFeel*> (&lookAndFeel()), nullptr);
    EXPECT_FALSE (lookAndFeel().isUsingNativeAlertWindows());
    EXPECT_EQ (lookAndFeel().getAlertBoxWindowFlags(), 0x101);
}

TEST_F (LookAndFeelTest, SetsItsColourTable)
{
    // Ids and colours are written as plain numbers, so a change to either shows up here. Every
    // colour has alpha 0xFF and is compared exactly, alpha included.
    const std::pair<int, juce::uint32> table[] = {
        { 0x1000700, 0xFF1C2026 }, { 0x1000600, 0xFFDFF8FF }, { 0x1000800, 0xFFDFF8FF },
        { 0x1000900, 0xFF364258 }, { 0x1000200, 0xFF1C2026 }, { 0x1000205, 0xFF364250 },
        { 0x1000201, 0xFFFFFFFF }, { 0x1000202, 0xFFD4ECF3 }, { 0x1000203, 0xFF000000 },
        { 0x1000206, 0xFFF7AA67 }, { 0x1000204, 0xFF8C8C8C }, { 0x1000100, 0xFF282F39 },
        { 0x1000102, 0xFFD4ECF3 }, { 0x1000d00, 0xFF282F39 }, { 0x1000a00, 0xFF8C8C8C },
        { 0x1000e00, 0xFF8C8C8C }, { 0x1000c00, 0xFF5C5C5C }, { 0x1001800, 0xFF1C2026 },
        { 0x1001810, 0xFFD4ECF3 }, { 0x1001820, 0xFF364250 }, { 0x1005701, 0xFFD4ECF3 },
        { 0x1005700, 0xFF1C2026 }, { 0x1001900, 0xFF282F39 }, { 0x1001a00, 0xFF8C8C8C },
        { 0x1000af0, 0xFF3D527D }, { 0x1001c00, 0xFFE6FAFF }, { 0x1002800, 0xFF282F39 },
        { 0x1001311, 0xFF8F9FA7 }, { 0x1001312, 0xFF8F9FA7 },
    };

    // A new object, not the installed default, shows that construction alone sets the table and
    // that nothing set on the shared one can influence the result.
    TonewrightLookAndFeel fresh;
    for (const auto& [id, argb] : table)
    {
        // Names the failing row by its id in hexadecimal, the form used in the table.
        SCOPED_TRACE (juce::String::toHexString (id).toStdString());
        EXPECT_EQ (fresh.findColour (id).getARGB(), argb);
    }

    // Everything else keeps the V3 defaults.
    juce::LookAndFeel_V3 v3;
    // Compared with a V3 object instead of a literal, using an id that the table does not contain.
    EXPECT_EQ (fresh.findColour (juce::Label::textColourId), v3.findColour (juce::Label::textColourId));
}

TEST_F (LookAndFeelTest, MapsTheProgramsTypefacesToFamiliesThisMachineHas)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto* name : { "Arial", "Arial Unicode MS", "Lucida Grande", "Times New Roman", "Menlo" })
    {
        SCOPED_TRACE (name);
        const auto family = TonewrightLookAndFeel::hostTypefaceName (name);
        // Each of these five names has to be replaced; getting the same name back would mean that
        // it was not mapped.
        EXPECT_NE (family, name);
        // The Japanese family comes as font collections, which JUCE's scan skips.
        if (family == HostFonts::japaneseFamily)
        {
            // The list of installed names cannot vouch for this family, so its typefaces are asked
            // for directly, with both values of the flag.
            EXPECT_NE (HostFonts::japanese (false), nullptr);
            EXPECT_NE (HostFonts::japanese (true), nullptr);
        }
        else
        {
            EXPECT_TRUE (installed.contains (family)) << family;
        }
    }
    // A name outside the mapping comes back unchanged.
    EXPECT_EQ (TonewrightLookAndFeel::hostTypefaceName ("Liberation Mono"), "Liberation Mono");

    // A face with glyphs comes back for plain and bold, in both languages' fonts.
    for (const auto* name : { "Arial", "Arial Unicode MS" })
        for (int style : { juce::Font::plain, juce::Font::bold })
        {
            const juce::Font font (name, 16.0f, style);
            auto face = lookAndFeel().getTypefaceForFont (font);
            // Must stop the test here, since the next checks go through the pointer.
            ASSERT_NE (face, nullptr);
            // Ties the two routes together: the typeface handed out for a font must carry the
            // family that hostTypefaceName gives for the same name.
            EXPECT_EQ (face->getName(), TonewrightLookAndFeel::hostTypefaceName (name));
            EXPECT_GT (face->getStringWidth ("No Device Found"), 0.0f);
        }

    auto japanese =
        lookAndFeel().getTypefaceForFont (juce::Font ("Arial Unicode MS", 16.0f, juce::Font::plain));
    // The literal holds UTF-8 bytes, and a juce::String made from a plain char pointer expects
    // ASCII, so the conversion is spelled out.
    EXPECT_GT (japanese->getStringWidth (juce::String::fromUTF8 ("デバイス")), 0.0f);
}

TEST_F (LookAndFeelTest, OfflineScreenPlacesTextAndPictureAsLaidOut)
{
    // Both states are held to the same positions. The numbers fit a block 720 wide in the middle
    // of the page: (1280 - 720) / 2 = 280 for the picture, and 120 further right, at 400, for the
    // text. Vertically the middle is 602 / 2 = 301.
    for (auto state : { DeviceState::Offline, DeviceState::Disconnected })
    {
        const auto image = deviceScreen (1280, 602, state);

        // Text: from x = 400, top at y = 261 (cy - 40), the second hint ending above cy + 45.
        const auto text = inkBounds (image, { 400, 0, 880, 602 }, windowBackground);
        EXPECT_GE (text.getX(), 400);
        // Ink may begin a few pixels inside the text's box, because glyphs have space at their
        // left side; hence a range and not one value.
        EXPECT_LT (text.getX(), 410);
        EXPECT_GE (text.getY(), 261);
        EXPECT_LT (text.getY(), 275);
        EXPECT_LE (text.getBottom(), 346);
        // Position alone would accept ink of any colour. Counting pixels close to the text grey
        // checks the colour too, and the tolerance leaves out most of the blended glyph edges.
        EXPECT_GT (countPixelsNear (image, text, screenText, 8), 200);

        // The picture: half of 220 x 200 with its top left at (280, 251).
        const auto picture = inkBounds (image, { 0, 0, 400, 602 }, windowBackground);
        EXPECT_GE (picture.getX(), 280);
        EXPECT_GE (picture.getY(), 251);
        EXPECT_LE (picture.getRight(), 280 + 110);
        EXPECT_LE (picture.getBottom(), 251 + 100);
        // With the limits above, this makes the ink fill most of the 110 x 100 box, so a picture
        // drawn far too small fails as well.
        EXPECT_GT (picture.getWidth(), 90);
        EXPECT_GT (picture.getHeight(), 80);

        if (state == DeviceState::Offline)
            saveForPeople (image, "device-screen-offline");
    }
}

TEST_F (LookAndFeelTest, NarrowPageStartsAtTheLeftEdge)
{
    // Here the centred block would start at (640 - 720) / 2 = -40, so it is held at 0 and the text
    // begins at 120. The middle is y = 200, which puts the text's top at 160 and the picture's at
    // 150.
    const auto image = deviceScreen (640, 400, DeviceState::Offline);
    const auto text = inkBounds (image, { 120, 0, 520, 400 }, windowBackground);
    EXPECT_GE (text.getX(), 120);
    EXPECT_LT (text.getX(), 130);
    EXPECT_GE (text.getY(), 160);

    const auto picture = inkBounds (image, { 0, 0, 120, 400 }, windowBackground);
    EXPECT_GE (picture.getX(), 0);
    EXPECT_LT (picture.getX(), 12);
    EXPECT_GE (picture.getY(), 150);
}

TEST_F (LookAndFeelTest, OneLineStatesAndEmptyStates)
{
    struct Case
    {
        // A state with drawsLine false must leave the page blank. The name serves the failure
        // trace and, for the others, the saved picture.
        DeviceState state;
        const char* name;
        bool drawsLine;
    };

    const Case cases[] = {
        { DeviceState::Loading, "loading", true },
        { DeviceState::AllInitializing, "all-initializing", true },
        { DeviceState::Error, "error", true },
        { DeviceState::UpgradingFx, "upgrading-fx", false },
        { DeviceState::Connected, "connected", false },
        { DeviceState::Unloading, "unloading", false },
        { DeviceState::UpdatingFirmware, "updating-firmware", false },
    };

    // Filled only for the states that draw a line; compared after the loop.
    std::map<DeviceState, int> widths;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = deviceScreen (1280, 602, c.state);
        // Searched over the whole page on purpose: a picture or hint drawn elsewhere would stretch
        // the rectangle beyond the limits below.
        const auto ink = inkBounds (image, image.getBounds(), windowBackground);

        if (!c.drawsLine)
        {
            EXPECT_TRUE (ink.isEmpty());
            continue;
        }

        // One 32-point line in the title's place, nothing else.
        EXPECT_GE (ink.getX(), 400);
        EXPECT_LT (ink.getX(), 410);
        EXPECT_GE (ink.getY(), 261);
        // The line has to stay within 60 rows, from 301 - 40 = 261 to 301 + 20 = 321.
        EXPECT_LE (ink.getBottom(), 321);
        widths[c.state] = ink.getWidth();
        saveForPeople (image, juce::String ("device-screen-") + c.name);
    }

    // The pixels cannot be read as words, so the widths stand for them: states that all drew the
    // same text would have equal widths and fail.
    EXPECT_LT (widths[DeviceState::Error], widths[DeviceState::Loading]);
    EXPECT_NE (widths[DeviceState::Loading], widths[DeviceState::AllInitializing]);
}

TEST_F (LookAndFeelTest, OfflineScreenInJapaneseDrawsItsGlyphs)
{
    const auto english = deviceScreen (1280, 602, DeviceState::Offline);
    // Only the 50 rows from the title's top are searched, so that the longer lines further down do
    // not decide the width.
    const auto englishTitle = inkBounds (english, { 400, 261, 880, 50 }, windowBackground);

    // Switched only after the English picture is drawn; the second drawing then picks up the new
    // language.
    ScopedLanguage japanese ("ja");
    const auto image = deviceScreen (1280, 602, DeviceState::Offline);
    const auto title = inkBounds (image, { 400, 261, 880, 50 }, windowBackground);

    // An empty rectangle has width 0, which differs from the English width too, so without this
    // stop a blank title would pass the comparison below.
    ASSERT_FALSE (title.isEmpty());
    EXPECT_GE (title.getX(), 400);
    EXPECT_NE (title.getWidth(), englishTitle.getWidth());
    saveForPeople (image, "device-screen-offline-ja");
}

TEST_F (LookAndFeelTest, ButtonBackgroundIsAnOutlineOnlyWhenColoured)
{
    juce::TextButton button;
    button.setSize (100, 30);

    for (bool transparent : { true, false })
    {
        // Left transparent, unlike the device screens, because the checks below read the alpha
        // that the drawing itself leaves.
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        // The first colour has full red but alpha 0, so it is the alpha that must suppress the
        // outline. The two flags say that the mouse is neither over the button nor pressing it.
        lookAndFeel().drawButtonBackground (
            g, button, transparent ? juce::Colour (0x00FF0000) : juce::Colour (0xFF282F39), false, false);
        const auto ink = inkBounds (image, image.getBounds(), juce::Colour (0x00000000));

        if (transparent)
        {
            EXPECT_TRUE (ink.isEmpty());
            continue;
        }

        // A 2-pixel stroke round (2, 2, 96, 26): ink from about x 1 to 98, the middle left empty.
        EXPECT_GE (ink.getX(), 0);
        // A 2-pixel stroke centred on x = 2 covers 1 to 3, and on the right edge at 98 it covers
        // 97 to 99. The ranges allow one pixel either way.
        EXPECT_LE (ink.getX(), 2);
        EXPECT_GE (ink.getRight(), 98);
        EXPECT_LE (ink.getRight(), 100);
        EXPECT_EQ (image.getPixelAt (50, 15).getAlpha(), 0);
        // The top edge at y = 2 covers rows 1 and 2, so this pixel lies on the line.
        EXPECT_GT (image.getPixelAt (50, 2).getAlpha(), 100);
    }
}

TEST_F (LookAndFeelTest, WindowButtonsAreFlatShapesInTheirColours)
{
    struct Case
    {
        int type;
        const char* name;
        juce::uint32 colour;
    };

    const Case cases[] = {
        { juce::DocumentWindow::closeButton, "close", 0xFFDD1100 },
        { juce::DocumentWindow::minimiseButton, "minimise", 0xFFAA8811 },
        { juce::DocumentWindow::maximiseButton, "maximise", 0xFF119911 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The look and feel returns a plain pointer that the caller owns; the smart pointer
        // deletes the button at the end of each round.
        std::unique_ptr<juce::Button> button (lookAndFeel().createDocumentWindowButton (c.type));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName(), c.name);

        button->setSize (40, 40);
        const auto image = renderComponent (*button);
        // Checks colour and a minimum of ink, not the exact outline of the shape.
        EXPECT_GT (countPixelsNear (image, image.getBounds(), juce::Colour (c.colour), 4), 20);
        // No background: the corners keep what lies beneath.
        EXPECT_EQ (image.getPixelAt (1, 1), windowBackground);
        EXPECT_EQ (image.getPixelAt (38, 38), windowBackground);
    }

    // A type that is none of the three gives no button at all.
    EXPECT_EQ (lookAndFeel().createDocumentWindowButton (0x40), nullptr);
}

TEST_F (LookAndFeelTest, TableHeaderShowsTheFavouriteStarAndTheSortMark)
{
    juce::TableHeaderComponent header;
    header.setSize (300, 30);

    juce::Image fav (juce::Image::ARGB, 60, 30, true);
    {
        // The inner block ends the Graphics before the image is read, so no drawing is still
        // pending.
        juce::Graphics g (fav);
        lookAndFeel().drawTableHeaderColumn (g, header, "Fav", 6, 60, 30, false, false, 0);
    }
    // The 16 x 16 star, centred in the 52-pixel text width from x 4, at y 6; no grey text.
    const auto star = inkBounds (fav, fav.getBounds(), juce::Colour (0x00000000));
    // (52 - 16) / 2 = 18 pixels of space on each side, plus the start at 4, gives x = 22. Column
    // text drawn as well would widen the ink past these limits.
    EXPECT_GE (star.getX(), 22);
    EXPECT_LE (star.getRight(), 22 + 16 + 1);
    EXPECT_GE (star.getY(), 6);
    EXPECT_LE (star.getBottom(), 6 + 16);

    juce::Image sorted (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (sorted);
        lookAndFeel().drawTableHeaderColumn (g, header, "Name", 1, 120, 30, false, false,
                                             juce::TableHeaderComponent::sortedForwards);
    }
    // Mark at the right end of the text width (112 - 15 = 97), in grey 0x808080.
    EXPECT_GT (countPixelsNear (sorted, { 96, 0, 24, 30 }, juce::Colour (0xFF808080), 20), 5);
    EXPECT_GT (countPixelsNear (sorted, { 0, 0, 96, 30 }, juce::Colour (169, 169, 169), 30), 10);
    saveForPeople (fav, "table-header-fav");
}

TEST_F (LookAndFeelTest, ToggleButtonsShowTheirCheckBoxPicture)
{
    juce::ToggleButton toggle ("English");
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (212, 236, 243));
    toggle.setSize (160, 22);

    const auto off = renderComponent (toggle);
    // Changes the state without telling listeners, as only the drawing matters here.
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = renderComponent (toggle);

    // The 14 x 14 box at (4, 4); the tick only when on; the text from x 28.
    EXPECT_FALSE (inkBounds (off, { 4, 4, 14, 14 }, windowBackground).isEmpty());
    // The area lies 2 pixels inside the box, so the frame is not counted. The orange is the
    // table's 0xFFF7AA67.
    EXPECT_EQ (countPixelsNear (off, { 6, 6, 10, 10 }, juce::Colour (247, 170, 103), 30), 0);
    EXPECT_GT (countPixelsNear (on, { 6, 6, 10, 10 }, juce::Colour (247, 170, 103), 30), 5);
    // The box ends at 4 + 14 = 18, so a search from x = 20 meets only the text.
    EXPECT_GE (inkBounds (on, { 20, 0, 140, 22 }, windowBackground).getX(), 28);
    saveForPeople (on, "toggle-ticked");
}

TEST_F (LookAndFeelTest, RotaryKnobsUseTheirFaceAndPointer)
{
    juce::Slider plain (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider symmetric (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // A skew of 1 leaves the values evenly spread, so the symmetric flag is the only difference
    // between the two sliders and must be what selects the face.
    symmetric.setSkewFactor (1.0, true);

    for (auto* slider : { &plain, &symmetric })
    {
        // A vivid pointer, so that it stands out from the grey face.
        slider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xFFFF0000));
        slider->setRange (0.0, 1.0);
        slider->setValue (0.0, juce::dontSendNotification);
        slider->setSize (54, 54);
    }

    const auto plainImage = renderComponent (plain);
    const auto symmetricImage = renderComponent (symmetric);

    const auto face = inkBounds (plainImage, plainImage.getBounds(), windowBackground);
    EXPECT_LE (face.getX(), 2);
    EXPECT_GE (face.getRight(), 52);
    // Only the symmetric face marks its centre at twelve o'clock.
    EXPECT_GT (countPixelsNear (symmetricImage, { 22, 0, 10, 6 }, juce::Colour (247, 170, 103), 40), 0);
    EXPECT_EQ (countPixelsNear (plainImage, { 22, 0, 10, 6 }, juce::Colour (247, 170, 103), 40), 0);

    // At the minimum the pointer (at alpha 0.7) leans to the lower left.
    auto reddish = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getRed() > image.getPixelAt (x, y).getGreen() + 80)
                    ++n;
        return n;
    };
    // The knob turns about (27, 27). The three areas lie to the lower left of that point, to its
    // lower right and above it; only the first may hold the pointer.
    EXPECT_GT (reddish (plainImage, { 17, 27, 10, 10 }), 3);
    EXPECT_EQ (reddish (plainImage, { 28, 27, 10, 10 }), 0);
    EXPECT_EQ (reddish (plainImage, { 17, 10, 20, 16 }), 0);
    saveForPeople (plainImage, "knob");
}

TEST_F (LookAndFeelTest, DialogTitleBarIsDrawnInTheOutlineColour)
{
    // No title bar buttons are requested and the window is kept off the desktop, so the title has
    // the bar to itself and the test needs no real window.
    juce::DocumentWindow window ("Title", windowBackground, 0, false);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (24);
    window.setSize (352, 148);

    const auto image = renderComponent (window);
    // A point at half the bar's height, far left of the title. The colour is the table's
    // 0xFF364250.
    EXPECT_TRUE (coloursNear (image.getPixelAt (5, 12), juce::Colour (54, 66, 80), 2));
    // The title, centred, in the light text colour.
    const auto title = inkBounds (image, { 4, 2, 344, 20 }, juce::Colour (54, 66, 80));
    // The limits lie 36 pixels either side of the middle, 352 / 2 = 176, so a title set to the
    // left or right fails.
    EXPECT_GT (title.getX(), 140);
    EXPECT_LT (title.getRight(), 212);
}
