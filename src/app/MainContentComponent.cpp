/*
 * Switches the pages below the navigation bar, follows the device state and brings events from the
 * device's threads to the message thread. The constructor builds the pages, registers the commands
 * and starts the server connection; serverInfoReceived then starts the device side. Device
 * callbacks post their work through handOver, and handleDeviceState opens or closes the spinner,
 * the messages and the updater dialog to match the state it reads. Progress reports share one
 * counter, which puts them in order and separates those of an ended update from new ones.
 */
#include "app/MainContentComponent.h"

#include "app/dialogs/TWDialogComponent.h"
#include "app/dialogs/TWUpdaterProgressComponent.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"
#include "constants/Utilities.h"
#include "pages/base/PlaceholderPage.h"
#include "pages/editor/EditorPlaceholderPage.h"
#include "pages/effect/EffectPageComponent.h"
#include "pages/ir/IRPageComponent.h"
#include "pages/news/NewsPageComponent.h"
#include "pages/patch/PatchPageComponent.h"

namespace
{
void commandStatusChanged()
{
    // Makes the manager tell its listeners, so that menus read the active flags again.
    getCommandManager()->commandStatusChanged();
}
} // namespace

namespace
{
PatchPoolComponent* patchPoolOf (PageComponent& page)
{
    auto* patch = dynamic_cast<PatchPageComponent*> (&page);
    return patch != nullptr ? &patch->getPatchPool() : nullptr;
}
} // namespace

// Members are built in the order the header declares them, so patchPage has to stay declared
// before newsPage, whose initialiser reads *patchPage. The editor and patch pages passed in become
// owned here; impulseResponses is only referred to.
MainContentComponent::MainContentComponent (DeviceStatus& deviceStatus, ConnectionControl& connectionControl,
                                            GlobalSettings& globalSettings,
                                            CurrentModelName& currentModelName,
                                            ServerConnection& serverConnection, EffectLibrary& effects,
                                            std::unique_ptr<EditorPageBase> editor,
                                            ImpulseResponseSlots* impulseResponses,
                                            std::unique_ptr<PageComponent> patch)
    : status (deviceStatus)
    , connection (connectionControl)
    , settings (globalSettings)
    , modelName (currentModelName)
    , server (serverConnection)
    , navBar (deviceStatus, connectionControl, serverConnection)
    , effectPage (std::make_unique<EffectPageComponent> (deviceStatus, effects))
    , patchPage (patch != nullptr ? std::move (patch)
                                  : std::make_unique<PlaceholderPage> ("Patch", deviceStatus))
    , editorPage (editor != nullptr ? std::move (editor)
                                    : std::make_unique<EditorPlaceholderPage> (deviceStatus))
    // Archives from the news page go into the patch page's Patch Pool; the stand-in has none.
    , newsPage (
          std::make_unique<NewsPageComponent> (deviceStatus, serverConnection, patchPoolOf (*patchPage)))
    , irPage (impulseResponses != nullptr
                  ? std::unique_ptr<PageComponent> (
                        std::make_unique<IRPageComponent> (deviceStatus, *impulseResponses))
                  : std::make_unique<PlaceholderPage> ("IR", deviceStatus))
{
    addAndMakeVisible (navBar);
    addAndMakeVisible (*effectPage);
    navBar.addChangeListener (this);
    // Runs resized() at once, which places all five pages, so none of them may be null at this
    // point.
    setSize (1280, 700);

    getCommandManager()->registerAllCommandsForTarget (this);

    // Added before the start, so that the first server callback already finds this listener.
    server.add (this);
    server.start();
    status.addDelegate (this);
}

MainContentComponent::~MainContentComponent()
{
    // The order matters. Leaving the delegates and listeners comes first, so that what shutdown()
    // and stop() set off is not reported to an object being destroyed. The wait for the bar's
    // threads comes after both. The pages and other members are still alive throughout and go only
    // when this body ends.
    status.removeDelegate (this);
    server.remove (this);
    connection.shutdown();
    server.stop();
    navBar.waitForConnectionThreads();
    navBar.removeChangeListener (this);
}

