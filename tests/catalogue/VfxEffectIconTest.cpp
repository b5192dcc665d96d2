/*
 * Checks which picture an icon record gives: a BMP turned into a white image with opacity, or an
 * SVG file in colour. The tests fill the record's BMP bytes and SVG path by hand, set the device
 * generation mask and then call getImage(). That call picks the source, builds the image and keeps
 * it in the record. The mask is shared by all icons, so the fixture sets it back to 0 after each
 * test.
 */
#include "catalogue/formats/VfxEffectIcon.h"
#include "catalogue/effects/VfxEffect.h"
#include "support/BmpBuilder.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserFolders.h"

#include <gtest/gtest.h>

namespace
{
std::shared_ptr<uint8_t> share (const Bytes& bytes)
{
    // The array deleter is needed: a shared_ptr<uint8_t> would otherwise free the array with plain
    // delete.
    std::shared_ptr<uint8_t> data (new uint8_t[bytes.size()], std::default_delete<uint8_t[]>());
    std::copy (bytes.begin(), bytes.end(), data.get());
    return data;
}

// The pointer carries no length, so the size must be set together with the data.
void setBmp (VfxEffectIcon& icon, const Bytes& bmp)
{
    icon.bmpData = share (bmp);
    icon.bmpSize = bmp.size();
}

Bytes filled (int w, int h, BmpBuilder::Rgba colour)
{
    return BmpBuilder (w, h).pixels ([colour] (int, int) { return colour; }).bytes();
}

// The framework's resampling may round the last column or row by a step or two.
bool everyPixelIsOpaqueWhite (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Only alpha gets a tolerance. getPixelAt divides the alpha out again, so the colour
            // of a white pixel stays 255 even where its alpha has sunk to 250.
            if (c.getAlpha() < 250 || c.getRed() != 255 || c.getGreen() != 255 || c.getBlue() != 255)
                return false;
        }
    }
    return true;
}

class VfxEffectIconTest : public MessageThreadTest
{
protected:
    void TearDown() override
    {
        // The mask is static and outlasts the icons; left set, it would change what the next test
        // is shown.
        VfxEffectIcon::setDeviceGenerationMask (0);
        MessageThreadTest::TearDown();
    }

    juce::File writeSvg (const std::string& name, const std::string& text)
    {
        const auto file = folders.root().getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    ScopedUserFolders folders;
};

const std::string redSquareSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                                 "<rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"#ff0000\"/></svg>";
} // namespace

// 30 x 20 becomes 80 x 53: 30 * 8 / 3 = 80, and 20 * 8 / 3 = 53.33 loses its fraction.
TEST_F (VfxEffectIconTest, BmpIconIsScaledByEightThirds)
{
    VfxEffectIcon icon;
    setBmp (icon, filled (30, 20, { 0, 0, 0, 255 }));
    const auto image = icon.getImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 80);
    EXPECT_EQ (image->getHeight(), 53);
    EXPECT_TRUE (everyPixelIsOpaqueWhite (*image)) << "black becomes opaque white";
    EXPECT_EQ (image->getPixelAt (40, 26), juce::Colours::white);
    // Compares pointers, not pixels: the second call must hand out the very same image.
    EXPECT_EQ (icon.getImage(), image) << "made once, then shared";
}

TEST_F (VfxEffectIconTest, TheGreenValueSetsLevelAndOpacity)
{
    struct Case
    {
        BmpBuilder::Rgba pixel;
        uint8_t level;
    };
    // Red and blue do not count; 255 - green becomes every channel, alpha included.
    const Case cases[] = { { { 255, 255, 255, 255 }, 0 },
                           { { 0, 0x40, 255, 255 }, 0xBF },
                           { { 255, 0, 255, 255 }, 255 } };
    // Traced for green 0x40: 255 - 0x40 = 0xBF. The 3 x 3 source grows to 8 x 8, so pixel (4, 4)
    // lies well inside it, away from resampled borders.
    for (const auto& c : cases)
    {
        VfxEffectIcon icon;
        setBmp (icon, filled (3, 3, c.pixel));
        const auto image = icon.getImage();
        ASSERT_NE (image, nullptr);
        EXPECT_EQ (image->getPixelAt (4, 4).getAlpha(), c.level);
        // At alpha 0 the premultiplied colour is lost, so there is no green to compare. For other
        // levels, dividing the alpha out again may be off by one.
        if (c.level > 0)
        {
            EXPECT_NEAR (image->getPixelAt (4, 4).getGreen(), c.level, 1) << "stored premultiplied";
        }
    }
}

