#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "catalogue/server/ConnectionListener.h"
#include "controller/DeviceStatus.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "pages/base/PageComponent.h"
#include "pages/news/NewsBrowserComponent.h"
#include "pages/news/NewsNavComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PatchPoolComponent;
class ServerConnection;

/**
    The news page: the maker's news in a web view on the left, a 4-pixel divider, and the
    navigation tree of the news list on the right. Each news tree from the server replaces the
    navigation's items; once one has come, a device that connects opens its model's news (the
    "defaultUrl" of the node whose "modelid" is the device's id), and a device without such a node
    leaves the page where it is.

    Threads: message thread. newsReceived arrives on the server's threads: the tree is copied there
    and the copy handed over; stateChanged arrives on the controller's threads and is handed over,
    the state and id read afresh there (MessageThreadHandOver, never blocking). The destructor leaves
    the delegates and the server's listeners first.

    The pool (may be null) and the server connection must outlive the page.
*/
class NewsPageComponent : public PageComponent, public ConnectionListener, public TonewrightDeviceDelegate
{
public:
    NewsPageComponent (DeviceStatus& status, ServerConnection& server, PatchPoolComponent* pool);
    ~NewsPageComponent() override;

    NewsBrowserComponent& getBrowser() { return browser; }
    NewsNavComponent& getNavigation() { return navigation; }
    juce::Component& getDivider() { return *resizerBar; }
    bool isNewsLoaded() const { return newsLoaded; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    // ConnectionListener, on the server's threads
    void newsReceived (juce::ValueTree news) override;

    // TonewrightDeviceDelegate, on the controller's threads
    void stateChanged() override;

private:
    void showModelNews();

    DeviceStatus& status;
    ServerConnection& server;
    NewsBrowserComponent browser;
    NewsNavComponent navigation;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    bool newsLoaded = false;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPageComponent)
};
