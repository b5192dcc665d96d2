// The application commands of the main content: their table and what each one does.

#include "app/AppCommandIds.h"
#include "app/AppUtils.h"
#include "app/MainContentComponent.h"
#include "app/dialogs/AboutComponent.h"
#include "app/dialogs/DeviceSettingsComponent.h"
#include "app/dialogs/SettingsComponent.h"
#include "constants/ServerLocations.h"
#include "libraries/undo/UndoHistory.h"
#include "platform/DocumentLauncher.h"

namespace
{
// Laid behind the Preferences and Device Settings contents; the About box keeps the default colour
// of the launch options.
const juce::Colour dialogBackground (28, 32, 38);
} // namespace

juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    // Hands a command that this component does not perform to the nearest parent that is a command
    // target, or to none when there is no such parent.
    return findFirstTargetParentComponent();
}

void MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // registerAllCommandsForTarget reads this list and asks getCommandInfo about each entry, so a
    // command needs both its ID here and a case there to get a name and a key press.
    commands.addArray ({ showAboutCommand, showPreferencesCommand, showManualCommand,
                         showDeviceSettingsCommand, showUpdateHistoryCommand, allInitializeCommand,
                         undoCommand });
}

void MainContentComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto command = juce::ModifierKeys::commandModifier;
    // Read at each call and not kept, so the active flags follow a device change only when they
    // are asked for again. handleDeviceState prompts that through commandStatusChanged on
    // connecting and disconnecting.
    const bool emulatingUnit = status.getDeviceId() == emulatingDeviceId;

    switch (commandID)
    {
        case showAboutCommand:
            result.setInfo (juce::translate ("About"), "Shows about box", "General", 0);
            break;

        case showPreferencesCommand:
            result.setInfo (juce::translate ("Preferences..."), "Shows the settings window", "General", 0);
            result.addDefaultKeypress (',', command);
            break;

        case showManualCommand:
            result.setInfo (juce::String (applicationName) + " " + juce::translate ("Manual"),
                            "Shows help docs", "General", 0);
            result.addDefaultKeypress ('h', command);
            break;

        case showDeviceSettingsCommand:
            result.setInfo (juce::translate ("Device Settings..."), "Shows the device settings window",
                            "General", 0);
            result.setActive (emulatingUnit);
            break;

        case showUpdateHistoryCommand:
            result.setInfo (juce::translate ("Update History"), "Shows app update info", "General", 0);
            break;

        case allInitializeCommand:
            result.setInfo (juce::translate ("ALL Initialize..."), "Initialize device settings", "General",
                            0);
            result.setActive (emulatingUnit);
            break;

        case undoCommand:
            result.setInfo (juce::translate ("Undo"), "Undo action", "General", 0);
            result.addDefaultKeypress ('z', command);
            // isVisible reads only the page's own flag, so the parent test makes sure the page is
            // attached here as well. The constructor's registration already runs this line, so
            // patchPage has to be built by then.
            result.setActive (patchPage->isVisible() && patchPage->getParentComponent() == this &&
                              getUndoManager()->canUndo());
            break;

        default:
            break;
    }
}

// True means the command was dealt with, even when nothing opened, as with a missing manual. False
// lets the command manager go on to the next target.
bool MainContentComponent::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case showAboutCommand:
            showDialog (juce::translate ("About"), std::make_unique<AboutComponent> (status, modelName), true,
                        false);
            return true;

        case showPreferencesCommand:
            showDialog (juce::translate ("Preferences"), std::make_unique<SettingsComponent>(), false, true);
            return true;

        case showDeviceSettingsCommand:
            showDialog (juce::translate ("Device Settings"),
                        std::make_unique<DeviceSettingsComponent> (settings), false, true);
            return true;

        case showManualCommand:
        {
            // The stored language picks the guide, with English when none is stored. The path is
            // tested for being absolute before a juce::File is made of it, because that
            // constructor asserts on relative paths in debug builds.
            const auto path = AppUtils::GetReferenceGuideFile (readLanguage ("en").toStdString());
            // A missing manual does nothing and says nothing.
            if (!path.empty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                DocumentLauncher::openFile (juce::File (path));
            return true;
        }

        case showUpdateHistoryCommand:
        {
            // Only the exact value "en" picks the EN document; any other stored language gets the
            // JP one. With nothing stored the fallback is "en", so EN is picked.
            const auto suffix = readLanguage ("en") == "en" ? "EN" : "JP";
            DocumentLauncher::openUrl (juce::String (archiveUrl()) +
                                       "EffectUpateHistory/Effect_Update_History_" + suffix + ".pdf");
            return true;
        }

        case allInitializeCommand:
            askAllInitialize();
            return true;

        case undoCommand:
            // No test of the page is needed here: invoking a command asks getCommandInfo first,
            // and an inactive command is not performed.
            getUndoManager()->undo();
            return true;

        default:
            return false;
    }
}

void MainContentComponent::showDialog (const juce::String& title, std::unique_ptr<juce::Component> content,
                                       bool nativeTitleBar, bool shellBackground)
{
    // The content must have set its own size by now. At position 0, 0 a content of 400 by 300
    // gives the point 400, 300, which serves as width and height below. It is read before
    // release() empties the pointer.
    const auto size = content->getBounds().getBottomRight();
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    // Ownership passes to the launch options and from there to the window, which deletes the
    // content when it closes.
    options.content.setOwned (content.release());
    options.useNativeTitleBar = nativeTitleBar;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    if (shellBackground)
        options.dialogBackgroundColour = dialogBackground;

    // The window is sized before its native frame is known; the content keeps its own size.
    if (auto* window = options.launchAsync())
        window->setContentComponentSize (size.x, size.y);
}

void MainContentComponent::askAllInitialize()
{
    // Turns null if this component is deleted while the question is open. It has to be tested
    // before connection is used, since connection is itself reached through this object.
    juce::Component::SafePointer<MainContentComponent> self (this);
    // With no callback given, the call returns only after the user has answered, and true means
    // OK.
    const bool ok = juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::NoIcon, juce::translate ("ALL Initialize?"),
        juce::translate ("Are you sure you want to restore default settings and patches on this device?"), {},
        {}, nullptr, nullptr);

    // The question runs a nested loop: the content may have gone meanwhile.
    if (ok && self != nullptr)
        connection.AllInitialize();
}
