#pragma once

#include "app/NavBarComponent.h"
#include "app/widgets/LoadingIndicatorComponent.h"
#include "app/widgets/MessageThreadHandOver.h"
#include "catalogue/server/ConnectionListener.h"
#include "controller/ConnectionControl.h"
#include "controller/DeviceStatus.h"
#include "controller/EffectLibrary.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "pages/base/PageComponent.h"
#include "pages/editor/EditorPageBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class CurrentModelName;
class GlobalSettings;
class ImpulseResponseSlots;
class MainWindow;
class ServerConnection;
class TWUpdaterProgressComponent;

/**
    The main window's content: the navigation bar over one of the five pages, switched by the bar's
    tabs; the device state followed (spinner while loading, "Updating Effects..." while effects are
    upgraded, modal dialogs dismissed on a disconnect); the "Updated Effects" and storage-full
    messages; the firmware updater dialog while the firmware is updated; and the application
    commands of the menus and key presses.

    The updater dialog is no delegate: the content keeps the last firmware progress report, opens
    the dialog with it applied when the state becomes UpdatingFirmware (so a report heard before
    still shows) and gives it each later report through a safe pointer. Reports are numbered as the
    callbacks hear them, so one handed over late never replaces a newer one. The kept report is
    forgotten in any other state, so the next update starts afresh.

    It starts the server connection when built and the device side once the server's model data is
    in (serverInfoReceived). When it goes it leaves the delegates and the server's listeners, shuts
    the device side down, stops the server connection and waits for the bar's threads, so that no
    thread of either reads the settings or reaches a view afterwards.

    Threads: message thread, except the delegate and listener callbacks: the device callbacks hand
    their work over (MessageThreadHandOver, never blocking); serverInfoReceived and getLanguage run
    on the server's threads and touch no component.
*/
class MainContentComponent : public juce::Component,
                             public juce::ChangeListener,
                             public juce::ApplicationCommandTarget,
                             public TonewrightDeviceDelegate,
                             public ConnectionListener
{
public:
    /** The device id of the emulating unit, which alone has device settings and ALL Initialize. */
    static constexpr uint32_t emulatingDeviceId = 0x6E001000;

    /** Height of the navigation bar; the pages take the rest. */
    static constexpr int barHeight = 98;

    /** The application's name, which the manual command's name starts with. */
    static constexpr const char* applicationName = "VORN Tonewright";

    /** The settings and the model name are for the dialogs the commands open; every reference must
        outlive the content and the dialogs it opened. The editor page is the one given, or a stand-in
        that only paints the device screen; without the IR slots the IR tab shows such a stand-in, and
        the patch page is the one given or such a stand-in. */
    MainContentComponent (DeviceStatus& status, ConnectionControl& connection, GlobalSettings& settings,
                          CurrentModelName& modelName, ServerConnection& server, EffectLibrary& effects,
                          std::unique_ptr<EditorPageBase> editor = {},
                          ImpulseResponseSlots* impulseResponses = nullptr,
                          std::unique_ptr<PageComponent> patch = {});
    ~MainContentComponent() override;

    /** Set by the window right after construction; not owned. */
    void setMainWindow (MainWindow* window) { mainWindow = window; }
    MainWindow* getMainWindow() const { return mainWindow; }

    DeviceStatus& getDeviceStatus() const { return status; }

    /** The page by number (NavBarComponent::Page), null outside 0 to 4. */
    PageComponent* getPage (int page) const;
    EditorPageBase& getEditorPage() const { return *editorPage; }
    NavBarComponent& getNavBar() { return navBar; }
    LoadingIndicatorComponent& getLoadingIndicator() { return loadingIndicator; }

    /** The "Updated Effects" message for a list of updates: its text and the dialog's height. */
    struct UpdatedEffectsMessage
    {
        juce::String text;
        int height = 124;
    };
    static UpdatedEffectsMessage describeUpdatedEffects (const std::vector<UpdatedEffectInfo>& effects);

    /** Follows the controller's current state; message thread. */
    void handleDeviceState();

    /** One firmware progress report, numbered in the order the callbacks heard them. */
    struct ProgressReport
    {
        uint64_t sequence = 0;
        int stage = 0;
        float fraction = 0.0f;
    };

    /** Any thread: numbers a report as heard now. progressChanged does this and then hands the
        report over; the two steps are apart so that a report handed over late can be reproduced. */
    ProgressReport numberProgressReport (int stage, float fraction);

    /** Any thread: on the message thread the report is kept, unless a newer one was kept already,
        and shown in the open updater dialog. */
    void handProgressOver (const ProgressReport& report);

    /** The open updater dialog; null when none is open. */
    TWUpdaterProgressComponent* getUpdaterDialog() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // ApplicationCommandTarget (MainContentCommands.cpp)
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // TonewrightDeviceDelegate, on the controller's threads
    void stateChanged() override;
    void effectListChanged() override;
    void effectsUpdated (const std::vector<UpdatedEffectInfo>& effects) override;
    void effectStorageStatus (bool available) override;
    void progressChanged (int stage, float fraction) override;

    // ConnectionListener, on the server's threads
    void serverInfoReceived() override;
    void getLanguage (std::string& language) override;

private:
    void showPage (int page);
    void placeLoadingIndicator();
    void closeUpdatingEffectsMessage();
    void applyProgress (const ProgressReport& report);
    void forgetProgress();
    void openUpdaterDialog();

    /** Dismisses every modal component, then opens an OK message of width 352. */
    static void showMessage (const juce::String& message, const juce::String& title, int height);

    void showDialog (const juce::String& title, std::unique_ptr<juce::Component> content, bool nativeTitleBar,
                     bool shellBackground);
    void askAllInitialize();
    static juce::String readLanguage (const juce::String& fallback);

    DeviceStatus& status;
    ConnectionControl& connection;
    GlobalSettings& settings;
    CurrentModelName& modelName;
    ServerConnection& server;

    NavBarComponent navBar;
    std::unique_ptr<PageComponent> effectPage;
    std::unique_ptr<PageComponent> patchPage;
    std::unique_ptr<EditorPageBase> editorPage;
    std::unique_ptr<PageComponent> newsPage;
    std::unique_ptr<PageComponent> irPage;
    LoadingIndicatorComponent loadingIndicator;
    MainWindow* mainWindow = nullptr;

    /** The button-less "Updating Effects..." message while it is open; closed here alone. */
    juce::Component::SafePointer<juce::DialogWindow> updatingEffectsWindow;

    /** Taken by the callbacks; the rest of the progress state is the message thread's. */
    std::atomic<uint64_t> progressSequence{ 0 };
    uint64_t keptSequence = 0;
    std::optional<ProgressReport> keptProgress;
    juce::Component::SafePointer<TWUpdaterProgressComponent> updaterDialog;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