PageComponent* MainContentComponent::getPage (int page) const
{
    switch (page)
    {
        case NavBarComponent::effectPage:
            return effectPage.get();
        case NavBarComponent::patchPage:
            return patchPage.get();
        case NavBarComponent::editorPage:
            return editorPage.get();
        case NavBarComponent::newsPage:
            return newsPage.get();
        case NavBarComponent::irPage:
            return irPage.get();
        default:
            return nullptr;
    }
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colour (0xFFFFFFFF));
    g.setFont (juce::Font (16.0f));
    g.drawText ("Tone Wright 3", getLocalBounds(), juce::Justification::centred, true);
}

void MainContentComponent::resized()
{
    navBar.setBounds (0, 0, getWidth(), barHeight);

    // Detached pages are sized too, so a page already fits when showPage attaches it.
    for (int page = 0; page < 5; ++page)
        getPage (page)->setBounds (0, barHeight, getWidth(), getHeight() - barHeight);

    if (loadingIndicator.isVisible())
        placeLoadingIndicator();
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A change message carries no data, so the page is read from the bar when the message arrives.
    if (source == &navBar)
        showPage (navBar.getSelectedPage());
}

void MainContentComponent::showPage (int page)
{
    // Every page is hidden and detached first, including the one about to be shown, so at most one
    // page is a child afterwards.
    for (int i = 0; i < 5; ++i)
    {
        getPage (i)->setVisible (false);
        removeChildComponent (getPage (i));
    }

    // A number outside 0 to 4 leaves no page attached. With the bar at index 0 and the spinner at
    // 1, the page goes in at 1 and the spinner moves up to 2. Without the spinner the index is -1,
    // which puts the page in front.
    if (auto* shown = getPage (page))
    {
        // Behind the spinner, which stays on top while it shows.
        addChildComponent (shown, getIndexOfChildComponent (&loadingIndicator));
        shown->setVisible (true);
    }

    // The editor and news pages report no screen here.
    switch (page)
    {
        case NavBarComponent::effectPage:
            connection.setAppScreen (ConnectionControl::effectScreen, false);
            break;
        case NavBarComponent::patchPage:
            connection.setAppScreen (ConnectionControl::patchScreen, false);
            break;
        case NavBarComponent::irPage:
            connection.setAppScreen (ConnectionControl::irScreen, false);
            break;
        default:
            break;
    }

    if (page == NavBarComponent::editorPage)
    {
        // Without a connection the device is told nothing; if it connects while this page is open,
        // handleDeviceState makes up for it in its Connected case.
        if (status.isConnected())
        {
            connection.EnterEditorPage();
            editorPage->selectCurrentPatchInList (true);
        }
    }
    else if (status.isConnected())
    {
        // Also when the editor page was not the page before: the device is told every time.
        connection.LeaveEditorPage();
        editorPage->clearPatchListSelection();
    }

    // Undo is active only while the patch page shows, so its flag has to be read again after each
    // switch.
    commandStatusChanged();
}

void MainContentComponent::placeLoadingIndicator()
{
    // A content of 1280 by 700 gives x = 0.25 * 560 = 140 and y = 350 - 50 = 300. At a width of
    // 720 or less, x stays 0.
    const int x = (int) (0.25 * juce::jmax (getWidth() - 720, 0));
    const int y = (int) (0.5 * getHeight() - 50);
    loadingIndicator.setBounds (x, y, 100, 100);
}

void MainContentComponent::closeUpdatingEffectsMessage()
{
    if (auto* window = updatingEffectsWindow.getComponent())
        window->exitModalState (0);

    // The window may outlast exitModalState for a moment. Clearing the pointer at once lets the
    // next UpgradingFx open a message of its own.
    updatingEffectsWindow = nullptr;
}

