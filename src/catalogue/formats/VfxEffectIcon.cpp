/*
 * Makes an effect's icon picture on demand from either an SVG file or BMP bytes in memory.
 * getImage keeps the result in the record, so a generation mask set after that no longer changes
 * the choice; the mask has to be set before the first successful call. The mask is one static
 * atomic shared by all icons. A failed attempt leaves the picture null, so the next call tries
 * again.
 */
#include "catalogue/formats/VfxEffectIcon.h"

#include "catalogue/formats/BinaryFormat.h"
#include "platform/BmpReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

std::atomic<uint32_t> VfxEffectIcon::deviceGenerationMask{ 0 };

void VfxEffectIcon::setDeviceGenerationMask (uint32_t mask)
{
    deviceGenerationMask = mask;
}

uint32_t VfxEffectIcon::getDeviceGenerationMask()
{
    return deviceGenerationMask.load();
}

std::shared_ptr<juce::Image> VfxEffectIcon::getImage()
{
    if (image != nullptr)
        return image;

    if (bmpData == nullptr && svgPath.empty())
        return nullptr;

    if (!svgPath.empty())
    {
        const juce::File svg (juce::String::fromUTF8 (svgPath.c_str()));
        if (!svg.existsAsFile() || svg.getSize() == 0)
        {
            svg.deleteFile();
            // With the path cleared, this call goes on to the BMP picture.
            svgPath.clear();
        }
    }

    if (highestSetBit (getDeviceGenerationMask()) >= 2 && !svgPath.empty())
    {
        if (auto drawable =
                juce::Drawable::createFromImageFile (juce::File (juce::String::fromUTF8 (svgPath.c_str()))))
        {
            const auto bounds = drawable->getDrawableBounds();
            const int w = (int) bounds.getWidth();
            const int h = (int) bounds.getHeight();
            if (w > 0 && h > 0)
            {
                juce::Image picture (juce::Image::ARGB, w, h, true);
                {
                    // The inner scope ends the Graphics context before the picture is handed on.
                    juce::Graphics g (picture);
                    drawable->drawAt (g, 0.0f, 0.0f, 1.0f);
                }
                image = std::make_shared<juce::Image> (picture);
            }
        }
        // Reached even when the SVG gave no picture: a colour icon file with content rules out the
        // BMP below.
        return image;
    }

    if (bmpData != nullptr)
    {
        BmpReader bmp;
        if (!bmp.read (bmpData.get(), (size_t) bmpSize))
            return image;

        const int w = bmp.getWidth();
        const int h = bmp.getHeight();
        juce::Image picture (juce::Image::ARGB, w, h, true);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                // A dark drawing on a light ground becomes a light, opaque drawing on transparency.
                const auto level = (uint8_t) (255 - bmp.getPixel (x, y).green);
                // White (green 255) gives level 0, fully transparent; black (green 0) gives 255,
                // opaque white.
                picture.setPixelAt (x, y, juce::Colour (level, level, level, level));
            }
        }

        const double scale = 8.0 / 3.0;
        // The casts round down: a side of 31 pixels becomes 82, from 82.67.
        image = std::make_shared<juce::Image> (
            picture.rescaled ((int) (w * scale), (int) (h * scale), juce::Graphics::mediumResamplingQuality));
    }
    return image;
}
