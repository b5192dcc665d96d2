/*
 * Clicks arrive through buttonClicked, while device and server callbacks are posted to the message
 * thread and end in the update and check methods. The tabs' toggle states are the bar's record of
 * the current page: selectTab writes them, getSelectedPage reads them, and a change message tells
 * listeners to ask. Eject and Reload trade places as updateDeviceImage combines the device state
 * with the enabled flag that a click left behind. Their controller calls run on tracked threads,
 * which must be joined before the controller goes. Downloaded pictures and their cached copies
 * meet under one key derived from the address.
 */
#include "app/NavBarComponent.h"

#include "app/dialogs/TWDialogComponent.h"
#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/server/Cache.h"
#include "catalogue/server/HttpClient.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/AppGlobals.h"
#include "constants/PlainName.h"
#include "constants/SettingsKeys.h"
#include "constants/Utilities.h"

namespace
{
const juce::Colour captionColour (150, 166, 178);
const juce::Colour captionOverColour (223, 248, 254);
const juce::Colour captionDownColour (247, 170, 103);
const juce::Colour captionDisabledColour (66, 74, 86);

constexpr int maxPictureRedirects = 5;

// Loads the four states by suffix: the prefix "navtab_patch" asks for "navtab_patch_normal.png",
// "navtab_patch_over.png" and so on, so a new button needs all four names.
void setPictures (HSImageButton& button, const juce::String& prefix)
{
    button.setImages (getAppPicture (prefix + "_normal.png"), getAppPicture (prefix + "_over.png"),
                      getAppPicture (prefix + "_down.png"), getAppPicture (prefix + "_disabled.png"));
}

// Half the stored size, truncated, as every compiled-in picture is drawn.
juce::Rectangle<int> halfSizeAt (int x, int y, const juce::Image& picture)
{
    // Integer division drops the odd pixel: a picture of 61 by 40 gives 30 by 20. A null image
    // measures 0 by 0 and leaves the button without an area.
    return { x, y, picture.getWidth() / 2, picture.getHeight() / 2 };
}

// The one cache key a server address may give: its file name, when that is one plain name.
std::string pictureCacheKey (const std::string& address)
{
    // An empty result means "no cache entry": cachedPicture then finds nothing and
    // showDevicePicture does not save.
    const auto name = fileNameFromPath (address);
    return isPlainName (name) ? name : std::string();
}

// Gives a null image for an empty key, a failed load, empty data or data that no image format
// recognises, so callers need only test isValid.
juce::Image cachedPicture (const std::string& key)
{
    juce::MemoryBlock data;
    if (key.empty() || !Cache::LoadData (key, data) || data.isEmpty())
        return {};
    return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
}

// A missing key, or no settings file at all, counts as on: the notices appear until the user turns
// them off.
bool settingOn (const juce::String& key)
{
    if (auto* settings = getAppProperties()->getUserSettings())
        return settings->getBoolValue (key, true);
    return true;
}
} // namespace

