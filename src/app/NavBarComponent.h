#pragma once

#include "app/widgets/HSImageButton.h"
#include "app/widgets/MessageThreadHandOver.h"
#include "app/widgets/TWImageComponent.h"
#include "catalogue/server/ConnectionListener.h"
#include "controller/ConnectionControl.h"
#include "controller/DeviceStatus.h"
#include "controller/TonewrightDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

class ServerConnection;
class TWDialogComponent;

/**
    The 98-pixel bar across the top of the main window: the page tabs, the connected device's
    picture, Eject and Reload, the emulating unit's Emulation menu, and the server connection icon.
    Its change messages tell the main content which page to show (getSelectedPage): asynchronous
    after a tab click, synchronous when an emulation model is chosen.

    It tells the user that a newer application ("appVersionMac" of the server's list) or newer
    device firmware exists, comparing versions part by part (compareVersions), and opens "No Connection" when
   the server cannot be reached, never a second one while one is open.

    The device picture is downloaded (at most 5 redirects) and cached under the file name of its
    address, and only when that name is one plain name; a download that fails falls back to that
    cache entry, and a picture found nowhere leaves the previous one.

    Threads: message thread, except the delegate and listener callbacks, which hand all their work
    over (MessageThreadHandOver; posted, never waited for) and read the controller and the server
    afresh there. Eject and Reload call the controller from threads of the bar's own, which
    waitForConnectionThreads and the destructor join. The picture download runs on the message
    thread and holds no lock. The destructor leaves the delegates and the server's listeners first.
*/
class NavBarComponent : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::Button::Listener,
                        public ConnectionListener,
                        public TonewrightDeviceDelegate
{
public:
    /** Page numbers, as getSelectedPage gives them. */
    enum Page
    {
        effectPage = 0,
        patchPage = 1,
        editorPage = 2,
        newsPage = 3,
        irPage = 4
    };

    /** The emulating unit's device id: its picture comes from the cache, and it has the menu. */
    static constexpr uint32_t emulatingDeviceId = 0x6E001000;

    NavBarComponent (DeviceStatus& status, ConnectionControl& connection, ServerConnection& server);
    ~NavBarComponent() override;

    /** 1 Patch, else 2 Editor, else 3 News, else 4 IR, else 0 Effect: the selected tab. */
    int getSelectedPage() const;

    /** Waits for the Eject and Reload threads; the main content calls it before the controller goes.
        Message thread. */
    void waitForConnectionThreads();

    /** The version the notices compare the server's with; the application object's by default. */
    void setApplicationVersion (const juce::String& version) { applicationVersion = version; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // ConnectionListener
    void connectionStatusChanged (ServerStatus status) override;
    void appVersionsReceived() override;
    void modelVersionsReceived() override;

    // TonewrightDeviceDelegate
    void stateChanged() override;
    void deviceInfoReceived() override;

    /** The Emulation menu as the button opens it: an item with id i (1-based position in the
        emulatable model list) for each model whose icon is in the cache; empty when the unit plays
        no model. Message thread. */
    juce::PopupMenu makeEmulationMenu() const;

    /** What choosing menu result r does: nothing for 0 or past the list; else the Effect tab, a
        synchronous change message and the emulation change to the model at position r. */
    void emulationChosen (int result);

    /** The device state and the server status as the bar shows them, done now (message thread);
        the callbacks post these. */
    void updateDeviceImage();
    void updateConnectionState (ServerStatus status);

    /** The two notices, checked now (message thread). */
    void checkNewAppVersion();
    void checkNewFirmware();

    /** Whether a "No Connection" message is open. */
    bool isNoConnectionOpen() const;

    // The parts, for the main content's tests and the bar's own.
    HSImageButton& getEffectTab() { return effectTab; }
    HSImageButton& getEditorTab() { return editorTab; }
    HSImageButton& getPatchTab() { return patchTab; }
    HSImageButton& getNewsTab() { return newsTab; }
    HSImageButton& getIrTab() { return irTab; }
    HSImageButton& getEjectButton() { return ejectButton; }
    HSImageButton& getReloadButton() { return reloadButton; }
    HSImageButton& getEmulationButton() { return emulationButton; }
    TWImageComponent& getDevicePicture() { return devicePicture; }
    TWImageComponent& getConnectionIcon() { return connectionIcon; }

private:
    void selectTab (juce::Button* tab);
    void showEmulationMenu();
    void showDevicePicture (const ServerModelInfo& model);
    void showNotice (const juce::String& message);

    // Runs work on a tracked thread; finished ones are joined as new ones start. False (logged) when
    // no thread could be made.
    bool startConnectionThread (std::function<void()> work);

    DeviceStatus& status;
    ConnectionControl& connection;
    ServerConnection& server;

    TWImageComponent devicePicture{ "Device" };
    TWImageComponent connectionIcon{ "Connection" };
    HSImageButton ejectButton{ "Eject" };
    HSImageButton reloadButton{ "Reload" };
    HSImageButton emulationButton{ "Emulation" };
    HSImageButton effectTab{ "Effect" };
    HSImageButton editorTab{ "Editor" };
    HSImageButton patchTab{ "Patch" };
    HSImageButton newsTab{ "News" };
    HSImageButton irTab{ "IR" };

    juce::Image background;
    juce::Image logo;
    juce::String applicationVersion;
    juce::Component::SafePointer<TWDialogComponent> noConnection;

    struct ConnectionThread
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex threadsLock;
    std::vector<ConnectionThread> connectionThreads;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarComponent)
};
