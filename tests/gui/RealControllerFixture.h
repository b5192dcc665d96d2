#pragma once

#include "catalogue/server/ServerConnection.h"
#include "controller/TW.h"
#include "support/DeviceModel.h"
#include "support/DeviceProfiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/**
    The whole device side for view tests: the real controller over the virtual MIDI ports with a
    simulated device of one of the profiles (DeviceProfiles), and a server connection on a loopback
    archive server, in user folders of the test's own. The test body runs on the message thread.

    The server serves the web root, the application and firmware version lists, the port names, a
    news list and the catalogue: every profile's model with the "editor" and "patch" flags set (as
    the flags members say) and "jpegImage" pointing at the device picture (pictureAddress when set),
    or for an emulatable model at its icon. The picture is served at
    pictureUrl(); missingPictureUrl() answers 404 and redirectedPictureUrl() reaches the picture only
    after six redirects. Three emulatable models are listed with their files; their icons (the
    pictures of emulationIconUrl) are in the Library cache before the test starts.

    Threads: the controller's and the server connection's own. TearDown shuts the controller down and
    stops the server connection before anything goes, so views built in the test body must be gone
    by then (build them inside the body).
    @code
    TEST_F (RealControllerTest, Connects)
    {
        startServer();
        NavBarComponent bar (*controller, *controller, server);
        connectDevice();
    }
    @endcode
*/
class RealControllerTest : public MessageThreadTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The device becomes the profile (by default the plain one) when it is first connected. */
    void useProfile (const DeviceProfiles::Profile& profile);

    /** What the version lists and the catalogue say; serve them again with serveLists. */
    std::string appVersionMac = "7.2.0.124";
    std::string firmwareVersion = "1.10";
    bool firmwareUpdate = false;
    bool editorFlag = true;
    bool patchFlag = true;
    std::string pictureAddress; // empty: pictureUrl()

    /** Serves the lists as the members above say now. */
    void serveLists();

    /** Starts the server connection and waits for its pass to end Ready. */
    void startServer();

    /** Plugs the device in, starts the controller and waits until it is Connected and the connect
        sequence has ended. */
    void connectDevice();

    /** Run by the first connectDevice once the profile is applied, before the plug: additions of a
        test's own to the device. */
    std::function<void()> afterProfile;

    /** Pulls the device's ports; the controller goes Offline at its next presence check. */
    void unplugDevice();

    /** Pumps the message loop until the controller is in the state; false on time-out. */
    bool waitForState (DeviceState state);

    std::string pictureUrl() const { return http.url ("/pictures/rkv9.png"); }
    std::string missingPictureUrl() const { return http.url ("/pictures/missing.png"); }
    std::string redirectedPictureUrl() const { return http.url ("/pictures/hop0.png"); }

    /** The served device picture: 510 x 174, filled with pictureColour. */
    static const juce::Colour pictureColour;
    static juce::MemoryBlock picturePng();

    /** The three emulatable models (the emulating profile plays the first); their icons. */
    static std::vector<uint32_t> emulatableModelIds();
    std::string emulationIconUrl (size_t index) const;
    static juce::Colour emulationIconColour (size_t index);
    static juce::MemoryBlock pngOf (int width, int height, juce::Colour colour);

    ScopedUserFolders folders;
    LoopbackHttpServer http;
    ScopedHostSettings hosts{ http.url ("/web/"), http.baseUrl() };
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    SimulatedDevice device;
    SimulatedDevicePorts ports{ *backend, device };
    DeviceModel model{ device };
    DeviceProfiles::Profile profile = DeviceProfiles::plain();
    ServerConnection server;
    std::unique_ptr<TW> controller;

private:
    bool profileApplied = false;
    std::string catalogue() const;
    std::string emulatableModelList() const;
};