NavBarComponent::NavBarComponent (DeviceStatus& status, ConnectionControl& connection,
                                  ServerConnection& server)
    : status (status)
    , connection (connection)
    , server (server)
    , background (getAppPicture ("navbar_background.png"))
    , logo (getAppPicture ("navbar_logo.png"))
{
    // Without an application object the version stays empty until setApplicationVersion is called.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        applicationVersion = app->getApplicationVersion();

    devicePicture.setBounds (32, 8, 255, 87);
    // Added hidden, like the three buttons below; updateDeviceImage decides when each appears.
    addChildComponent (devicePicture);
    addAndMakeVisible (connectionIcon);

    setPictures (ejectButton, "navbutton_eject");
    setPictures (reloadButton, "navbutton_reload");
    setPictures (emulationButton, "navbutton_emulation");
    ejectButton.setBounds (halfSizeAt (292, 46, getAppPicture ("navbutton_eject_normal.png")));
    // The same corner as Eject. The two never show together, because updateDeviceImage shows Eject
    // only while connected and Reload only while not.
    reloadButton.setBounds (halfSizeAt (292, 46, getAppPicture ("navbutton_reload_normal.png")));
    emulationButton.setBounds (halfSizeAt (166, 12, getAppPicture ("navbutton_emulation_normal.png")));

    for (auto* button : { &ejectButton, &reloadButton, &emulationButton })
    {
        button->setButtonText (juce::translate (button->getName()));
        // Eject and Reload flip their own toggle state before buttonClicked runs, which is why the
        // code there has to put it back.
        button->setClickingTogglesState (button != &emulationButton);
        button->addListener (this);
        addChildComponent (*button);
    }

    const std::pair<HSImageButton*, const char*> tabs[] = {
        { &effectTab, "navtab_effect" }, { &editorTab, "navtab_editor" }, { &patchTab, "navtab_patch" },
        { &newsTab, "navtab_news" },     { &irTab, "navtab_ir" },
    };
    for (const auto& [tab, pictures] : tabs)
    {
        tab->setButtonText (juce::translate (tab->getName()));
        setPictures (*tab, pictures);
        tab->showCaption = true;
        tab->setColour (HSImageButton::normalCaptionColourId, captionColour);
        tab->setColour (HSImageButton::overCaptionColourId, captionOverColour);
        tab->setColour (HSImageButton::downCaptionColourId, captionDownColour);
        tab->setColour (HSImageButton::disabledCaptionColourId, captionDisabledColour);
        tab->addListener (this);
        addAndMakeVisible (*tab);
    }
    // The loop made all five tabs visible. This has to come before setSize, whose resized call
    // picks the four-tab or five-tab layout from it.
    irTab.setVisible (false);
    effectTab.setToggleState (true, juce::dontSendNotification);

    // The status call of add runs here, on the message thread; its work is posted like any other,
    // so the icon is set at once as well.
    connectionIcon.setImage (getAppPicture (
        server.getStatus() == ServerStatus::Ready ? "connection_online.png" : "connection_offline.png"));
    setSize (1280, 98);
    // Registered last, since callbacks may come as soon as the bar is in the lists and they need
    // the finished parts.
    server.add (this);
    status.addDelegate (this);
}

NavBarComponent::~NavBarComponent()
{
    // No new work may be posted while the bar goes, nor reach it.
    status.removeDelegate (this);
    server.remove (this);
    // Destroying a std::thread that is still joinable terminates the program, so the vector must
    // be empty before the members go.
    waitForConnectionThreads();
}

int NavBarComponent::getSelectedPage() const
{
    if (patchTab.getToggleState())
        return patchPage;
    if (editorTab.getToggleState())
        return editorPage;
    if (newsTab.getToggleState())
        return newsPage;
    if (irTab.getToggleState())
        return irPage;
    // Effect is also the answer when no tab is on.
    return effectPage;
}

//==============================================================================
// Eject and Reload threads

