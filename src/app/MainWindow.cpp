#include "app/MainWindow.h"

#include "app/AppCommandIds.h"
#include "app/MainContentComponent.h"
#include "app/TonewrightLookAndFeel.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/AppGlobals.h"
#include "controller/TW.h"
#include "pages/editor/EditorPageComponent.h"
#include "pages/patch/PatchPageComponent.h"

namespace
{
// Adds a separator and the command, but only for a registered command, so that no menu ends in a
// lone separator.
void addSeparatedCommand (juce::PopupMenu& menu, juce::ApplicationCommandManager* commands, int commandId)
{
    if (commands->getCommandForID (commandId) == nullptr)
        return;

    menu.addSeparator();
    menu.addCommandItem (commands, commandId);
}
// The application's own quit command, with its default key press (Ctrl+Q here).
juce::ApplicationCommandInfo quitCommandInfo (juce::JUCEApplication& app)
{
    juce::ApplicationCommandInfo info (juce::StandardApplicationCommandIDs::quit);
    app.getCommandInfo (juce::StandardApplicationCommandIDs::quit, info);
    return info;
}
} // namespace

MainWindow::MainWindow (const juce::String& name)
    : MainWindow (name, nullptr)
{
}

MainWindow::MainWindow (const juce::String& name, std::unique_ptr<MainContentComponent> content)
    : juce::DocumentWindow (name, juce::Colour (0xFFD3D3D3), juce::DocumentWindow::allButtons, true)
    , editMenuName (juce::translate ("Edit"))
    , helpMenuName (juce::translate ("Help"))
{
    installLookAndFeel();
    setUsingNativeTitleBar (true);

    // No application menu here: the model's menus sit in a bar inside the window. It comes before
    // the content so that the window grows by the bar instead of the content shrinking.
    setMenuBar (this);

    // The production content is made here, after the look and feel, as the pages expect.
    if (content == nullptr)
    {
        auto& controller = *TW::getInstance();
        auto editorPage = std::make_unique<EditorPageComponent> (
            EditorPageComponent::Controllers{ controller, controller, controller, controller, controller,
                                              controller, controller, controller, controller });
        auto patchPage = std::make_unique<PatchPageComponent> (controller, controller, controller, controller,
                                                               controller, controller);
        content = std::make_unique<MainContentComponent> (
            controller, controller, controller, controller, ServerConnection::getInstance(), controller,
            std::move (editorPage), &controller, std::move (patchPage));
    }
    content->setMainWindow (this);
    setContentOwned (content.release(), true);

    setResizable (true, true);
    setResizeLimits (1140, 640, 32768, 32768);

    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    // JUCE's standard quit command (Ctrl+Q) is the application object's: it calls systemRequestedQuit.
    if (auto* app = juce::JUCEApplication::getInstance())
        getCommandManager()->registerCommand (quitCommandInfo (*app));

    setApplicationCommandManagerToWatch (getCommandManager());
    addKeyListener (getCommandManager()->getKeyMappings());
}

MainWindow::~MainWindow()
{
    removeKeyListener (getCommandManager()->getKeyMappings());
    setMenuBar (nullptr);
    clearContentComponent();
    setApplicationCommandManagerToWatch (nullptr);
    appCommandManager.reset();
}

MainContentComponent* MainWindow::getMainContent() const
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

void MainWindow::installLookAndFeel()
{
    static TonewrightLookAndFeel lookAndFeel;
    lookAndFeel.setUsingNativeAlertWindows (false);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // Faces resolved before this point came from another look and feel's lookup.
        juce::Typeface::clearTypefaceCache();
    }
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

juce::StringArray MainWindow::getMenuBarNames()
{
    return { editMenuName, helpMenuName };
}

juce::PopupMenu MainWindow::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    auto* commands = getCommandManager();
    juce::PopupMenu menu;

    if (topLevelMenuIndex == 0)
    {
        menu.addCommandItem (commands, undoCommand);

        auto* content = getMainContent();
        if (content != nullptr && content->getDeviceStatus().getDeviceId() == emulatingDeviceId)
        {
            menu.addCommandItem (commands, showDeviceSettingsCommand);
            menu.addCommandItem (commands, allInitializeCommand);
        }

        addSeparatedCommand (menu, commands, showPreferencesCommand);

        // No application menu holds Quit here; it goes last, through systemRequestedQuit as the
        // close button does.
        if (commands->getCommandForID (juce::StandardApplicationCommandIDs::quit) != nullptr)
        {
            menu.addSeparator();
            menu.addCommandItem (commands, juce::StandardApplicationCommandIDs::quit,
                                 juce::translate ("Quit"));
        }
    }
    else if (topLevelMenuIndex == 1)
    {
        menu.addCommandItem (commands, showManualCommand);
        menu.addCommandItem (commands, showUpdateHistoryCommand);
        addSeparatedCommand (menu, commands, showAboutCommand);
    }

    return menu;
}

void MainWindow::menuItemSelected (int, int)
{
    // Every item is a command item; the command manager carries it out.
}