void MainContentComponent::handleDeviceState()
{
    // The state is the one at the time this runs, not the one that caused the call. After quick
    // changes the same state may be handled several times and one in between not at all, so each
    // case has to bear repeating.
    const auto state = status.getState();

    // The clean-up stands before the switch so that it applies whichever state comes next, even
    // one without a case of its own.
    if (state != DeviceState::Loading && loadingIndicator.isVisible())
    {
        loadingIndicator.setVisible (false);
        removeChildComponent (&loadingIndicator);
    }

    // The progress message has no buttons: whatever ends the upgrade (done, error, unplugged) ends it.
    if (state != DeviceState::UpgradingFx)
        closeUpdatingEffectsMessage();

    // What an earlier update reported must not greet the next one.
    if (state != DeviceState::UpdatingFirmware)
        forgetProgress();

    switch (state)
    {
        case DeviceState::Offline:
            debugLog ("State changed to <Offline>!");
            break;

        case DeviceState::Loading:
            debugLog ("State changed to <Loading>!");
            placeLoadingIndicator();
            addAndMakeVisible (loadingIndicator);
            break;

        case DeviceState::UpgradingFx:
            debugLog ("State changed to <UpgradingFx>!");
            // A repeated UpgradingFx finds the message still open and leaves it alone.
            if (updatingEffectsWindow == nullptr)
            {
                auto* message = new TWDialogComponent (juce::translate ("Updating Effects..."), false, false);
                updatingEffectsWindow = message->launch (juce::translate ("VORN Tone Wright"), 352, 124);
            }
            break;

        case DeviceState::Connected:
            debugLog ("State changed to <Connected>!");
            // Does what showPage left out if the editor page was opened before the device was
            // connected. Both tests are needed, as a page is in view only when it is visible and
            // attached.
            if (editorPage->isVisible() && editorPage->getParentComponent() == this)
            {
                connection.EnterEditorPage();
                editorPage->selectCurrentPatchInList (false);
                editorPage->repaint();
            }
            effectPage->repaint();
            commandStatusChanged();
            break;

        case DeviceState::Disconnected:
            debugLog ("State changed to <Disconnected>!");
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            // Device Settings and ALL Initialize depend on the device id, so their flags are read
            // again.
            commandStatusChanged();
            break;

        case DeviceState::Unloading:
            debugLog ("State changed to <Unloading>!");
            break;

        case DeviceState::Error:
            debugLog ("State changed to <Error>: %s!", status.getLastError().c_str());
            break;

        case DeviceState::AllInitializing:
            effectPage->repaint();
            patchPage->repaint();
            editorPage->repaint();
            break;

        case DeviceState::UpdatingFirmware:
            openUpdaterDialog();
            break;

        default:
            break;
    }
}

void MainContentComponent::openUpdaterDialog()
{
    // Every broadcast reads the state afresh: several may find UpdatingFirmware.
    if (updaterDialog != nullptr)
        return;

    auto* dialog = new TWUpdaterProgressComponent (connection);
    // Applied before the launch, so the dialog opens with the last known progress and not with an
    // empty one.
    if (keptProgress)
        dialog->showProgress (keptProgress->stage, keptProgress->fraction);

    // Watched, not owned: the pointer turns null when the dialog is deleted, which lets a later
    // update open a new one.
    updaterDialog = dialog;
    TWUpdaterProgressComponent::launch (dialog);
}

TWUpdaterProgressComponent* MainContentComponent::getUpdaterDialog() const
{
    return updaterDialog.getComponent();
}

MainContentComponent::ProgressReport MainContentComponent::numberProgressReport (int stage, float fraction)
{
    // The first report gets number 1, and keptSequence starts at 0, so it is accepted. The atomic
    // increment gives reports from different threads different numbers.
    return { ++progressSequence, stage, fraction };
}

void MainContentComponent::handProgressOver (const ProgressReport& report)
{
    // The report is captured by value because the callback may have returned before this runs.
    handOver.post ([this, report] { applyProgress (report); });
}