bool NavBarComponent::startConnectionThread (std::function<void()> work)
{
    // The lock covers both the clearing of old entries and the adding of the new one, so
    // waitForConnectionThreads never swaps out a half-changed list.
    std::lock_guard<std::mutex> hold (threadsLock);
    for (auto it = connectionThreads.begin(); it != connectionThreads.end();)
    {
        if (it->finished->load())
        {
            // The flag is the last thing the thread sets, so this join has next to nothing to wait
            // for, even under the lock.
            it->thread.join();
            it = connectionThreads.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // Shared by the thread and its entry: entries move when the vector grows or erases, so the
    // thread could not keep a pointer into one.
    auto finished = std::make_shared<std::atomic<bool>> (false);
    try
    {
        std::thread thread (
            [work = std::move (work), finished]
            {
                // The work must not throw: an exception that leaves a thread's function terminates
                // the program, and the catch below sees only a failure to start the thread.
                work();
                finished->store (true);
            });
        connectionThreads.push_back ({ std::move (thread), std::move (finished) });
    }
    catch (const std::system_error& e)
    {
        debugLog ("Unable to start the connection thread: %s", e.what());
        return false;
    }
    return true;
}

void NavBarComponent::waitForConnectionThreads()
{
    // Taken out under the lock and joined outside it: the controller calls they make may broadcast,
    // and nothing here may wait while holding what another caller needs.
    std::vector<ConnectionThread> running;
    {
        std::lock_guard<std::mutex> hold (threadsLock);
        // The swap leaves the member empty, so a second call, such as the destructor's after the
        // main content's, finds nothing to join.
        running.swap (connectionThreads);
    }
    for (auto& t : running)
        if (t.thread.joinable())
            t.thread.join();
}

//==============================================================================
// Drawing and layout

void NavBarComponent::paint (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState save (g);
    // Everything below is in doubled coordinates, so pictures stored at twice their size come out
    // at the right one. A bar 1280 wide is filled as 2560.
    g.addTransform (juce::AffineTransform::scale (0.5f));
    if (background.isValid())
    {
        g.setTiledImageFill (background, 0, 0, 1.0f);
        g.fillRect (0, 0, getWidth() * 2, getHeight() * 2);
    }
    if (logo.isValid())
    {
        g.setOpacity (1.0f);
        // The margin of 40 and the top of 60 are halved too: the logo ends 20 pixels from the
        // right edge and starts 30 down.
        g.drawImageAt (logo, getWidth() * 2 - logo.getWidth() - 40, 60);
    }
}

void NavBarComponent::resized()
{
    const int c = getWidth() / 2;
    // Half the width of the row, which centres it: four tabs take 3 * 112 + 72 = 408, hence 204,
    // and five take 520, hence 260. At width 1280 the four start at 436, 548, 660 and 772, and the
    // last ends at 844, as far from the middle (640) as the first.
    const int o = irTab.isVisible() ? -260 : -204;
    effectTab.setBounds (c + o, 24, 72, 72);
    patchTab.setBounds (c + o + 112, 24, 72, 72);
    if (irTab.isVisible())
    {
        irTab.setBounds (c + o + 224, 24, 72, 72);
        editorTab.setBounds (c + o + 336, 24, 72, 72);
        newsTab.setBounds (c + o + 448, 24, 72, 72);
    }
    else
    {
        editorTab.setBounds (c + o + 224, 24, 72, 72);
        newsTab.setBounds (c + o + 336, 24, 72, 72);
    }
    connectionIcon.setBounds (getWidth() - 46, 60, 30, 20);
}

//==============================================================================
// Clicks

void NavBarComponent::buttonClicked (juce::Button* button)
{
    if (button == &ejectButton)
    {
        // This blocks a second click and also leaves the mark that updateDeviceImage looks for
        // when it decides whether to offer Reload.
        ejectButton.setEnabled (false);
        reloadButton.setEnabled (true);
        reloadButton.setToggleState (false, juce::dontSendNotification);
        // The thread captures the controller's interface and not the bar, so it touches no
        // component off the message thread. The interface must outlive the thread.
        if (!startConnectionThread ([&c = connection] { c.disconnect(); }))
        {
            // Nothing was asked of the device: the buttons stay as they were.
            ejectButton.setEnabled (true);
            ejectButton.setToggleState (false, juce::dontSendNotification);
        }
        return;
    }
    if (button == &reloadButton)
    {
        // Stays disabled after a successful start; the next Eject click enables it again.
        reloadButton.setEnabled (false);
        if (!startConnectionThread ([&c = connection] { c.resetConnection(); }))
        {
            reloadButton.setEnabled (true);
            reloadButton.setToggleState (false, juce::dontSendNotification);
        }
        return;
    }
    if (button == &emulationButton)
    {
        showEmulationMenu();
        return;
    }

    // Tabs do not toggle themselves, so this is still the state from before the click, and
    // clicking the current tab sends nothing.
    if (button->getToggleState())
        return;
    selectTab (button);
    // Delivered later, so the new selection must already be in place for listeners that call
    // getSelectedPage.
    sendChangeMessage();
}

void NavBarComponent::selectTab (juce::Button* selected)
{
    // Turning on one tab turns off the other four, which keeps a single page selected. No click is
    // reported, so buttonClicked is not entered again.
    for (auto* tab : { &effectTab, &editorTab, &patchTab, &newsTab, &irTab })
        tab->setToggleState (tab == selected, juce::dontSendNotification);
}

//==============================================================================
// Emulation menu

juce::PopupMenu NavBarComponent::makeEmulationMenu() const
{
    juce::PopupMenu menu;
    const auto* current = status.findEmulatableModel (255);
    if (current == nullptr)
        return menu;

    const auto models = server.getEmulatableModels();
    for (size_t i = 0; i < models.size(); ++i)
    {
        // A model without its icon gets no item; the others keep their positions as ids.
        const auto icon = cachedPicture (pictureCacheKey (models[i]->jpegImage));
        if (!icon.isValid())
            continue;

        juce::PopupMenu::Item item;
        // Ids start at 1 because a menu closed without a choice returns 0. With three models and
        // no icon for the second, the ids are 1 and 3, and emulationChosen (3) still picks
        // models[2].
        item.itemID = (int) i + 1;
        item.isEnabled = true;
        item.isTicked = models[i]->modelId == current->modelId;
        item.image = std::make_unique<juce::DrawableImage> (icon);
        menu.addItem (std::move (item));
    }
    return menu;
}

void NavBarComponent::showEmulationMenu()
{
    // With no current model the menu would have no items, so none is opened.
    if (status.findEmulatableModel (255) == nullptr)
        return;

    makeEmulationMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&emulationButton).withStandardItemHeight (64),
        juce::ModalCallbackFunction::forComponent (
            +[] (int result, NavBarComponent* bar)
            {
                // The menu can outlive the bar; JUCE then passes a null pointer.
                if (bar != nullptr)
                    bar->emulationChosen (result);
            },
            this));
}

