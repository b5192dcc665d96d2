#pragma once

#include "support/DeviceModel.h"
#include "support/DeviceProfiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/**
    Everything outside the application for one launch of it: user folders of the launch's own, the
    maker's servers as a loopback server (or an address that refuses, for an offline start), and a
    simulated device behind the virtual MIDI ports that the application's default MIDI backend
    becomes. Built in main before the application object, destroyed after it has shut down.

    What a launch needs is said by its Setup, chosen by the scenario's name (setupFor), so that every
    scenario starts fresh and the ones still to come only add a row.

    Threads: the loopback server's and the virtual ports' own; the rest is the message thread's.
*/
class AppWorld
{
public:
    struct Setup
    {
        DeviceProfiles::Profile profile = DeviceProfiles::plain();
        /** The device is plugged in when the application starts. */
        bool pluggedAtStart = false;
        /** False: the server addresses refuse every connection. */
        bool serverReachable = true;
        /** The cache holds the lists of an earlier run. */
        bool seededCache = false;
        /** The server offers newer firmware, marked as an update, with its archive. */
        bool firmwareUpdate = false;
        /** The device has IR slots, irFactoryCount FACTORY ones then USER ones. */
        bool irSlots = false;
        /** The "language" setting before the start; empty: none (a first start). */
        std::string language = "en";
    };

    /** The setup of the scenario with that gtest name ("Suite.Name"), from words of its name:
        "Emulation" the emulating unit, "Effects" the effect-page device, "Embedded" the embedded device, "IR"
       the embedded device with IR slots, "Firmware" newer firmware offered, "Offline" no server but a seeded
       cache and the device plugged in, "Japanese" the language "ja", "FirstStart" no settings at all;
       otherwise the plain device, unplugged, the server reachable, English. A new scenario picks its world by
       its name. */
    static Setup setupFor (const std::string& testName);

    explicit AppWorld (const Setup& setup);
    ~AppWorld();

    /** The world of this launch; only between construction and destruction. */
    static AppWorld& get();

    const Setup& getSetup() const { return setup; }

    void plug();
    void unplug();

    /** The firmware image the archive holds (zipped under the model's name). */
    static std::string firmwareImage();
    /** The firmware version the server offers. */
    static constexpr const char* offeredFirmware = "2.00";

    static constexpr uint32_t irSlotCount = 4;
    static constexpr uint32_t irFactoryCount = 2;

    static std::vector<uint32_t> emulatableModelIds();
    std::string emulationIconUrl (size_t index) const;
    static juce::Colour emulationIconColour (size_t index);
    static const juce::Colour pictureColour;

    /** Every folder the application may write to lies inside this one. */
    const juce::File& userRoot() const { return folders.root(); }

    ScopedUserFolders folders;
    LoopbackHttpServer http;
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice device;
    SimulatedDevicePorts ports{ *backend, device };
    DeviceModel model{ device };

private:
    void serveEverything();
    void seedCache();
    void writeSettings();
    std::string catalogue() const;
    std::string emulatableModelList() const;
    std::string modelVersionList() const;

    Setup setup;
    std::unique_ptr<ScopedHostSettings> hosts;
};