void MainContentComponent::applyProgress (const ProgressReport& report)
{
    // Each report comes on a broadcast thread of its own: they may be handed over out of order.
    if (report.sequence <= keptSequence)
        return;

    // If report 2 is applied first, keptSequence is 2 and the late report 1 is dropped by the test
    // above. An accepted report is kept even with no dialog open, ready for openUpdaterDialog.
    keptSequence = report.sequence;
    keptProgress = report;

    if (auto* dialog = updaterDialog.getComponent())
        dialog->showProgress (report.stage, report.fraction);
}

void MainContentComponent::forgetProgress()
{
    // Reports numbered before now belong to the update that has ended; a late one is dropped too.
    keptProgress.reset();
    // If 7 reports have been numbered but only 5 applied, keptSequence becomes 7: the late 6 and 7
    // are dropped and 8 is accepted.
    keptSequence = juce::jmax (keptSequence, progressSequence.load());
}

MainContentComponent::UpdatedEffectsMessage
MainContentComponent::describeUpdatedEffects (const std::vector<UpdatedEffectInfo>& effects)
{
    const int n = (int) effects.size();
    UpdatedEffectsMessage result;

    // An empty list or more than 10 updates gives only the count, at the default height of 124.
    if (n == 0 || n > 10)
    {
        result.text = juce::String (n) + " " + juce::translate ("Effects were successfully updated.");
        return result;
    }

    for (const auto& effect : effects)
        result.text << juce::String::fromUTF8 (effect.name.c_str()) << ": version "
                    << juce::String::fromUTF8 (effect.oldVersion.c_str()) << " to "
                    << juce::String::fromUTF8 (effect.newVersion.c_str()) << "\n\n";

    // One or two effects fit the default height. From three on it grows with the list: 3 give 40 *
    // 3 + 44 = 164, and 10 give 444.
    result.height = n >= 3 ? 40 * n + 44 : 124;
    return result;
}

void MainContentComponent::showMessage (const juce::String& message, const juce::String& title, int height)
{
    // A new message thus takes the place of an open one, and also ends a settings dialog the user
    // has open.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    auto* dialog = new TWDialogComponent (message, true, false);
    dialog->launch (title, 352, height);
}

void MainContentComponent::stateChanged()
{
    handOver.post ([this] { handleDeviceState(); });
}

void MainContentComponent::effectListChanged()
{
    handOver.post ([this] { effectPage->repaint(); });
}

void MainContentComponent::effectsUpdated (const std::vector<UpdatedEffectInfo>& effects)
{
    // The text is made before the hand-over and captured by value, since the effects reference
    // need not stay valid after this callback returns.
    auto message = describeUpdatedEffects (effects);
    handOver.post ([message]
                   { showMessage (message.text, juce::translate ("Updated Effects"), message.height); });
}

void MainContentComponent::effectStorageStatus (bool available)
{
    // Only a full storage is reported; available space needs no message.
    if (available)
        return;

    handOver.post (
        []
        {
            showMessage (
                juce::translate ("The effect storage space on the device is full.Please delete effects "
                                 "from the device to make more space available."),
                juce::translate ("Error"), 124);
        });
}

void MainContentComponent::progressChanged (int stage, float fraction)
{
    // Numbered on the calling thread before the hand-over, so the number keeps the order in which
    // reports were heard, whatever order they are applied in.
    handProgressOver (numberProgressReport (stage, fraction));
}

void MainContentComponent::serverInfoReceived()
{
    connection.start();
}

void MainContentComponent::getLanguage (std::string& language)
{
    // With no language stored the server side gets missingLanguage, whereas the manual and update
    // history commands fall back to "en".
    language = readLanguage (missingLanguage).toStdString();
}

juce::String MainContentComponent::readLanguage (const juce::String& fallback)
{
    return getAppProperties()->getUserSettings()->getValue (languageKey, fallback);
}