void NavBarComponent::emulationChosen (int result)
{
    if (result <= 0)
        return;

    // Fetched again because the list may have changed while the menu was open; the check below
    // covers one that has become shorter.
    const auto models = server.getEmulatableModels();
    if ((size_t) result > models.size())
        return;

    if (!effectTab.getToggleState())
    {
        selectTab (&effectTab);
        // Listeners have run by the time this returns, so they learn of the Effect page before the
        // emulation changes.
        sendSynchronousChangeMessage();
    }
    connection.changeEmulation (models[(size_t) result - 1]->modelId);
}

//==============================================================================
// Device state

void NavBarComponent::stateChanged()
{
    // Only the bar is captured: the state is read when the work runs, so it shows the device as it
    // is then.
    handOver.post ([this] { updateDeviceImage(); });
}

void NavBarComponent::showDevicePicture (const ServerModelInfo& model)
{
    const auto key = pictureCacheKey (model.jpegImage);

    // The emulating unit never goes to the network here; without a cached picture the one on show
    // stays.
    if (status.getDeviceId() == emulatingDeviceId)
    {
        const auto picture = cachedPicture (key);
        if (picture.isValid())
            devicePicture.setImage (picture);
        return;
    }

    auto limits = HttpClient::transferLimits();
    // Changes a local copy, so other transfers keep their own redirect limit.
    limits.maxRedirects = maxPictureRedirects;
    juce::MemoryBlock data;
    bool downloaded = false;
    {
        // The stream may make the block larger than its content and trims it on flush or
        // destruction, so the block is read only after this scope has closed.
        juce::MemoryOutputStream out (data, false);
        downloaded = HttpClient::get (model.jpegImage, limits, out, &server.cancelFlag()).succeeded();
        out.flush();
    }

    if (downloaded)
    {
        const auto picture = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        // Decoded before it is saved, so a reply that is not a picture cannot replace a good cache
        // entry; it falls through to that entry instead.
        if (picture.isValid())
        {
            devicePicture.setImage (picture);
            if (!key.empty())
                Cache::Save (key, data);
            return;
        }
    }

    const auto picture = cachedPicture (key);
    if (picture.isValid())
        devicePicture.setImage (picture);
}

void NavBarComponent::updateDeviceImage()
{
    const bool connected = status.isConnected();
    // Without a model the Patch and Editor tabs keep their enabled states.
    const auto* model = connected ? status.getCurrentModel() : nullptr;

    if (model != nullptr)
    {
        if (!model->jpegImage.empty())
            showDevicePicture (*model);

        // What the device allows does not depend on whether it has a picture.
        const bool allEffects = status.areAllEffectsLoaded();
        // triggerClick is asynchronous and ends in buttonClicked, so the page change reaches
        // listeners by the same path as a user's click, after this method has returned.
        if (!(model->patch && model->editor && allEffects) &&
            (patchTab.getToggleState() || editorTab.getToggleState()))
            effectTab.triggerClick();
        patchTab.setEnabled (model->patch);
        editorTab.setEnabled (model->editor && allEffects);
    }

    // Eject is disabled only by the user's click until this first state change after it.
    const auto state = status.getState();
    // Has to be read before setEnabled below overwrites Eject's flag; afterwards each unconnected
    // device would look like an ejected one.
    reloadButton.setVisible (!connected && !ejectButton.isEnabled() && state != DeviceState::Offline &&
                             state != DeviceState::Loading);

    ejectButton.setToggleState (false, juce::dontSendNotification);
    ejectButton.setEnabled (connected);
    ejectButton.setVisible (connected);
    devicePicture.setVisible (connected);

    const auto deviceId = status.getDeviceId();
    if (deviceId == emulatingDeviceId || !connected)
        emulationButton.setVisible (connected && deviceId == emulatingDeviceId);

    const bool showIr = connected && highestSetBit (status.getEffectGenerationMask()) > 1;
    // The tab positions depend on this visibility and setVisible does not lay the bar out again,
    // hence the direct call to resized, made only on a change.
    if (showIr != irTab.isVisible())
    {
        irTab.setVisible (showIr);
        resized();
    }
}