TEST_F (VfxEffectIconTest, NothingToShowGivesNoImage)
{
    VfxEffectIcon none;
    EXPECT_EQ (none.getImage(), nullptr);

    VfxEffectIcon broken;
    // Four bytes are too few for a BMP header, so decoding must fail without reading past them.
    setBmp (broken, { 'B', 'M', 0, 0 });
    EXPECT_EQ (broken.getImage(), nullptr);
    EXPECT_EQ (broken.image, nullptr) << "nothing cached, so a later call tries again";
}

// With bit 0x04 set the SVG wins although a BMP is present. The SVG keeps its own 40 x 30 size and
// its red, where the scaled BMP would be 80 wide and white.
TEST_F (VfxEffectIconTest, SecondGenerationDevicesShowTheColourIcon)
{
    VfxEffectIcon icon;
    setBmp (icon, filled (30, 20, { 0, 0, 0, 255 }));
    icon.svgPath = writeSvg ("Comp.svg", redSquareSvg).getFullPathName().toStdString();

    VfxEffectIcon::setDeviceGenerationMask (0x04);
    const auto image = icon.getImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 40);
    EXPECT_EQ (image->getHeight(), 30);
    EXPECT_EQ (image->getPixelAt (20, 15), juce::Colour (0xffff0000));
}

TEST_F (VfxEffectIconTest, EarlierGenerationsShowTheBmpIcon)
{
    // None of these masks has bit 0x04. A width of 80 proves the BMP was used, since the SVG would
    // give 40.
    for (uint32_t mask : { 0u, 1u, 2u, 3u })
    {
        VfxEffectIcon icon;
        setBmp (icon, filled (30, 20, { 0, 0, 0, 255 }));
        icon.svgPath = writeSvg ("Comp.svg", redSquareSvg).getFullPathName().toStdString();
        VfxEffectIcon::setDeviceGenerationMask (mask);
        const auto image = icon.getImage();
        ASSERT_NE (image, nullptr) << mask;
        EXPECT_EQ (image->getWidth(), 80) << mask;
    }
}

// A failed SVG must not end the call: the same getImage() goes on to the BMP, whose 3 pixels
// become 3 * 8 / 3 = 8.
TEST_F (VfxEffectIconTest, EmptyColourIconIsDeletedAndTheBmpShown)
{
    VfxEffectIcon icon;
    setBmp (icon, filled (3, 3, { 0, 0, 0, 255 }));
    const auto svg = writeSvg ("Empty.svg", "");
    icon.svgPath = svg.getFullPathName().toStdString();

    VfxEffectIcon::setDeviceGenerationMask (0x04);
    const auto image = icon.getImage();
    EXPECT_FALSE (svg.exists()) << "so that the next load fetches it again";
    EXPECT_TRUE (icon.svgPath.empty());
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 8);

    // Here the SVG file does not exist and there is no BMP to fall back on, so the result is null,
    // and the useless path is still cleared.
    VfxEffectIcon svgOnly;
    svgOnly.svgPath = folders.root().getChildFile ("Gone.svg").getFullPathName().toStdString();
    EXPECT_EQ (svgOnly.getImage(), nullptr);
    EXPECT_TRUE (svgOnly.svgPath.empty());
}

TEST_F (VfxEffectIconTest, RecordsCarryTheirIcon)
{
    VfxEffect effect;
    setBmp (effect.icon, filled (30, 20, { 0, 0, 0, 255 }));
    ASSERT_NE (effect.icon.getImage(), nullptr);
    EXPECT_EQ (effect.icon.getImage()->getWidth(), 80);
}
