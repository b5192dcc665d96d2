#pragma once

#include "support/DeviceProfiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/ServerFixtures.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

/**
    What the loopback server offers for the emulating unit in the GUI and launch tests: three
    emulatable models with an icon each (a solid picture of its own colour), their identity files
    and patch sets under "/emu/", and the list naming them. Header only; no threads of its own.
*/
struct EmulationServerFixture
{
    /** A model id as the server's lists write it: eight upper-case hex digits. */
    static std::string hexId (uint32_t id)
    {
        return juce::String::toHexString ((juce::int64) id).paddedLeft ('0', 8).toUpperCase().toStdString();
    }

    /** A PNG of one colour. */
    static juce::MemoryBlock pngOf (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics (image).fillAll (colour);
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        juce::PNGImageFormat().writeImageToStream (image, out);
        out.flush();
        return block;
    }

    static std::vector<uint32_t> emulatableModelIds()
    {
        return { DeviceProfiles::emulatedModelId, 0x6E002100, 0x6E002200 };
    }

    static std::string emulationIconUrl (const LoopbackHttpServer& http, size_t index)
    {
        return http.url ("/emu/icon" + std::to_string (index + 1) + ".png");
    }

    static juce::Colour emulationIconColour (size_t index)
    {
        return juce::Colour ((juce::uint8) (60 + 60 * index), 160, 90);
    }

    /** The emulatable models' list: each model's icon, identity file and patch set on the server. */
    static std::string emulatableModelList (const LoopbackHttpServer& http)
    {
        std::string text = R"({"models":[)";
        const auto ids = emulatableModelIds();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const auto n = std::to_string (i + 1);
            text += std::string (i > 0 ? "," : "") + R"({"modelId":")" + hexId (ids[i]) +
                    R"(","modelName":")" + ServerFixtures::modelName (ids[i]) + R"(","jpegImage":")" +
                    emulationIconUrl (http, i) + R"(","identityInfo":")" +
                    http.url ("/emu/identity" + n + ".id") + R"(","allPatch":")" +
                    http.url ("/emu/Model" + n + "Patches.zip") + R"("})";
        }
        return text + "]}";
    }
};
