#pragma once

#include "app/widgets/HSImageButton.h"
#include "app/widgets/MessageThreadHandOver.h"
#include "app/widgets/TWImageComponent.h"
#include "catalogue/server/ConnectionListener.h"
#include "controller/ConnectionControl.h"
#include "controller/DeviceStatus.h"
#include "controller/TonewrightDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ServerConnection;

/**
    The 98-pixel bar across the top of the main window: the page tabs, the connected device's
    picture, Eject and Reload, the emulating unit's Emulation menu, and the server connection icon.
    Its change messages tell the main content which page to show (getSelectedPage).

    Threads: message thread, except the delegate and listener callbacks, which hand their component
    work over (MessageThreadHandOver). Eject and Reload run on threads of the bar's own, which it
    waits for when it goes.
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

    NavBarComponent (DeviceStatus& status, ConnectionControl& connection, ServerConnection& server);
    ~NavBarComponent() override;

    /** 1 Patch, else 2 Editor, else 3 News, else 4 IR, else 0 Effect: the selected tab. */
    int getSelectedPage() const;

    /** Waits for the Eject and Reload threads; the main content calls it before the controller goes. */
    void waitForConnectionThreads();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // The tabs, for the main content's tests and the bar's own.
    HSImageButton& getEffectTab() { return effectTab; }
    HSImageButton& getEditorTab() { return editorTab; }
    HSImageButton& getPatchTab() { return patchTab; }
    HSImageButton& getNewsTab() { return newsTab; }
    HSImageButton& getIrTab() { return irTab; }

private:
    DeviceStatus& status;
    ConnectionControl& connection;
    ServerConnection& server;

    HSImageButton effectTab{ "Effect" };
    HSImageButton editorTab{ "Editor" };
    HSImageButton patchTab{ "Patch" };
    HSImageButton newsTab{ "News" };
    HSImageButton irTab{ "IR" };

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarComponent)
};
