#pragma once

#include "ControllerFixture.h"
#include "controller/PatchCommandIds.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/**
    The controller connected to the simulated device with its patch memory read: ten patches, five per
    page, ten per bank; patch 0, the editing patch, has four one-slot units (ids 0x01000010 + unit,
    parameters 1 2 3) and a window of five slots from slot 0. The device is made first generation,
    second generation or embedded by its generation mask.
*/
class PatchTest : public ControllerTest
{
protected:
    static constexpr uint32_t firstGeneration = 0x1;
    static constexpr uint32_t secondGeneration = 0x4;
    static constexpr uint32_t embedded = 0x6;

    static Bytes editingPatchBytes()
    {
        PatchBuilder builder;
        builder.name ("ABCDEFGHIJ");
        for (uint32_t unit = 0; unit < 4; ++unit)
            builder.slot (0x01000010 + unit, 1, { 1, 2, 3 });
        return builder.bytes();
    }

    void connectWithPatches (uint32_t generationMask = firstGeneration)
    {
        model.patches().putPatch (0, editingPatchBytes());
        model.patches().setEditBuffer (editingPatchBytes());
        connectDevice();
        useDevice (generationMask);
        run (PatchCommandIds::patchInfo);
        controller->loadAllPatches();
        controller->withModel (
            [] (ControllerModel& m)
            {
                m.patchBank.editingIndex = 0;
                m.engine.displayWindowWidth = 5;
                m.globals.autoSave = true;
            });
        controller->saveUneditedCopy();
        device.clearReceived();
        model.patches().clearParameterMessages();
    }

    void useDevice (uint32_t generationMask)
    {
        controller->withModel ([generationMask] (ControllerModel& m)
                               { m.globals.patchCompatibility.generationMask = generationMask; });
        model.patches().setPatchModule ((generationMask & 2u) != 0 ? 100 : 10);
    }

    /** Waits until the device has taken the command queue's work so far: a waited command behind it. */
    void settle()
    {
        run (0x6);
        ASSERT_TRUE (device.waitForIdle());
    }

    /** The parameter messages the device received since the last clear, in order. */
    std::vector<Bytes> parameterMessages() const
    {
        std::vector<Bytes> found;
        for (const auto& message : received())
            if (message.size() == 15 && message[4] == 0x64 && (message[5] == 0x03 || message[5] == 0x20))
                found.push_back (message);
        return found;
    }

    DevicePatch editingPatch() const
    {
        const auto patch = controller->getEditingPatch();
        EXPECT_TRUE (patch.has_value());
        return patch.value_or (DevicePatch());
    }

    static std::string show (const std::vector<Bytes>& messages)
    {
        static const char* digits = "0123456789ABCDEF";
        std::string text;
        for (const auto& message : messages)
        {
            text += "[";
            for (size_t i = 0; i < message.size(); ++i)
            {
                if (i > 0)
                    text += ' ';
                text += digits[message[i] >> 4];
                text += digits[message[i] & 0x0F];
            }
            text += "] ";
        }
        return text;
    }
};