//==============================================================================
// Server status and notices

void NavBarComponent::connectionStatusChanged (ServerStatus newStatus)
{
    // Unlike the other callbacks, this one carries its value along, so each posted update shows
    // the status it was called with.
    handOver.post ([this, newStatus] { updateConnectionState (newStatus); });
}

// The icon follows each status, but the message opens only when no device is connected or the News
// tab is selected. With a connected device on another page, losing the server changes just the
// icon.
void NavBarComponent::updateConnectionState (ServerStatus newStatus)
{
    const auto picture =
        getAppPicture (newStatus == ServerStatus::Ready ? "connection_online.png" : "connection_offline.png");

    // One message at a time: the monitor reports the status again on every change.
    if (newStatus == ServerStatus::Unreachable &&
        (status.getState() != DeviceState::Connected || newsTab.getToggleState()) && !isNoConnectionOpen())
    {
        auto* dialog = new TWDialogComponent (
            juce::translate (
                "Please connect to the internet to see new patches and effects, receive updates and news."),
            true, false);
        // A safe pointer turns null when the dialog is deleted, so closing it needs no callback to
        // let the next message open.
        noConnection = dialog;
        dialog->launch (juce::translate ("No Connection"), 352, 124);
    }

    connectionIcon.setImage (picture);
}

bool NavBarComponent::isNoConnectionOpen() const
{
    return noConnection.getComponent() != nullptr;
}

void NavBarComponent::appVersionsReceived()
{
    handOver.post ([this] { checkNewAppVersion(); });
}

void NavBarComponent::modelVersionsReceived()
{
    handOver.post ([this] { checkNewFirmware(); });
}

void NavBarComponent::deviceInfoReceived()
{
    // The same check as for the model versions: it needs both the published and the running
    // version, and whichever arrives first finds the other missing and returns.
    handOver.post ([this] { checkNewFirmware(); });
}

void NavBarComponent::showNotice (const juce::String& message)
{
    // Returns at once, with no callback, so the posted check that called it does not wait for the
    // user.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::NoIcon)
                                      .withTitle (juce::translate ("VORN Tone Wright"))
                                      .withMessage (message)
                                      .withButton (TRANS ("OK")),
                                  nullptr);
}

void NavBarComponent::checkNewAppVersion()
{
    if (!settingOn (notifyNewAppKey))
        return;

    const auto published = juce::String::fromUTF8 (server.getAppVersionInfo().appVersionMac.c_str());
    if (published.trim().isEmpty())
        return;

    if (compareVersions (applicationVersion, published) < 0)
        showNotice (juce::translate ("A new version of Tone Wright is available on our web site."));
}

void NavBarComponent::checkNewFirmware()
{
    if (!settingOn (notifyNewFirmwareKey))
        return;

    const auto published = server.getModelVersionInfo (status.getDeviceId());
    // No published version, or an entry with its update flag set, ends the check without a notice.
    if (published.modelVersion.empty() || published.update)
        return;

    // Nothing is known of a device that is going or not yet identified.
    const auto running = juce::String::fromUTF8 (status.getFirmwareVersion().c_str());
    if (running.trim().isEmpty())
        return;
    if (compareVersions (running, juce::String::fromUTF8 (published.modelVersion.c_str())) < 0)
        showNotice (juce::translate ("New firmware is available for your device."));
}
