#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

/**
    The icon of one effect module, part of its VfxEffect record: the BMP picture embedded in the module
    file, and the local colour icon (SVG) and device icon (".VKM") files fetched for it. getImage turns
    them into the picture the views show, made once and then shared.

    Which of the two pictures is shown depends on the generation of the connected device's effect
    support, which the device controller reports through setDeviceGenerationMask.
*/
struct VfxEffectIcon
{
    /** The BMP picture from the module file, and its size in bytes. */
    std::shared_ptr<uint8_t> bmpData;
    uint64_t bmpSize = 0;

    /** The model's "coloricon_extension"; "VKM" means the model uses device icon files. */
    std::string iconExtension;

    /** Local path of the colour icon (".svg"); empty until it is known to exist. */
    std::string svgPath;

    /** Local path of the device icon file (".VKM"); empty until it is known to exist. */
    std::string deviceIconPath;

    /** Last path part of iconUrl: the sub-folder of the local device icon files. */
    std::string iconFolder;

    /** The model's "coloricon_url": where the device icon archives are. */
    std::string iconUrl;

    /** The picture as getImage last made it; null until then. */
    std::shared_ptr<juce::Image> image;

    /** The picture for the views, made on the first call and cached: the colour icon on devices of
        generation 2 or later when there is one, else the BMP picture turned into a light drawing on
        transparency and scaled by 8/3. Null when there is nothing to show or it cannot be decoded.
        An empty colour icon file is deleted, so that the next load fetches it again. Message thread
        only. */
    std::shared_ptr<juce::Image> getImage();

    /** The generation mask of the connected device's effect support record; 0 without a device. */
    static void setDeviceGenerationMask (uint32_t mask);
    static uint32_t getDeviceGenerationMask();

private:
    static std::atomic<uint32_t> deviceGenerationMask;
};
